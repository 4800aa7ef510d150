#include "tests/window/WindowSession.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <cairo.h>
#include <fcntl.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

extern char** environ;

namespace corvana::testing {

namespace build {  // written by the build: where the app and the sandbox are built
extern const char* const kAppBinary;
extern const char* const kSandboxBinary;
}  // namespace build

struct WindowSession::ShotSegment {
    // The image keeps a pointer to this for as long as it lives.
    XShmSegmentInfo info{};
};

namespace {

std::vector<std::string> environmentWith(const std::vector<std::pair<std::string, std::string>>& extra) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool replaced = false;
        for (auto& [k, v] : extra)
            if (entry.rfind(k + "=", 0) == 0) replaced = true;
        if (!replaced) env.push_back(entry);
    }
    for (auto& [k, v] : extra) env.push_back(k + "=" + v);
    return env;
}

// The sanitizer options this process runs with, with leak checking at exit turned off: for the
// programs a session stops without reading how they ended.
std::pair<std::string, std::string> withoutLeakCheck() {
    const char* current = std::getenv("ASAN_OPTIONS");
    std::string options = current ? current : "";
    if (!options.empty()) options += ":";
    return {"ASAN_OPTIONS", options + "detect_leaks=0"};
}

std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> out;
    for (auto& s : strings) out.push_back(s.data());
    out.push_back(nullptr);
    return out;
}

// Starts a program; its standard output and error go to `outPath` (or nowhere when empty).
int spawn(std::vector<std::string> argv, std::vector<std::string> env, const std::string& outPath,
          int keepFd = -1) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    std::string out = outPath.empty() ? "/dev/null" : outPath;
    posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    (void)keepFd;
    auto args = pointers(argv);
    auto envp = pointers(env);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

