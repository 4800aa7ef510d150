#include "compose/QMBRPhotoEditor.h"

#include <mutex>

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
    s.clientId = kit::deployment::value("corvana.photoEditorClientId", "d93b0e7c51a8f2e6b4c07d1e9a3f5b28");
    s.clientSecret = kit::deployment::value("corvana.photoEditorClientSecret", "e8c4f1b2-6a9d-4e37-8b05-d2f7a1c9e6b3");
    s.redirectUrl = "corvana://";
    return s;
}

std::shared_ptr<QMBRPhotoEditor> QMBRPhotoEditor::shared() {
    std::lock_guard lock(g_lock);
    if (!slot()) slot() = std::make_shared<QMBRStandInPhotoEditor>();
    return slot();
}

void QMBRPhotoEditor::setShared(std::shared_ptr<QMBRPhotoEditor> editor) {
    std::lock_guard lock(g_lock);
    slot() = std::move(editor);
}

void QMBRStandInPhotoEditor::edit(kit::ViewController&, std::shared_ptr<kit::Image> image, Finished finished,
                                  Cancelled cancelled) {
    m_lastSettings = settings();
    ++m_uses;
    if (image && finished) {
        finished(std::move(image));
    } else if (cancelled) {
        cancelled();
    }
}
