#include "compose/QMBRPhotoEditor.h"

#include <mutex>

#include "compose/QMBRPhotoEditorViewController.h"
#include "kit/foundation/Deployment.h"

namespace {
std::mutex g_lock;
std::shared_ptr<QMBRPhotoEditor>& slot() {
    static std::shared_ptr<QMBRPhotoEditor> editor;
    return editor;
}
}  // namespace

QMBRPhotoEditor::Settings QMBRPhotoEditor::settings() {
    Settings s;
    // An outside editing service's credentials are the deployment's own: none are built in.
    s.clientId = kit::deployment::value("corvana.photoEditorClientId");
    s.clientSecret = kit::deployment::value("corvana.photoEditorClientSecret");
    s.redirectUrl = "corvana://";
    return s;
}

std::shared_ptr<QMBRPhotoEditor> QMBRPhotoEditor::shared() {
    std::lock_guard lock(g_lock);
    if (!slot()) slot() = std::make_shared<QMBRBuiltInPhotoEditor>();
    return slot();
}

// Installing null empties the slot, so the next shared() makes a new built-in editor.
void QMBRPhotoEditor::setShared(std::shared_ptr<QMBRPhotoEditor> editor) {
    std::lock_guard lock(g_lock);
    slot() = std::move(editor);
}

void QMBRStandInPhotoEditor::edit(kit::ViewController&, std::shared_ptr<kit::Image> image, Finished finished,
                                  Cancelled cancelled) {
    m_lastSettings = settings();
    ++m_uses;
    // A null image or an empty finished callback is answered as cancelled.
    if (image && finished) {
        finished(std::move(image));
    } else if (cancelled) {
        cancelled();
    }
}
