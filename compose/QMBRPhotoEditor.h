#pragma once
// Editing a queued photo before it is sent. The editor takes one image and answers exactly once:
// finished with the edited image, or cancelled. The app's own editor (QMBRBuiltInPhotoEditor)
// is the one used unless another is installed with setShared(); tests install the stand-in, which
// answers at once with the photo unchanged.
#include <functional>
#include <memory>
#include <string>

namespace kit {
class Image;
class ViewController;
}  // namespace kit

class QMBRPhotoEditor {
public:
    using Finished = std::function<void(std::shared_ptr<kit::Image>)>;
    using Cancelled = std::function<void()>;

    // What an editor service is given on every use; every value is a deployment setting.
    struct Settings {
        std::string clientId;
        std::string clientSecret;
        std::string redirectUrl;
        bool purgeGPUMemoryWhenPossible = true;
    };
    static Settings settings();

    virtual ~QMBRPhotoEditor() = default;
    // Configures the editor afresh and shows it over `from` for `image`.
    virtual void edit(kit::ViewController& from, std::shared_ptr<kit::Image> image, Finished finished,
                      Cancelled cancelled) = 0;

    static std::shared_ptr<QMBRPhotoEditor> shared();
    static void setShared(std::shared_ptr<QMBRPhotoEditor> editor);
};

// Answers every request with the photo it was given.
class QMBRStandInPhotoEditor final : public QMBRPhotoEditor {
public:
    void edit(kit::ViewController& from, std::shared_ptr<kit::Image> image, Finished finished,
              Cancelled cancelled) override;
    const Settings& lastSettings() const { return m_lastSettings; }
    int uses() const { return m_uses; }

private:
    Settings m_lastSettings;
    int m_uses = 0;
};
