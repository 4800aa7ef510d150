/*
 * Forwards the text to the shared toast sink, if one is set.
 */
#include "services/CorvanaErrorBar.h"

#include "net/QMBRToastSink.h"

void showErrorBar(kit::NavigationController& /*navigationController*/, const std::string& text) {
    if (auto sink = QMBRToastSink::shared()) sink->showError("Error", text);
}
