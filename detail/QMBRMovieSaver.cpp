/*
 * Downloads a video to a temporary file through a callback-driven session and renames it once the
 * transfer has ended without an error. The session callbacks hold only weak pointers, so the
 * object lives through m_self until finish gives that reference up. A refused reply, a failed
 * write, the end of the transfer and a cancel all lead into finish, which closes the descriptor,
 * renames or removes the partial file, and reports. The first reason stored in m_error wins, and
 * later callbacks check it before they do anything more.
 */
#include "detail/QMBRMovieSaver.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "kit/foundation/Text.h"
#include "kit/net/UrlSession.h"

bool QMBRMovieSaver::acceptsContentType(const std::string& contentType) {
    // Parameters after the semicolon are dropped, so "Video/MP4; codecs=x" is compared as
    // "video/mp4". An empty value, which is what a missing header becomes, is refused.
    std::string type = kit::text::lowercase(contentType.substr(0, contentType.find(';')));
    while (!type.empty() && type.back() == ' ') type.pop_back();
    return type.rfind("video/", 0) == 0 || type == "application/octet-stream" || type == "application/mp4";
}

std::shared_ptr<QMBRMovieSaver> QMBRMovieSaver::save(const std::string& url, const std::string& path,
                                                     Completion completion, int64_t maxBytes) {
    auto saver = std::make_shared<QMBRMovieSaver>();
    saver->m_path = path;
    saver->m_maxBytes = maxBytes;
    saver->m_completion = std::move(completion);
    // This self-reference lets the caller drop the returned pointer. It is a deliberate cycle, and
    // finish has to break it on every path.
    saver->m_self = saver;
    // A file of its own next to the target, so two saves never write into one another.
    std::string pattern = path + ".part-XXXXXX";
    // mkstemp overwrites the X characters in place, so it needs a writable, NUL-terminated buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    saver->m_fd = ::mkstemp(name.data());
    if (saver->m_fd < 0) {
        const std::string reason = std::string("The file could not be written: ") + std::strerror(errno);
        saver->m_error = reason;
        // Here the completion runs before save returns, so a caller must be ready for a report
        // that early.
        saver->finish(saver->m_error);
        return saver;
    }
    saver->m_partPath = name.data();

    std::weak_ptr<QMBRMovieSaver> weak = saver;
    kit::UrlSessionCallbacks callbacks;
    callbacks.didReceiveResponse = [weak](const kit::UrlResponse& response) {
        auto s = weak.lock();
        if (!s || s->m_error) return;
        if (response.statusCode != 200) {
            s->fail("The server answered " + std::to_string(response.statusCode));
        } else if (!acceptsContentType(response.headers.value("Content-Type").value_or(""))) {
            // A reply whose announced length is not above the cap passes here; the running count
            // in didReceiveData still stops one that grows past it.
            s->fail("The address did not give a video");
        } else if (response.expectedContentLength > s->m_maxBytes) {
            s->fail("The video is too large to save");
        }
    };
    callbacks.didReceiveData = [weak](const std::string& chunk) {
        auto s = weak.lock();
        if (!s || s->m_error || s->m_fd < 0) return;
        // Checked before writing, so the file does not exceed the cap: with a cap of 100 and 90
        // written, a chunk of 10 is accepted and one of 11 fails.
        if (s->m_written + int64_t(chunk.size()) > s->m_maxBytes) {
            s->fail("The video is too large to save");
            return;
        }
        // write may take only part of the chunk, so the loop goes on from the offset reached, and
        // an interrupted call is simply repeated.
        size_t off = 0;
        while (off < chunk.size()) {
            const ssize_t n = ::write(s->m_fd, chunk.data() + off, chunk.size() - off);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                s->fail(std::string("The file could not be written: ") + std::strerror(errno));
                return;
            }
            off += size_t(n);
        }
        s->m_written += int64_t(chunk.size());
    };
    callbacks.didComplete = [weak](const std::optional<kit::UrlError>& error) {
        auto s = weak.lock();
        if (!s) return;
        // An earlier reason is kept, because the session's own error may be no more than the
        // result of cancelling it.
        if (!s->m_error && error) s->m_error = error->description.empty() ? "The download failed" : error->description;
        if (!s->m_error && s->m_written == 0) s->m_error = "The download brought no data";
        s->finish(s->m_error);
    };
    kit::UrlRequest request;
    request.url = url;
    request.timeoutSeconds = 60;
    request.redirectPolicy = kit::RedirectPolicy::Follow;
    saver->m_session = kit::UrlSession::create(std::move(request), std::move(callbacks));
    saver->m_session->start();
    return saver;
}

QMBRMovieSaver::~QMBRMovieSaver() {
    if (m_fd >= 0) ::close(m_fd);
    if (!m_partPath.empty()) ::unlink(m_partPath.c_str());
}

void QMBRMovieSaver::fail(const std::string& reason) {
    if (m_error) return;
    m_error = reason;
    // No further bytes: the reply is refused as soon as it is known to be wrong.
    if (m_session) m_session->cancel();
    finish(m_error);
}

void QMBRMovieSaver::cancel() {
    if (m_done) return;
    m_done = true;
    // Emptied before finish runs, so the cancellation is not reported; the error passed below
    // makes finish remove the partial file instead of renaming it.
    m_completion = {};
    if (m_session) m_session->cancel();
    finish(std::string("cancelled"));
}

void QMBRMovieSaver::finish(const std::optional<std::string>& error) {
    // Holds the object until this function returns, as m_self may be the last reference to it.
    auto keep = std::move(m_self);
    if (m_fd >= 0) {
        // Closing can reveal a late write error, so it comes before the rename and can still turn
        // success into failure.
        if (::close(m_fd) != 0 && !error) m_error = std::string("The file could not be written: ") + std::strerror(errno);
        m_fd = -1;
    }
    std::optional<std::string> result = m_error ? m_error : error;
    if (!result && ::rename(m_partPath.c_str(), m_path.c_str()) != 0) {
        result = std::string("The file could not be written: ") + std::strerror(errno);
    }
    // Once renamed, the partial name no longer exists; clearing it keeps the code below and the
    // destructor from unlinking it.
    if (!result) m_partPath.clear();
    if (!m_partPath.empty()) {
        ::unlink(m_partPath.c_str());
        m_partPath.clear();
    }
    m_done = true;
    // The callback is moved out before the call, so a second pass through finish finds it empty
    // and reports nothing.
    if (auto done = std::exchange(m_completion, {})) done(result ? std::string() : m_path, result);
}
