#pragma once
// A chooser that answers every request with one file, on the next turn of the main run loop, as a
// person picking it at once would. Window tests start the app with it (through the deployment
// setting "fileChooser.scriptedPath") because a native dialog cannot be driven reliably there.
#include <string>

#include "kit/system/FileChooser.h"

namespace kit {

class ScriptedFileChooser : public FileChooser {
public:
    explicit ScriptedFileChooser(std::string path) : m_path(std::move(path)) {}
    void chooseFile(const FileChooserRequest& request, Completion completion) override;
    // Saves go beside the scripted file, under the name offered.
    void saveFile(const FileChooserRequest& request, const std::string& suggestedName, Completion completion) override;
    int requests() const { return m_requests; }

private:
    std::string m_path;
    int m_requests = 0;
};

}  // namespace kit
