#pragma once
// The share sheet: what a tweet, a link or a picture can be handed to on the desktop, as a pop-over
// anchored at the pressed control. "Copy" puts the text and link (or the picture) on the clipboard,
// "Copy Link" the link alone, "E-mail" opens a mailto: address through the desktop, and "Open in
// Browser" hands the link to the desktop's browser.
//
// Parameters (a dictionary): "text", "url", "subject" (strings), "image" (a kit::Image record),
// "view" (a kit::View record) and "rect" (a kit::Rect record) for the anchor. Without a view the
// sheet anchors at the middle of the presenting screen.
#include <memory>
#include <string>
#include <vector>

#include "kit/foundation/Value.h"

namespace kit {
class ViewController;
}

namespace QMBRShareSheet {

// The entries the sheet offers for the parameters, in order, without the cancel entry.
std::vector<std::string> entries(const kit::Value& params);
// Shows the sheet from `from`; returns the shown controller, or null when there is nothing to share
// or `from` could not present it.
std::shared_ptr<kit::ViewController> show(kit::ViewController& from, const kit::Value& params);
// Runs one entry for the parameters, as choosing it in the sheet does.
void perform(const kit::Value& params, const std::string& entry);
// "mailto:?subject=…&body=…", each value percent-encoded once.
std::string mailto(const std::string& subject, const std::string& body);

}  // namespace QMBRShareSheet
