#pragma once
// Saves a tweet's video to a file: streams the download into a new file beside the target (never
// over another file while it runs), and only a whole, accepted reply takes the target's name.
// A reply is accepted when it answers 200 with a video (or generic binary) content type and stays
// under the size cap; anything else ends with a readable reason and leaves no file behind.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace kit {
class UrlSession;
}

class QMBRMovieSaver : public std::enable_shared_from_this<QMBRMovieSaver> {
public:
    static constexpr int64_t kDefaultMaxBytes = int64_t(512) << 20;
    // The saved file's path, or the reason it was not saved. Main thread.
    using Completion = std::function<void(const std::string& savedPath, const std::optional<std::string>& error)>;

    // Starts the download of `url` to `path`; the returned object may be dropped (it keeps itself
    // until it has reported).
    static std::shared_ptr<QMBRMovieSaver> save(const std::string& url, const std::string& path, Completion completion,
                                                int64_t maxBytes = kDefaultMaxBytes);
    // Stops the download; nothing is reported and no file is left.
    void cancel();

    // Whether a reply's content type is one a video may come as.
    static bool acceptsContentType(const std::string& contentType);

    QMBRMovieSaver() = default;
    ~QMBRMovieSaver();

private:
    void fail(const std::string& reason);
    void finish(const std::optional<std::string>& error);

    std::string m_path, m_partPath;
    int64_t m_maxBytes = 0;
    int64_t m_written = 0;
    int m_fd = -1;
    std::optional<std::string> m_error;
    bool m_done = false;
    Completion m_completion;
    std::shared_ptr<kit::UrlSession> m_session;
    std::shared_ptr<QMBRMovieSaver> m_self;
};