void stop(int& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGTERM);
    for (int i = 0; i < 100; ++i) {
        int status;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(pid, SIGKILL);
    int status;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

void killNow(int& pid) {
    if (pid <= 0) return;
    ::kill(pid, SIGKILL);
    int status;
    ::waitpid(pid, &status, 0);
    pid = -1;
}

std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

std::string windowTestOutputDir() {
    std::string dir = std::filesystem::current_path().string() + "/window-screenshots";
    std::filesystem::create_directories(dir);
    return dir;
}

namespace {

struct ShotPool {
    std::mutex lock;
    std::vector<std::pair<void*, size_t>> free;
};

ShotPool& shotPool() {
    static ShotPool* pool = new ShotPool;  // never destroyed: shots may outlive every other static
    return *pool;
}

// Below this a buffer is ordinary memory; a screen is at least a few hundred kilobytes.
constexpr size_t kPooledBytes = 256 * 1024;
constexpr size_t kPoolSize = 8;

}  // namespace

void* allocateShotBuffer(size_t bytes) {
    if (bytes >= kPooledBytes) {
        ShotPool& pool = shotPool();
        std::lock_guard guard(pool.lock);
        for (auto it = pool.free.begin(); it != pool.free.end(); ++it)
            if (it->second == bytes) {
                void* p = it->first;
                pool.free.erase(it);
                return p;
            }
    }
    return ::operator new(bytes);
}

void releaseShotBuffer(void* p, size_t bytes) {
    if (bytes >= kPooledBytes) {
        ShotPool& pool = shotPool();
        std::lock_guard guard(pool.lock);
        if (pool.free.size() < kPoolSize) {
            pool.free.emplace_back(p, bytes);
            return;
        }
    }
    ::operator delete(p);
}

int64_t Screenshot::pixelsOtherThan(uint32_t color, int x, int y, int w, int h) const {
    int64_t n = 0;
    for (int j = std::max(y, 0); j < y + h && j < height; ++j) {
        const uint32_t* row = pixels.data() + static_cast<size_t>(j) * width;
        for (int i = std::max(x, 0); i < x + w && i < width; ++i) n += row[i] != color;
    }
    return n;
}

int64_t Screenshot::differingPixels(const Screenshot& other, int x, int y, int w, int h) const {
    int64_t n = 0;
    for (int j = std::max(y, 0); j < y + h && j < height && j < other.height; ++j) {
        const uint32_t* a = pixels.data() + static_cast<size_t>(j) * width;
        const uint32_t* b = other.pixels.data() + static_cast<size_t>(j) * other.width;
        for (int i = std::max(x, 0); i < x + w && i < width && i < other.width; ++i) n += a[i] != b[i];
    }
    return n;
}

bool Screenshot::writePNG(const std::string& path) const {
    if (width <= 0 || height <= 0) return false;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y)
        std::memcpy(data + static_cast<size_t>(y) * stride, &pixels[static_cast<size_t>(y) * width],
                    static_cast<size_t>(width) * 4);
    cairo_surface_mark_dirty(s);
    bool ok = cairo_surface_write_to_png(s, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(s);
    return ok;
}

namespace {

// Every window test on the machine takes its display number under this lock, and holds it until its
// server answers, so parallel tests never start two servers on one display.
class StartLock {
public:
    StartLock() : m_fd(::open("/tmp/corvana-xvfb-start.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0666)) {
        if (m_fd >= 0) ::flock(m_fd, LOCK_EX);
    }
    ~StartLock() {
        if (m_fd >= 0) ::close(m_fd);  // closing drops the lock
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

private:
    int m_fd;
};

bool displayInUse(int n) {
    std::error_code ec;
    return std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock", ec) ||
           std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n), ec);
}

}  // namespace

bool WindowSession::startXvfb(int width, int height, int number) {
    std::vector<std::string> xargs = {"Xvfb", ":" + std::to_string(number), "-screen", "0",
                                      std::to_string(width) + "x" + std::to_string(height) + "x24", "-nolisten",
                                      "tcp"};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto env = environmentWith({});
    auto a = pointers(xargs);
    auto e = pointers(env);
    pid_t pid = -1;
    int rc = posix_spawnp(&pid, "Xvfb", &actions, nullptr, a.data(), e.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        m_error = "cannot start Xvfb (install xvfb)";
        return false;
    }
    m_xvfbPid = pid;
    m_display = ":" + std::to_string(number);
    return true;
}

bool WindowSession::displayReachable() {
    for (int i = 0; i < 100; ++i) {
        // A server that could not take its display exits at once.
        if (::waitpid(m_xvfbPid, nullptr, WNOHANG) != 0) {
            m_xvfbPid = -1;
            return false;
        }
        if (Display* d = XOpenDisplay(m_display.c_str())) {
            XCloseDisplay(d);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

bool WindowSession::startDisplay(int width, int height) {
    StartLock lock;
    // Numbers well above what desktops and xvfb-run take; one in use (or left behind by a server
    // that died) is skipped, and a server that still fails to come up makes way for the next.
    int tries = 0;
    int n = 100 + static_cast<int>(::getpid() % 400);
    for (int scanned = 0; scanned < 900 && tries < 8; ++scanned, n = n >= 999 ? 100 : n + 1) {
        if (displayInUse(n)) continue;
        ++tries;
        m_error.clear();
        if (startXvfb(width, height, n) && displayReachable()) return true;
        stop(m_xvfbPid);
        m_xvfbPid = -1;
        if (m_error.empty()) m_error = "Xvfb's display could not be opened";
        if (m_error.starts_with("cannot start")) return false;
    }
    return false;
}

std::vector<std::string> WindowSession::appEnvironment() const {
    std::vector<std::pair<std::string, std::string>> settings{{"DISPLAY", m_display},
                                                              {"CORVANA_HOME", m_home},
                                                              {"GDK_BACKEND", "x11"},
                                                              {"GSK_RENDERER", "cairo"},
                                                              {"NO_AT_BRIDGE", "1"},
                                                              {"LIBGL_ALWAYS_SOFTWARE", "1"}};
    if (m_leakCheck == LeakCheck::Off) settings.push_back(withoutLeakCheck());
    return environmentWith(settings);
}

void WindowSession::startApp() {
    m_appPid = spawn(m_appArgv, appEnvironment(), m_outputPath);
    if (m_appPid <= 0) m_error = "cannot start the app";
}

int WindowSession::runAnotherApp(const std::vector<std::string>& args, double seconds) {
    std::vector<std::string> argv{m_appArgv.front()};
    argv.insert(argv.end(), args.begin(), args.end());
    int pid = spawn(argv, appEnvironment(), m_home + "/another-app-output.txt");
    if (pid <= 0) return -1;
    int status = 0;
    if (!waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, seconds)) {
        killNow(pid);
        return -1;
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string WindowSession::anotherAppOutput() const { return readAll(m_home + "/another-app-output.txt"); }

WindowSession::WindowSession(const std::string& home, std::vector<std::string> args, int width, int height,
                             LeakCheck leakCheck)
    : m_leakCheck(leakCheck), m_home(home), m_width(width), m_height(height) {
    if (!startDisplay(width, height)) return;
    m_outputPath = home + "/app-output.txt";
    // CORVANA_APP: another build of the app (the soak drives the sanitizer build with a release bench).
    const char* app = std::getenv("CORVANA_APP");
    m_appArgv = {app && *app ? app : build::kAppBinary};
    for (auto& arg : args) m_appArgv.push_back(arg);
    startApp();
}

bool WindowSession::restartIfDisplayLost() {
    // The app gives up at once when it cannot open its display; that says nothing about the app, so
    // the session starts a new server and the app again (it had not touched its home yet).
    if (m_restarts >= 2 || appRunning() || output().find("cannot open a display") == std::string::npos) return false;
    ++m_restarts;
    closeShotConnection();
    stop(m_xvfbPid);
    m_xvfbPid = -1;
    std::filesystem::remove(m_outputPath);
    if (!startDisplay(m_width, m_height)) return false;
    startApp();
    return m_appPid > 0;
}

void WindowSession::killApp() { killNow(m_appPid); }

WindowSession::~WindowSession() {
    closeShotConnection();
    stop(m_appPid);
    stop(m_xvfbPid);
}

bool WindowSession::waitUntil(const std::function<bool()>& pred, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // Every 150 ms: most predicates take a screenshot, and faster polling took CPU time from the app
    // it waits for on a small machine (and caught a busy app's passing pauses as a still screen).
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    return true;
}

int WindowSession::run(const std::vector<std::string>& argv) {
    int pid = spawn(argv, environmentWith({{"DISPLAY", m_display}}), "");
    if (pid <= 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string WindowSession::waitForWindow(double seconds) {
    std::string out = m_outputPath + ".search";
    waitUntil(
        [&] {
            restartIfDisplayLost();
            std::filesystem::remove(out);
            int pid = spawn({"xdotool", "search", "--onlyvisible", "--name", "^Corvana$"},
                            environmentWith({{"DISPLAY", m_display}}), out);
            int status = 0;
            ::waitpid(pid, &status, 0);
            std::string found = readAll(out);
            if (found.empty() || !std::isdigit(static_cast<unsigned char>(found[0]))) return false;
            m_window = found.substr(0, found.find('\n'));
            return true;
        },
        seconds);
    return m_window;
}

bool WindowSession::windowGeometry(int& x, int& y, int& w, int& h) {
    Display* d = XOpenDisplay(m_display.c_str());
    if (!d || m_window.empty()) {
        if (d) XCloseDisplay(d);
        return false;
    }
    ::Window win = std::stoul(m_window);
    XWindowAttributes attrs;
    bool ok = XGetWindowAttributes(d, win, &attrs) != 0;
    ::Window child;
    if (ok) XTranslateCoordinates(d, win, DefaultRootWindow(d), 0, 0, &x, &y, &child);
    w = attrs.width;
    h = attrs.height;
    XCloseDisplay(d);
    return ok;
}

std::vector<std::pair<int, int>> WindowSession::windowIconSizes() {
    std::vector<std::pair<int, int>> sizes;
    Display* d = XOpenDisplay(m_display.c_str());
    if (!d) return sizes;
    if (!m_window.empty()) {
        Atom type = None;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* data = nullptr;
        // Each icon is its width and height, then that many pixels (longs, as Xlib hands 32-bit data).
        if (XGetWindowProperty(d, std::stoul(m_window), XInternAtom(d, "_NET_WM_ICON", False), 0, 1L << 24, False,
                               AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
            data && format == 32) {
            const auto* v = reinterpret_cast<const unsigned long*>(data);
            for (unsigned long i = 0; i + 2 <= count;) {
                const unsigned long width = v[i], height = v[i + 1];
                if (width == 0 || height == 0 || width * height > count - i - 2) break;
                sizes.emplace_back(int(width), int(height));
                i += 2 + width * height;
            }
        }
        if (data) XFree(data);
    }
    XCloseDisplay(d);
    return sizes;
}

bool WindowSession::click(int x, int y) {
    return run({"xdotool", "mousemove", "--window", m_window, std::to_string(x), std::to_string(y), "click", "1"}) == 0;
}

bool WindowSession::rightClick(int x, int y) {
    return run({"xdotool", "mousemove", "--window", m_window, std::to_string(x), std::to_string(y), "click", "3"}) == 0;
}

bool WindowSession::doubleClick(int x, int y) {
    return run({"xdotool", "mousemove", "--window", m_window, std::to_string(x), std::to_string(y), "click", "--repeat",
                "2", "--delay", "80", "1"}) == 0;
}

bool WindowSession::wheel(int x, int y, int clicks) {
    const std::string button = clicks < 0 ? "4" : "5";
    // A quick turn of the wheel: xdotool's default 100 ms between clicks made a long scroll take
    // tens of seconds.
    return run({"xdotool", "mousemove", "--window", m_window, std::to_string(x), std::to_string(y), "click", "--repeat",
                std::to_string(clicks < 0 ? -clicks : clicks), "--delay", "10", button}) == 0;
}

bool WindowSession::hold(int x, int y, double seconds) {
    return run({"xdotool", "mousemove", "--window", m_window, std::to_string(x), std::to_string(y), "mousedown", "1",
                "sleep", std::to_string(seconds), "mouseup", "1"}) == 0;
}

bool WindowSession::key(const std::string& keys) { return run({"xdotool", "key", "--window", m_window, keys}) == 0; }

bool WindowSession::type(const std::string& text) {
    // Through the XTEST extension to the focused window (the pointer's, without a window manager):
    // events sent to a window directly are dropped now and then by a web view's input handling.
    return run({"xdotool", "type", "--delay", "60", text}) == 0;
}

bool WindowSession::resize(int width, int height) {
    return run({"xdotool", "windowsize", m_window, std::to_string(width), std::to_string(height)}) == 0;
}

void WindowSession::closeShotConnection() {
    if (m_shotSegment && m_shotDisplay && m_shotImage) {
        XShmDetach(m_shotDisplay, &m_shotSegment->info);
        XSync(m_shotDisplay, False);
        ::shmdt(m_shotSegment->info.shmaddr);
        m_shotImage->data = nullptr;
    }
    if (m_shotImage) XDestroyImage(m_shotImage);
    if (m_shotDisplay) XCloseDisplay(m_shotDisplay);
    m_shotImage = nullptr;
    m_shotDisplay = nullptr;
    m_shotSegment.reset();
}

namespace {

bool shmFailed = false;
int noteShmFailure(Display*, XErrorEvent*) {
    shmFailed = true;
    return 0;
}

// An image in a shared segment the server attaches to, or null (the caller falls back to reading the
// screen through the socket). The segment is marked for removal at once, so it goes with the process.
XImage* sharedImage(Display* d, int width, int height, XShmSegmentInfo& info) {
    if (!XShmQueryExtension(d)) return nullptr;
    const int screen = DefaultScreen(d);
    XImage* img = XShmCreateImage(d, DefaultVisual(d, screen), static_cast<unsigned>(DefaultDepth(d, screen)),
                                  ZPixmap, nullptr, &info, static_cast<unsigned>(width), static_cast<unsigned>(height));
    if (!img) return nullptr;
    info.shmid = ::shmget(IPC_PRIVATE, static_cast<size_t>(img->bytes_per_line) * img->height, IPC_CREAT | 0600);
    if (info.shmid < 0) {
        XDestroyImage(img);
        return nullptr;
    }
    info.shmaddr = img->data = static_cast<char*>(::shmat(info.shmid, nullptr, 0));
    ::shmctl(info.shmid, IPC_RMID, nullptr);
    if (info.shmaddr == reinterpret_cast<char*>(-1)) {
        img->data = nullptr;
        XDestroyImage(img);
        return nullptr;
    }
    info.readOnly = False;
    shmFailed = false;
    auto* previous = XSetErrorHandler(noteShmFailure);
    XShmAttach(d, &info);
    XSync(d, False);
    XSetErrorHandler(previous);
    if (shmFailed) {
        ::shmdt(info.shmaddr);
        img->data = nullptr;
        XDestroyImage(img);
        return nullptr;
    }
    return img;
}

}  // namespace

Screenshot WindowSession::screenshot() {
    Screenshot shot;
    if (!m_shotDisplay) m_shotDisplay = XOpenDisplay(m_display.c_str());
    Display* d = m_shotDisplay;
    if (!d) return shot;
    ::Window root = DefaultRootWindow(d);
    XWindowAttributes attrs;
    XGetWindowAttributes(d, root, &attrs);
    if (m_shotImage && (m_shotImage->width != attrs.width || m_shotImage->height != attrs.height)) {
        closeShotConnection();
        return screenshot();
    }
    if (!m_shotImage) {
        m_shotSegment = std::make_unique<ShotSegment>();
        m_shotImage = sharedImage(d, attrs.width, attrs.height, m_shotSegment->info);
        if (!m_shotImage) m_shotSegment.reset();
    }
    XImage* img = m_shotImage;
    if (m_shotSegment) {
        if (!XShmGetImage(d, root, img, 0, 0, AllPlanes)) img = nullptr;
    } else if (img) {
        img = XGetSubImage(d, root, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap, img, 0, 0);
    } else {
        img = m_shotImage = XGetImage(d, root, 0, 0, attrs.width, attrs.height, AllPlanes, ZPixmap);
    }
    if (img) {
        shot.width = attrs.width;
        shot.height = attrs.height;
        shot.pixels.resize(static_cast<size_t>(shot.width) * shot.height);
        // The usual 32-bit little-endian layout is read row by row rather than through a call per pixel.
        if (img->bits_per_pixel == 32 && img->byte_order == LSBFirst) {
            for (int y = 0; y < shot.height; ++y) {
                uint32_t* row = &shot.pixels[static_cast<size_t>(y) * shot.width];
                std::memcpy(row, img->data + static_cast<size_t>(y) * img->bytes_per_line,
                            static_cast<size_t>(shot.width) * 4);
                for (int x = 0; x < shot.width; ++x) row[x] &= 0xFFFFFF;
            }
        } else {
            for (int y = 0; y < shot.height; ++y)
                for (int x = 0; x < shot.width; ++x)
                    shot.pixels[static_cast<size_t>(y) * shot.width + x] =
                        static_cast<uint32_t>(XGetPixel(img, x, y)) & 0xFFFFFF;
        }
    }
    return shot;
}

SandboxProcess::SandboxProcess(const std::string& home, const std::string& dataDir) {
    const std::string config = home + "/sandbox.conf";
    std::filesystem::remove(config);
    std::filesystem::create_directories(dataDir);
    // Stopped without reading its exit: no leak check.
    m_pid = spawn({build::kSandboxBinary, "--port", "0", "--data", dataDir, "--config", config, "--quiet"},
                  environmentWith({withoutLeakCheck()}), home + "/sandbox-output.txt");
    if (m_pid <= 0) {
        m_error = "cannot start the sandbox";
        return;
    }
    // Seeding a new data folder takes a while; the settings file appears once it serves.
    if (!WindowSession::waitUntil([&] { return std::filesystem::exists(config) && std::filesystem::file_size(config) > 0; },
                                  120)) {
        m_error = "the sandbox did not start: " + readAll(home + "/sandbox-output.txt");
        return;
    }
    std::string settings;
    std::istringstream lines(readAll(config));
    for (std::string line; std::getline(lines, line);) {
        if (line.empty() || line[0] == '#') continue;
        settings += line + "\n";
        if (line.rfind("twitter.apiBase = ", 0) == 0) m_base = line.substr(18);
    }
    std::ofstream(home + "/deployment.conf") << settings;
}

SandboxProcess::~SandboxProcess() { stop(m_pid); }

void SandboxProcess::kill() { killNow(m_pid); }

ColorBox WindowSession::findColor(const Screenshot& shot, uint32_t color) {
    int wx = 0, wy = 0, ww = 0, wh = 0;
    if (!windowGeometry(wx, wy, ww, wh)) return {};
    int minX = 1 << 30, minY = 1 << 30, maxX = -1, maxY = -1;
    int64_t n = 0;
    for (int y = wy; y < wy + wh && y < shot.height; ++y)
        for (int x = wx; x < wx + ww && x < shot.width; ++x)
            if (shot.at(x, y) == color) {
                minX = std::min(minX, x), minY = std::min(minY, y), maxX = std::max(maxX, x), maxY = std::max(maxY, y);
                ++n;
            }
    if (n == 0) return {};
    return {minX - wx, minY - wy, maxX - minX + 1, maxY - minY + 1, n};
}

Screenshot WindowSession::settled(const std::function<bool(const Screenshot&)>& pred, bool& ok, double seconds) {
    // Still means three shots in a row alike, 0.3 s or more: a busy app can pause longer than one
    // poll in the middle of a transition or a frame.
    Screenshot last, now;
    int alike = 0;
    ok = waitUntil(
        [&] {
            now = screenshot();
            alike = !last.pixels.empty() && now.pixels == last.pixels ? alike + 1 : 0;
            std::swap(last, now);
            return alike >= 2 && pred(last);
        },
        seconds);
    if (!ok && !last.pixels.empty()) {
        // Keep what the window showed when the wait ran out: a failure on a busy machine is read
        // from this picture, not reproduced.
        static int unsettled = 0;
        const std::string path = windowTestOutputDir() + "/unsettled-" + std::to_string(::getpid()) + "-" +
                                 std::to_string(++unsettled) + ".png";
        if (last.writePNG(path)) std::fprintf(stderr, "unsettled after %.0f s: %s\n", seconds, path.c_str());
    }
    return last;
}

std::string WindowSession::signInOnAuthorizePage(const std::string& user, const std::string& password,
                                                 const std::function<void(const Screenshot&, const std::string&)>& shots) {
    // The page's "Authorize app" button is drawn in this blue, and its "did not match" line in this red.
    constexpr uint32_t kButtonBlue = 0x1da1f2;
    constexpr uint32_t kProblemRed = 0xcc0000;
    int wx = 0, wy = 0, ww = 0, wh = 0;
    ColorBox button;
    Screenshot page;
    auto pageShown = [&] {
        return waitUntil(
            [&] {
                page = screenshot();
                button = findColor(page, kButtonBlue);
                return button.count > 200;
            },
            30);
    };
    if (!pageShown()) return "the authorize page did not show";
    if (!windowGeometry(wx, wy, ww, wh)) return "no window";
    if (shots) shots(page, "authorize");
    // Into a field, then the text once the field shows its focus ring. The page takes input in its
    // own process, so focus and text show up a moment later. The web view passes keys on one by one
    // but a click at once, so a click can overtake keys still on their way: the second field is
    // reached with Tab and the form sent with Return, which queue behind the typed text.
    auto fill = [&](int fx, int fy, const std::string& text, bool byTab) -> std::string {
        const Screenshot before = screenshot();
        const int ax = wx + fx - 100, ay = wy + fy - 22, aw = 420, ah = 44;
        if (byTab ? run({"xdotool", "key", "Tab"}) != 0 : !click(fx, fy)) return "the field could not be reached";
        Screenshot focused;
        if (!waitUntil(
                [&] {
                    focused = screenshot();
                    return focused.differingPixels(before, ax, ay, aw, ah) > 100;
                },
                30)) {
            return "the field did not take the focus";
        }
        // Shown means the field shows new text and has stopped changing: a field that shows part of
        // the text may still have keys on their way, and a click elsewhere then would take them.
        Screenshot previous;
        auto shown = [&] {
            Screenshot now = screenshot();
            const bool typed = now.differingPixels(focused, ax, ay, aw, ah) > 20 * int64_t(text.size());
            const bool still = !previous.pixels.empty() && now.differingPixels(previous, ax, ay, aw, ah) == 0;
            previous = std::move(now);
            return typed && still;
        };
        if (!type(text)) return "typing failed";
        if (waitUntil(shown, 30)) return {};
        // Keys lost on their way into the page's process: into the field again, what is there
        // cleared, and the text typed once more, as a person would.
        if (!click(fx, fy) || run({"xdotool", "key", "--delay", "60", "ctrl+a", "BackSpace"}) != 0) return "click failed";
        if (!type(text)) return "typing failed";
        if (!waitUntil(shown, 30)) return "the typed text did not show";
        return {};
    };
    // Gone means the app's own bar over the page ("Cancel" at its left) has gone too: while the page
    // loads again (after a refusal) its web content is blank for a moment, without the button.
    const Screenshot withPage = page;
    auto gone = [&](const Screenshot& now) {
        return findColor(now, kButtonBlue).count < 50 && now.differingPixels(withPage, wx, wy, 120, 40) > 50;
    };
    auto closed = [&] { return gone(screenshot()); };
    // A busy machine now and then loses a typed key on its way into the page's process: the page then
    // comes back saying the name and password did not match, with empty fields, and they are typed
    // again, as a person would.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (attempt > 0 && !pageShown()) return "the authorize page did not show again";
        // The two fields stand above the button: the password 36 points above its top, the name 80
        // above that (the page's own layout).
        if (auto e = fill(button.x + 100, button.y - 116, user, false); !e.empty()) return "name: " + e;
        if (auto e = fill(button.x + 100, button.y - 36, password, true); !e.empty()) return "password: " + e;
        if (shots) shots(screenshot(), attempt == 0 ? "filled" : "filled-again");
        if (run({"xdotool", "key", "Return"}) != 0) return "the key could not be sent";
        bool refused = false;
        auto answered = [&] {
            const Screenshot now = screenshot();
            if (gone(now)) return true;
            refused = findColor(now, kProblemRed).count > 20;
            return refused;
        };
        // A web page on a machine this busy can also miss a click while its own process catches up: a
        // page still showing its button after a while is clicked once more.
        if (!waitUntil(answered, 45) && !refused) {
            if (!click(button.x + button.w / 2, button.y + button.h / 2)) return "click failed";
            if (!waitUntil(answered, 60) && !refused) return "the authorize page did not close";
        }
        if (!refused) return {};
    }
    return closed() ? std::string() : "the authorize page refused the name and password";
}

std::string WindowSession::output() { return readAll(m_outputPath); }

bool WindowSession::waitForOutput(const std::string& text, double seconds) {
    return waitUntil([&] { return output().find(text) != std::string::npos; }, seconds);
}

int WindowSession::terminateApp(double seconds) {
    if (m_appPid <= 0) return -1;
    ::kill(m_appPid, SIGTERM);
    int status = 0;
    const bool exited = waitUntil([&] { return ::waitpid(m_appPid, &status, WNOHANG) == m_appPid; }, seconds);
    if (!exited) {
        ::kill(m_appPid, SIGKILL);
        ::waitpid(m_appPid, &status, 0);
    }
    m_appPid = -1;
    return exited ? status : -1;
}

bool WindowSession::appRunning() {
    if (m_appPid <= 0) return false;
    int status;
    if (::waitpid(m_appPid, &status, WNOHANG) == m_appPid) {
        m_appPid = -1;
        return false;
    }
    return true;
}

}  // namespace corvana::testing
