#pragma once
// Where service clients send the short messages the user sees over any screen (the error toast for a
// failed Twitter request, an information line). The application shell installs its toast presenter
// here at start-up; until then, and in tools, messages go nowhere. Main thread only.
#include <memory>
#include <optional>
#include <string>

class QMBRToastSink {
public:
    virtual ~QMBRToastSink() = default;
    virtual void showError(const std::string& title, const std::string& detail) = 0;
    virtual void showSuccess(const std::string& title, const std::optional<std::string>& detail) = 0;
    virtual void showInfo(const std::string& title, const std::optional<std::string>& detail) = 0;
    // A modal alert with one dismiss button (a reply the client could not read at all).
    virtual void showAlert(const std::string& title, const std::string& message) = 0;

    // The installed sink, or null.
    static std::shared_ptr<QMBRToastSink> shared() { return slot(); }
    // Installs (or, with null, removes) the sink.
    static void setShared(std::shared_ptr<QMBRToastSink> sink) { slot() = std::move(sink); }

private:
    static std::shared_ptr<QMBRToastSink>& slot() {
        static std::shared_ptr<QMBRToastSink> sink;
        return sink;
    }
};
