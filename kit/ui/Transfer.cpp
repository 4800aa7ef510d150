/*
 * Keeps one list of handlers for dropped files and one for pasted images. Registering adds to the
 * end and returns a token that removes that entry; a drop or paste goes to the last entry alone,
 * with no fallback to older ones if it refuses.
 */
#include "kit/ui/Transfer.h"

#include <cstdint>
#include <utility>

namespace kit::transfer {

namespace {

template <typename Handler>
struct Registry {
    std::vector<std::pair<uint64_t, Handler>> handlers;  // oldest first
    uint64_t next = 0;

    Token add(Handler handler) {
        // Numbers are not reused, so a token removes its own entry even after older ones have gone
        // and positions have shifted.
        const uint64_t id = ++next;
        handlers.emplace_back(id, std::move(handler));
        return Token([this, id] { std::erase_if(handlers, [id](const auto& h) { return h.first == id; }); });
    }
    // Points into the vector, so it holds just until the next add or removal.
    const Handler* newest() const { return handlers.empty() ? nullptr : &handlers.back().second; }
};

// Never destroyed: a screen kept until the process ends drops its token after static destruction.
Registry<FilesHandler>& files() {
    static auto* r = new Registry<FilesHandler>();
    return *r;
}

Registry<ImageHandler>& images() {
    static auto* r = new Registry<ImageHandler>();
    return *r;
}

}  // namespace

Token acceptFiles(FilesHandler handler) { return files().add(std::move(handler)); }
Token acceptImages(ImageHandler handler) { return images().add(std::move(handler)); }
bool acceptsFiles() { return files().newest() != nullptr; }
bool acceptsImages() { return images().newest() != nullptr; }

bool dropFiles(const std::vector<std::string>& paths) {
    // A copy: the handler may end its own registration.
    const FilesHandler* h = files().newest();
    if (!h || paths.empty()) return false;
    auto handler = *h;
    return handler(paths);
}

bool pasteImage(const std::string& bytes, const std::string& mimeType) {
    const ImageHandler* h = images().newest();
    if (!h || bytes.empty()) return false;
    auto handler = *h;
    return handler(bytes, mimeType);
}

}  // namespace kit::transfer
