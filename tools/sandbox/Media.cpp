#include "tools/sandbox/Media.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "tools/sandbox/Animation.h"

namespace sandbox {

namespace {

void colour(cairo_t* cr, uint64_t seed, double light) {
    const double hue = double(seed * 2654435761u % 360) / 60.0;
    const double x = 1 - std::fabs(std::fmod(hue, 2) - 1);
    double r = 0, g = 0, b = 0;
    switch (static_cast<int>(hue)) {
        case 0: r = 1, g = x; break;
        case 1: r = x, g = 1; break;
        case 2: g = 1, b = x; break;
        case 3: g = x, b = 1; break;
        case 4: r = x, b = 1; break;
        default: r = 1, b = x; break;
    }
    cairo_set_source_rgb(cr, 0.25 + 0.6 * r * light, 0.25 + 0.6 * g * light, 0.25 + 0.6 * b * light);
}

int sizeFor(const std::string& name, int fallback) {
    if (name == "thumb") return 150;
    if (name == "small") return 680;
    if (name == "medium") return 1200;
    if (name == "large" || name == "orig") return 2048;
    return fallback;
}

}  // namespace

std::string Media::draw(int w, int h, uint64_t seed, const std::string& label, bool round) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(surface);
    if (round) {
        cairo_set_source_rgba(cr, 0, 0, 0, 0);
        cairo_paint(cr);
        cairo_arc(cr, w / 2.0, h / 2.0, std::min(w, h) / 2.0, 0, 2 * M_PI);
        cairo_clip(cr);
    }
    colour(cr, seed, 1.0);
    cairo_paint(cr);
    // A few shapes so pictures of different seeds look different at a glance.
    for (int i = 0; i < 4; ++i) {
        colour(cr, seed + 7 * (i + 1), 0.6);
        const double cx = w * ((seed >> (i * 3)) % 7 + 1) / 8.0, cy = h * ((seed >> (i * 5)) % 5 + 1) / 6.0;
        cairo_arc(cr, cx, cy, std::min(w, h) * (0.1 + 0.05 * i), 0, 2 * M_PI);
        cairo_fill(cr);
    }
    if (!label.empty()) {
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
        const double size = std::max(8.0, std::min(w, h) / (label.size() <= 2 ? 2.2 : 8.0));
        cairo_set_font_size(cr, size);
        cairo_text_extents_t e;
        cairo_text_extents(cr, label.c_str(), &e);
        cairo_move_to(cr, (w - e.width) / 2 - e.x_bearing, (h - e.height) / 2 - e.y_bearing);
        cairo_show_text(cr, label.c_str());
    }
    cairo_destroy(cr);
    // PNG for every picture: the readers decode by content, and Cairo writes PNG without help.
    std::string out;
    cairo_surface_write_to_png_stream(
        surface,
        [](void* closure, const unsigned char* data, unsigned int length) {
            static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
            return CAIRO_STATUS_SUCCESS;
        },
        &out);
    cairo_surface_destroy(surface);
    return out;
}

void Media::put(const std::string& path, MediaFile file) {
    std::lock_guard lock(m_lock);
    m_files[path] = std::move(file);
}

