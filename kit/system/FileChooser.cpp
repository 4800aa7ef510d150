#include "kit/system/FileChooser.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <mutex>
#include <utility>

namespace kit {

namespace {
std::mutex g_lock;
std::shared_ptr<FileChooser>& slot() {
    static std::shared_ptr<FileChooser> chooser;
    return chooser;
}
}  // namespace

std::shared_ptr<FileChooser> FileChooser::shared() {
    std::lock_guard lock(g_lock);
    if (!slot()) slot() = std::make_shared<RecordingFileChooser>();
    return slot();
}

void FileChooser::setShared(std::shared_ptr<FileChooser> chooser) {
    std::lock_guard lock(g_lock);
    slot() = std::move(chooser);
}

std::string FileChooser::mimeTypeOfFile(const std::string& path) {
    unsigned char head[12] = {};
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(head), sizeof head);
    const auto got = size_t(in.gcount());
    auto starts = [&](std::initializer_list<unsigned char> magic, size_t at = 0) {
        return got >= at + magic.size() && std::equal(magic.begin(), magic.end(), head + at);
    };
    if (starts({0x89, 'P', 'N', 'G'})) return "image/png";
    if (starts({0xFF, 0xD8, 0xFF})) return "image/jpeg";
    if (starts({'G', 'I', 'F', '8'})) return "image/gif";
    if (starts({'R', 'I', 'F', 'F'}) && starts({'W', 'E', 'B', 'P'}, 8)) return "image/webp";
    if (starts({'f', 't', 'y', 'p'}, 4)) return starts({'q', 't'}, 8) ? "video/quicktime" : "video/mp4";
    const auto dot = path.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = path.substr(dot + 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "png") return "image/png";
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "gif") return "image/gif";
    if (ext == "mp4" || ext == "m4v") return "video/mp4";
    if (ext == "mov") return "video/quicktime";
    return {};
}

void RecordingFileChooser::chooseFile(const FileChooserRequest& request, Completion completion) {
    m_requests.push_back(request);
    // A new request replaces an open one, which counts as cancelled.
    if (auto previous = std::exchange(m_pending, std::move(completion))) previous(std::nullopt);
}

void RecordingFileChooser::saveFile(const FileChooserRequest& request, const std::string& suggestedName,
                                   Completion completion) {
    m_saveNames.push_back(suggestedName);
    chooseFile(request, std::move(completion));
}

bool RecordingFileChooser::choose(const std::string& path, std::string mimeType) {
    if (!m_pending) return false;
    auto completion = std::exchange(m_pending, {});
    completion(ChosenFile{path, mimeType.empty() ? mimeTypeOfFile(path) : std::move(mimeType)});
    return true;
}

bool RecordingFileChooser::cancel() {
    if (!m_pending) return false;
    auto completion = std::exchange(m_pending, {});
    completion(std::nullopt);
    return true;
}

}  // namespace kit
