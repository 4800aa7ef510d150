#pragma once
// Hears one direct-message destroy request: `done` runs once, at the request's end, with whether the
// service answered with success and nothing failed before. Rows go only on success.
#include <functional>
#include <utility>

#include "net/QMBRTwitterClient.h"

class DMDestroyReport final : public QMBRTwitterClientDelegate {
public:
    std::function<void(bool succeeded)> done;
    void twitterClientBegin(const Client&) override {}
    void twitterClientSucceededMessages(const Client&, const std::optional<Messages>&) override { m_ok = true; }
    void twitterClientFailed(const Client&) override { m_ok = false; }
    void twitterClientFailedWithError(const Client&, const std::string&) override { m_ok = false; }
    void twitterClientEnd(const Client&) override {
        if (auto d = std::exchange(done, nullptr)) d(m_ok);
    }

private:
    bool m_ok = false;
};
