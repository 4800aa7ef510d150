#pragma once
// Pictures the sandbox draws itself (Cairo): avatars, banners, photos with their size suffixes,
// video and GIF thumbnails, direct-message photos; and the bytes clients uploaded. Drawn once a
// path, then kept.
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace sandbox {

struct MediaFile {
    std::string bytes;
    std::string contentType;
};

class Media {
public:
    // The file for a path below "/media/" ("profile_images/1001/avatar_normal.png",
    // "photo/1700000000000001000_0.jpg:small", ...); nullopt when it names nothing.
    std::optional<MediaFile> get(const std::string& path);
    void put(const std::string& path, MediaFile file);

    // A PNG of w x h pixels, coloured from `seed`, with a label; `round` clips it to a circle.
    static std::string draw(int w, int h, uint64_t seed, const std::string& label, bool round = false);

private:
    std::mutex m_lock;
    std::map<std::string, MediaFile> m_files;
};

}  // namespace sandbox