std::optional<MediaFile> Media::get(const std::string& requested) {
    {
        std::lock_guard lock(m_lock);
        auto it = m_files.find(requested);
        if (it != m_files.end()) return it->second;
    }
    // "name:size" picks a size of a photo.
    std::string path = requested, size;
    if (size_t colon = path.rfind(':'); colon != std::string::npos) {
        size = path.substr(colon + 1);
        path = path.substr(0, colon);
    }
    // An uploaded picture (in a tweet or a direct message) is the sender's own bytes at every size
    // asked for.
    if (path.starts_with("dm/") || path.starts_with("upload/")) {
        std::lock_guard lock(m_lock);
        auto it = m_files.find(path);
        if (it != m_files.end()) return it->second;
    }
    std::vector<std::string> parts;
    for (size_t start = 0; start <= path.size();) {
        size_t slash = path.find('/', start);
        if (slash == std::string::npos) slash = path.size();
        parts.push_back(path.substr(start, slash - start));
        start = slash + 1;
    }
    auto number = [](const std::string& s) { return std::strtoull(s.c_str(), nullptr, 10); };
    std::optional<MediaFile> made;
    if ((parts.size() == 3 || parts.size() == 4) && parts[0] == "profile_images") {
        // "profile_images/ID/avatar_normal.png", or with the number of an uploaded picture before the
        // name (drawn when its bytes are gone with an earlier run).
        const std::string& file = parts.back();
        int side = 512;
        if (file.find("_normal") != std::string::npos) side = 48;
        else if (file.find("_bigger") != std::string::npos) side = 73;
        else if (file.find("_mini") != std::string::npos) side = 24;
        else if (file.find("_400x400") != std::string::npos) side = 400;
        const uint64_t id = number(parts[1]);
        const std::string initial(1, static_cast<char>('A' + id % 26));
        made = MediaFile{draw(side, side, id, initial, true), "image/png"};
    } else if (parts.size() >= 3 && parts[0] == "profile_banners") {
        int w = 1500, h = 500;
        if (parts.size() == 4) {
            const std::string& s = parts[3];
            if (size_t x = s.find('x'); x != std::string::npos) {
                w = std::atoi(s.c_str());
                h = std::atoi(s.c_str() + x + 1);
            } else if (s == "mobile" || s == "web") {
                w = 520, h = 260;
            } else if (s == "ipad" || s == "mobile_retina" || s == "web_retina") {
                w = 1040, h = 520;
            } else if (s == "ipad_retina") {
                w = 1500, h = 500;
            }
            w = std::clamp(w, 10, 1500);
            h = std::clamp(h, 10, 1500);
        }
        made = MediaFile{draw(w, h, number(parts[1]) * 31, ""), "image/png"};
    } else if (parts.size() == 2 && (parts[0] == "photo" || parts[0] == "tweet_video_thumb" ||
                                     parts[0] == "ext_tw_video_thumb" || parts[0] == "dm")) {
        const uint64_t id = number(parts[1]);
        const bool video = parts[0] != "photo" && parts[0] != "dm";
        int w = video ? 1280 : 1200, h = video ? 720 : 900;
        if (parts[0] == "photo" && parts[1].find("_1") != std::string::npos) w = 1000;
        const int limit = sizeFor(size, 1200);
        const double scale = std::min(1.0, double(limit) / std::max(w, h));
        w = std::max(1, int(w * scale));
        h = std::max(1, int(h * scale));
        if (size == "thumb") w = h = 150;
        const std::string label = parts[0] == "photo" ? "photo " + parts[1].substr(parts[1].find('_') + 1)
                                                      : (video ? "\xE2\x96\xB6" : "DM");
        made = MediaFile{draw(w, h, id + number(parts[1].substr(parts[1].find('_') + 1)), label), "image/png"};
    } else if (parts.size() == 2 && parts[0] == "moment" && parts[1].ends_with(".jpg")) {
        // A moment's cover: a wide picture at the size asked for.
        const int limit = sizeFor(size, 1200);
        const double scale = std::min(1.0, double(limit) / 1200);
        const int w = size == "thumb" ? 150 : std::max(1, int(1200 * scale));
        const int h = size == "thumb" ? 150 : std::max(1, int(675 * scale));
        made = MediaFile{draw(w, h, number(parts[1]) * 7919, "moment " + parts[1].substr(0, parts[1].find('.'))), "image/png"};
    } else if (parts.size() == 2 && parts[0] == "tweet_video" &&
               (parts[1].ends_with(".mp4") || parts[1].ends_with(".gif"))) {
        // An animated GIF's loop: the MP4 its tweet names, and the same frames as a GIF.
        const auto frames = animation::draw(480, 360, number(parts[1]), 24);
        const bool isGif = parts[1].ends_with(".gif");
        std::string bytes = isGif ? animation::gif(frames, 8) : animation::mp4(frames, 12);
        if (!bytes.empty()) made = MediaFile{std::move(bytes), isGif ? "image/gif" : "video/mp4"};
    } else if (parts.size() == 2 && parts[0] == "upload" &&
               (parts[1].ends_with(".mp4") || parts[1].ends_with("_thumb.png"))) {
        // What a posted video or GIF is shown by: a drawn still, and the video itself (a GIF made
        // into one, as the service does).
        const std::string stem = parts[1].substr(0, parts[1].find_first_of("._"));
        std::optional<MediaFile> original;
        {
            std::lock_guard lock(m_lock);
            auto it = m_files.find("upload/" + stem + ".png");
            if (it != m_files.end()) original = it->second;
        }
        if (original && parts[1].ends_with("_thumb.png")) {
            made = MediaFile{draw(640, 360, number(stem), "\xE2\x96\xB6"), "image/png"};
        } else if (original && original->contentType.starts_with("video/")) {
            made = original;
        } else if (original && original->contentType == "image/gif") {
            int delay = 0;
            const auto frames = animation::fromGif(original->bytes, &delay);
            const int fps = delay > 0 ? std::clamp(100 / delay, 1, 50) : 10;
            std::string bytes = animation::mp4(frames, fps);
            if (!bytes.empty()) made = MediaFile{std::move(bytes), "video/mp4"};
        }
    } else if (parts.size() == 3 && parts[0] == "ext_tw_video" &&
               (parts[2] == "pl.m3u8" || parts[2] == "init.mp4" || parts[2] == "seg0.m4s")) {
        // The streamed form at 640x360: the playlist and the two files it names are made together.
        auto stream = animation::hls(animation::draw(640, 360, number(parts[1]), 48), 12);
        if (!stream.playlist.empty()) {
            const std::string folder = "ext_tw_video/" + parts[1] + "/";
            MediaFile playlist{stream.playlist, "application/x-mpegURL"};
            MediaFile init{std::move(stream.init), "video/mp4"};
            MediaFile segment{std::move(stream.segment), "video/iso.segment"};
            made = parts[2] == "pl.m3u8" ? playlist : parts[2] == "init.mp4" ? init : segment;
            std::lock_guard lock(m_lock);
            m_files[folder + "pl.m3u8"] = std::move(playlist);
            m_files[folder + "init.mp4"] = std::move(init);
            m_files[folder + "seg0.m4s"] = std::move(segment);
        }
    } else if (parts.size() == 3 && parts[0] == "ext_tw_video" && parts[2].ends_with(".mp4")) {
        // A video's variant, "640x360.mp4": four seconds at the size it names (at most 1280x720).
        const std::string& name = parts[2];
        const size_t x = name.find('x');
        int w = 640, h = 360;
        if (x != std::string::npos) {
            w = std::clamp(std::atoi(name.c_str()), 16, 1280);
            h = std::clamp(std::atoi(name.c_str() + x + 1), 16, 720);
        }
        std::string bytes = animation::mp4(animation::draw(w, h, number(parts[1]), 48), 12);
        if (!bytes.empty()) made = MediaFile{std::move(bytes), "video/mp4"};
    }
    if (made) {
        std::lock_guard lock(m_lock);
        m_files[requested] = *made;
    }
    return made;
}

}  // namespace sandbox
