#include "kit/system/ScriptedFileChooser.h"

#include <filesystem>

#include "kit/foundation/RunLoop.h"

namespace kit {

void ScriptedFileChooser::chooseFile(const FileChooserRequest&, Completion completion) {
    ++m_requests;
    ChosenFile file{m_path, mimeTypeOfFile(m_path)};
    RunLoop::main().post([completion = std::move(completion), file] {
        if (completion) completion(file);
    });
}

void ScriptedFileChooser::saveFile(const FileChooserRequest&, const std::string& suggestedName, Completion completion) {
    ++m_requests;
    // Only the name's last part counts, so a suggested name cannot lead out of the folder.
    const auto name = std::filesystem::path(suggestedName).filename();
    ChosenFile file{(std::filesystem::path(m_path).parent_path() / (name.empty() ? "saved" : name)).string(), ""};
    RunLoop::main().post([completion = std::move(completion), file] {
        if (completion) completion(file);
    });
}

}  // namespace kit
