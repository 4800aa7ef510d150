#pragma once
// Asking the user for a file, as the desktop's file chooser does (the photo library of a phone
// becomes the chooser filtered to pictures). The app installs the real chooser of the window host;
// until one is installed, and in tests, a stand-in records each request and answers when told.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kit {

struct FileChooserRequest {
    std::string title;
    // MIME types offered ("image/*"); empty offers every file.
    std::vector<std::string> mimeTypes;
};

struct ChosenFile {
    std::string path;
    // What the file holds, from its contents or name ("image/png"); empty when unknown.
    std::string mimeType;
};

class FileChooser {
public:
    using Completion = std::function<void(std::optional<ChosenFile>)>;
    virtual ~FileChooser() = default;
    // Shows the chooser; the completion runs once on the main thread with the file, or nullopt
    // when the user cancelled.
    virtual void chooseFile(const FileChooserRequest& request, Completion completion) = 0;
    // Asks where to save a new file, offering `suggestedName`; the completion gets the chosen path
    // (the file need not exist), or nullopt when the user cancelled.
    virtual void saveFile(const FileChooserRequest& request, const std::string& suggestedName, Completion completion) = 0;

    // The installed chooser; the recording stand-in until another is installed.
    static std::shared_ptr<FileChooser> shared();
    static void setShared(std::shared_ptr<FileChooser> chooser);
    // The MIME type of a file by its first bytes (PNG, JPEG, GIF, WebP, MP4/QuickTime), else by
    // its extension; empty when neither tells.
    static std::string mimeTypeOfFile(const std::string& path);
};

// The stand-in: keeps the open request until the test (or nobody) answers it.
class RecordingFileChooser : public FileChooser {
public:
    void chooseFile(const FileChooserRequest& request, Completion completion) override;
    // Recorded with the others; its suggested name is kept in saveNames().
    void saveFile(const FileChooserRequest& request, const std::string& suggestedName, Completion completion) override;
    const std::vector<FileChooserRequest>& requests() const { return m_requests; }
    // The suggested name of every save request, in order.
    const std::vector<std::string>& saveNames() const { return m_saveNames; }
    bool isOpen() const { return static_cast<bool>(m_pending); }
    // Answers the open request with a file (its type from mimeTypeOfFile when not given); false
    // when none is open.
    bool choose(const std::string& path, std::string mimeType = {});
    bool cancel();

private:
    std::vector<FileChooserRequest> m_requests;
    std::vector<std::string> m_saveNames;
    Completion m_pending;
};

}  // namespace kit
