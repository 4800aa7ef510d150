#include "kit/system/ScriptedFileChooser.h"

#include "kit/foundation/RunLoop.h"

namespace kit {

void ScriptedFileChooser::chooseFile(const FileChooserRequest&, Completion completion) {
    ++m_requests;
    ChosenFile file{m_path, mimeTypeOfFile(m_path)};
    RunLoop::main().post([completion = std::move(completion), file] {
        if (completion) completion(file);
    });
}

}  // namespace kit
