#pragma once
// The real app in a real X window for window tests: a private Xvfb display, the corvana binary
// started on it with its own home folder, X input through xdotool, and screenshots read back from
// the X server. Waits are bounded polls on what the test is waiting for, never fixed sleeps.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace corvana::testing {

struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels;  // 0xRRGGBB, row by row
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // How many pixels differ between the same rectangle of two shots.
    int64_t differingPixels(const Screenshot& other, int x, int y, int w, int h) const;
    bool writePNG(const std::string& path) const;
};

class WindowSession {
public:
    // Starts Xvfb of the given size and the app on it, with `home` as CORVANA_HOME and `args`.
    WindowSession(const std::string& home, std::vector<std::string> args = {}, int width = 1280, int height = 900);
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    // Empty when everything started; otherwise what failed.
    const std::string& error() const { return m_error; }
    // Waits (up to `seconds`) for the app's window to be mapped; its X id, or empty.
    std::string waitForWindow(double seconds = 30);
    // Polls `pred` every 50 ms for up to `seconds`.
    static bool waitUntil(const std::function<bool()>& pred, double seconds);

    // Window geometry on the screen.
    bool windowGeometry(int& x, int& y, int& w, int& h);
    // Real X input through xdotool, in window coordinates.
    bool click(int x, int y);
    bool key(const std::string& keys);
    bool type(const std::string& text);
    bool resize(int width, int height);

    Screenshot screenshot();
    // The app's standard output so far.
    std::string output();
    // Waits until the app's output contains `text`.
    bool waitForOutput(const std::string& text, double seconds);
    bool appRunning();

private:
    int run(const std::vector<std::string>& argv);
    std::string m_error;
    std::string m_display;
    std::string m_window;
    std::string m_outputPath;
    int m_xvfbPid = -1;
    int m_appPid = -1;
};

// The sandbox server as a process of its own, as ./dev run starts it, seeded into `dataDir`. Its
// deployment settings are written into `home`'s deployment file so the app talks to it.
class SandboxProcess {
public:
    SandboxProcess(const std::string& home, const std::string& dataDir);
    ~SandboxProcess();
    SandboxProcess(const SandboxProcess&) = delete;
    SandboxProcess& operator=(const SandboxProcess&) = delete;
    const std::string& error() const { return m_error; }
    // "http://127.0.0.1:PORT"
    const std::string& base() const { return m_base; }

private:
    std::string m_error;
    std::string m_base;
    int m_pid = -1;
};

// Where window tests keep their screenshots (under the build folder).
std::string windowTestOutputDir();

}  // namespace corvana::testing
