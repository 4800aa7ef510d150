#pragma once
// A sandbox on an ephemeral loopback port with its own data folder and a clock the test moves,
// a signed-in seeded user, and signed requests through a plain HTTP client.
#include <httplib.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/sandbox/Faults.h"
#include "tools/sandbox/OAuth.h"
#include "tools/sandbox/Server.h"
#include "tools/sandbox/Store.h"
#include "tools/sandbox/Stream.h"

namespace corvana::testing {

class SandboxFixture {
public:
    // 2026-01-01 00:00:00 UTC
    static constexpr double kStart = 1767225600.0;

    explicit SandboxFixture(sandbox::Options options = {}) {
        options.dataDir.clear();  // a temporary folder of its own, removed with the sandbox
        options.log = true;
        options.logSink = [this](const std::string& line) {
            std::lock_guard lock(m_logLock);
            m_log += line + "\n";
        };
        auto clock = m_clock;
        options.now = [clock] { return clock->load(); };
        m_sandbox = std::make_unique<sandbox::Sandbox>(std::move(options));
        started = m_sandbox->start();
        if (started) token = sandbox::issueAccessToken(*m_sandbox, m_sandbox->store().userByName("alice")->id);
    }
    ~SandboxFixture() { m_sandbox->stop(); }

    sandbox::Sandbox& server() { return *m_sandbox; }
    int port() const { return m_sandbox->port(); }
    void advance(double seconds) {
        m_clock->store(m_clock->load() + seconds);
        m_sandbox->streams().wake();
    }
    double now() const { return m_clock->load(); }
    std::string log() {
        std::lock_guard lock(m_logLock);
        return m_log;
    }

    std::unique_ptr<httplib::Client> client() const {
        auto c = std::make_unique<httplib::Client>("127.0.0.1", port());
        // Generated media (videos, their fragments) can take many seconds on a loaded machine.
        c->set_read_timeout(60, 0);
        c->set_keep_alive(false);
        return c;
    }

    // The Authorization header for a request: query and form parameters are signed, as the
    // protocol says; `tokenSecret` may be spoiled on purpose.
    std::string authorization(const std::string& method, const std::string& path, const sandbox::oauth::Params& params,
                              const std::string& tokenSecret, double timestamp, const std::string& tokenKey) const {
        return sandbox::oauth::authorizationHeader(method, "http://127.0.0.1:" + std::to_string(port()) + path, params,
                                                   "sandbox-consumer-key", "sandbox-consumer-secret", tokenKey,
                                                   tokenSecret, std::to_string(static_cast<int64_t>(timestamp)),
                                                   "nonce" + std::to_string(++m_nonce));
    }
    std::string authorization(const std::string& method, const std::string& path,
                              const sandbox::oauth::Params& params = {}) const {
        return authorization(method, path, params, token.secret, m_clock->load(), token.key);
    }

    static std::string query(const sandbox::oauth::Params& params) {
        std::string out;
        for (const auto& [k, v] : params) out += (out.empty() ? "" : "&") + sandbox::oauth::encode(k) + "=" + sandbox::oauth::encode(v);
        return out;
    }

    // A signed GET of path with the query parameters.
    httplib::Result get(const std::string& path, const sandbox::oauth::Params& params = {}) const {
        const std::string q = query(params);
        return client()->Get((path + (q.empty() ? "" : "?" + q)).c_str(),
                             {{"Authorization", authorization("GET", path, params)}});
    }
    // A signed POST with a form body.
    httplib::Result post(const std::string& path, const sandbox::oauth::Params& form = {}) const {
        return client()->Post(path.c_str(), {{"Authorization", authorization("POST", path, form)}}, query(form),
                              "application/x-www-form-urlencoded");
    }

    bool started = false;
    sandbox::Token token;

private:
    std::shared_ptr<std::atomic<double>> m_clock = std::make_shared<std::atomic<double>>(kStart);
    std::unique_ptr<sandbox::Sandbox> m_sandbox;
    std::mutex m_logLock;
    std::string m_log;
    mutable int m_nonce = 0;
};

// Reads a streamed reply on a thread of its own; the test waits for text to arrive.
class StreamReader {
public:
    StreamReader(const SandboxFixture& fixture, const std::string& path) {
        m_client = fixture.client();
        const std::string authorization = fixture.authorization("GET", path);
        m_thread = std::thread([this, client = m_client.get(), path, authorization] {
            auto result = client->Get(path.c_str(), {{"Authorization", authorization}}, [this](const char* data, size_t length) {
                std::lock_guard lock(m_lock);
                m_text.append(data, length);
                m_cv.notify_all();
                return !m_stop;
            });
            std::lock_guard lock(m_lock);
            m_whole = result && result->status == 200;
            m_closed = true;
            m_cv.notify_all();
        });
    }
    ~StreamReader() {
        {
            std::lock_guard lock(m_lock);
            m_stop = true;
        }
        // Closing the socket ends a read that would otherwise wait for the next keep-alive.
        m_client->stop();
        if (m_thread.joinable()) m_thread.join();
    }
    // Waits until the text read so far satisfies `done`; false after 10 s.
    template <class Pred>
    bool waitFor(Pred done) {
        std::unique_lock lock(m_lock);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return done(m_text); });
    }
    bool waitUntilClosed() {
        std::unique_lock lock(m_lock);
        return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return m_closed; });
    }
    std::string text() {
        std::lock_guard lock(m_lock);
        return m_text;
    }
    // The reply came to its end (the last chunk), rather than the connection closing mid-reply.
    bool endedWhole() {
        std::lock_guard lock(m_lock);
        return m_whole;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::string m_text;
    bool m_stop = false, m_closed = false, m_whole = false;
    std::unique_ptr<httplib::Client> m_client;
    std::thread m_thread;
};

}  // namespace corvana::testing
