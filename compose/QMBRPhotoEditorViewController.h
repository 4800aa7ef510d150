#pragma once
// The built-in photo editor: the photo on a dark ground with a toolbar to turn it a quarter left or
// right, crop it (original, square, 3:2, 16:9, centred), adjust it (brighter, darker, black and
// white) and undo everything. "Done" hands the edited photo back; "Cancel" hands nothing back. Each
// change is shown on a reduced copy; the full photo is edited once, on "Done".
#include <functional>
#include <memory>
#include <string>

#include "compose/QMBRPhotoEdits.h"
#include "compose/QMBRPhotoEditor.h"
#include "kit/ui/ViewController.h"

namespace kit {
class ImageView;
}

class QMBRPhotoEditorViewController : public kit::ViewController {
public:
    static std::shared_ptr<QMBRPhotoEditorViewController> make(std::shared_ptr<kit::Image> photo,
                                                               QMBRPhotoEditor::Finished finished,
                                                               QMBRPhotoEditor::Cancelled cancelled);

    void viewDidLoad() override;

    // The toolbar's actions, by their titles.
    void rotateLeft() { change([](QMBRPhotoEdits& e) { e.rotate(-1); }); }
    void rotateRight() { change([](QMBRPhotoEdits& e) { e.rotate(1); }); }
    void chooseCrop();        // a sheet of the crops
    void chooseAdjustment();  // a sheet: brighter, darker, black and white (or colour again)
    void brighter() { change([](QMBRPhotoEdits& e) { e.changeBrightness(0.1); }); }
    void darker() { change([](QMBRPhotoEdits& e) { e.changeBrightness(-0.1); }); }
    void blackAndWhite() { change([](QMBRPhotoEdits& e) { e.saturation = e.saturation == 0 ? 1 : 0; }); }
    void reset() { change([](QMBRPhotoEdits& e) { e = {}; }); }
    void done();
    void cancel();

    const QMBRPhotoEdits& edits() const { return m_edits; }
    const std::shared_ptr<kit::ImageView>& preview() const { return m_preview; }

private:
    void change(const std::function<void(QMBRPhotoEdits&)>& edit);
    void close();

    std::shared_ptr<kit::Image> m_photo;
    std::shared_ptr<kit::Image> m_reduced;  // what the preview edits
    QMBRPhotoEdits m_edits;
    QMBRPhotoEditor::Finished m_finished;
    QMBRPhotoEditor::Cancelled m_cancelled;
    std::shared_ptr<kit::ImageView> m_preview;
    bool m_answered = false;
};

// The editor the app uses: presents QMBRPhotoEditorViewController over the screen that asked.
class QMBRBuiltInPhotoEditor final : public QMBRPhotoEditor {
public:
    void edit(kit::ViewController& from, std::shared_ptr<kit::Image> image, Finished finished,
              Cancelled cancelled) override;
};
