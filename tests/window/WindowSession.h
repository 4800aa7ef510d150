#pragma once
// The real app in a real X window for window tests: a private Xvfb display, the corvana binary
// started on it with its own home folder, X input through xdotool, and screenshots read back from
// the X server. Waits are bounded polls on what the test is waiting for, never fixed sleeps.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// Xlib's display connection and image, as its header names them.
struct _XDisplay;
struct _XImage;

namespace corvana::testing {

// A screen's pixels are a few megabytes and tests take a shot every tenth of a second: their buffers
// go back to a small pool instead of the (sanitizer's) allocator, which maps, clears and poisons
// fresh pages for every one. A buffer made to a size is not cleared, as every pixel is written.
void* allocateShotBuffer(size_t bytes);
void releaseShotBuffer(void* p, size_t bytes);

template <class T>
struct ShotAllocator {
    using value_type = T;
    ShotAllocator() = default;
    template <class U>
    ShotAllocator(const ShotAllocator<U>&) {}
    T* allocate(size_t n) { return static_cast<T*>(allocateShotBuffer(n * sizeof(T))); }
    void deallocate(T* p, size_t n) { releaseShotBuffer(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... A>
    void construct(U* p, A&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<A>(args)...);
    }
    friend bool operator==(const ShotAllocator&, const ShotAllocator&) { return true; }
};

struct Screenshot {
    int width = 0, height = 0;
    std::vector<uint32_t, ShotAllocator<uint32_t>> pixels;  // 0xRRGGBB, row by row
    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    // How many pixels differ between the same rectangle of two shots.
    int64_t differingPixels(const Screenshot& other, int x, int y, int w, int h) const;
    // How many pixels of a rectangle are not `color`.
    int64_t pixelsOtherThan(uint32_t color, int x, int y, int w, int h) const;
    bool writePNG(const std::string& path) const;
};

// Where pixels of one colour lie (window coordinates), and how many there are.
struct ColorBox {
    int x = 0, y = 0, w = 0, h = 0;
    int64_t count = 0;
};

class WindowSession {
public:
    // Whether the app checks for leaks when it exits. Most sessions end by stopping the app without
    // reading its exit, and a leak check of the whole app under the sanitizers costs seconds of CPU
    // at every stop; a test that reads the app's exit asks for it.
    enum class LeakCheck { Off, AtExit };
    // Starts Xvfb of the given size and the app on it, with `home` as CORVANA_HOME and `args`.
    WindowSession(const std::string& home, std::vector<std::string> args = {}, int width = 1280, int height = 900,
                  LeakCheck leakCheck = LeakCheck::Off);
    ~WindowSession();
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;

    // Empty when everything started; otherwise what failed.
    const std::string& error() const { return m_error; }
    // The X display the app runs on (":N"), for helpers that talk X themselves.
    const std::string& display() const { return m_display; }
    // Waits (up to `seconds`) for the app's window to be mapped; its X id, or empty. The sanitizer
    // build of the app takes half a minute to start on a busy machine, hence the long default.
    std::string waitForWindow(double seconds = 120);
    // Polls `pred` every 150 ms for up to `seconds`.
    static bool waitUntil(const std::function<bool()>& pred, double seconds);

    // Window geometry on the screen.
    bool windowGeometry(int& x, int& y, int& w, int& h);
    // The sizes (width, height) of the icons the window hands the window manager (_NET_WM_ICON), in
    // the order given; empty while it has none.
    std::vector<std::pair<int, int>> windowIconSizes();
    // Real X input through xdotool, in window coordinates.
    bool click(int x, int y);
    // A click of the secondary (right) button.
    bool rightClick(int x, int y);
    // Two clicks from one xdotool run, 80 ms apart: separate runs can land too far apart on a busy
    // machine to count as a double click.
    bool doubleClick(int x, int y);
    // Turns the mouse wheel `clicks` notches at a window point: positive scrolls down, negative up.
    bool wheel(int x, int y, int clicks);
    // Presses the left button at a window point, keeps it down `seconds` (xdotool waits, not the
    // test), then lets go: a long press.
    bool hold(int x, int y, double seconds);
    bool key(const std::string& keys);
    bool type(const std::string& text);
    bool resize(int width, int height);

    Screenshot screenshot();
    // Where pixels of exactly this colour lie inside the app's window (as of the last geometry).
    ColorBox findColor(const Screenshot& shot, uint32_t color);
    // The screen once three shots 150 ms apart are the same (nothing animating) and `pred` holds;
    // `ok` says whether that happened within `seconds`.
    Screenshot settled(const std::function<bool(const Screenshot&)>& pred, bool& ok, double seconds = 15);

    // Signs in on the sandbox's authorize page as a person would: a click into each field, the
    // text typed once the page shows the field focused, then a click on "Authorize app". Waits until
    // the page has gone. Empty on success, else what went wrong. `shots` gets the page before and
    // after filling it in.
    std::string signInOnAuthorizePage(const std::string& user, const std::string& password,
                                      const std::function<void(const Screenshot&, const std::string&)>& shots = {});
    // The app's standard output so far.
    std::string output();
    // Waits until the app's output contains `text`.
    bool waitForOutput(const std::string& text, double seconds);
    bool appRunning();
    // Starts the app once more with `args` on this display and home, as a second start from the
    // desktop would, and waits up to `seconds` for it to end: its exit status, or -1 when it did not
    // end in time (then it is killed) or was ended by a signal.
    int runAnotherApp(const std::vector<std::string>& args, double seconds);
    // What that run wrote to its standard output and error.
    std::string anotherAppOutput() const;
    // The app's process id; -1 once it has ended.
    int appPid() const { return m_appPid; }
    // Asks the app to quit (SIGTERM, which it takes as a window close) and waits up to `seconds`:
    // the wait status of its exit, or -1 when it was not running or had to be killed.
    int terminateApp(double seconds);
    // Ends the app at once (SIGKILL), for a test that is over: nothing reads what it would save on
    // the way out, and its orderly exit under the sanitizers costs a second or more of CPU time.
    void killApp();

private:
    bool startXvfb(int width, int height, int number);
    bool displayReachable();
    bool startDisplay(int width, int height);
    void startApp();
    std::vector<std::string> appEnvironment() const;
    bool restartIfDisplayLost();
    LeakCheck m_leakCheck = LeakCheck::Off;
    int run(const std::vector<std::string>& argv);
    std::string m_error;
    std::string m_display;
    std::string m_window;
    std::string m_outputPath;
    std::string m_home;
    std::vector<std::string> m_appArgv;
    int m_width = 0, m_height = 0;
    int m_restarts = 0;
    int m_xvfbPid = -1;
    int m_appPid = -1;
    // Screenshots are taken every few tens of milliseconds while a test waits: one connection and
    // one image buffer serve them all (closed before the server stops).
    void closeShotConnection();
    ::_XDisplay* m_shotDisplay = nullptr;
    ::_XImage* m_shotImage = nullptr;
    // The server copies the screen straight into memory shared with it (its shared-memory
    // extension), not through the socket; null when that is not to be had.
    struct ShotSegment;
    std::unique_ptr<ShotSegment> m_shotSegment;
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
    // Ends the server at once (SIGKILL), for a test that is over.
    void kill();

private:
    std::string m_error;
    std::string m_base;
    int m_pid = -1;
};

// Where window tests keep their screenshots (under the build folder).
std::string windowTestOutputDir();

}  // namespace corvana::testing
