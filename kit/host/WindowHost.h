#pragma once
// Puts one kit::Window on the screen in a GTK 4 window. The view tree is painted through Cairo
// into a backing store, and only the areas views report as changed are painted again; pointer
// and touch become kit touches, wheel and touchpad scroll the scroll view under the pointer
// (with momentum), keys become key commands (Ctrl stands for Command), typed and composed text
// goes to the first responder, and window size changes reach the size handler.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "kit/graphics/Geometry.h"

typedef struct _GtkApplication GtkApplication;
typedef struct _GtkWidget GtkWidget;

namespace kit {
class Window;
}

namespace kit::host {

class WindowHost : public std::enable_shared_from_this<WindowHost> {
public:
    struct Impl;

    // A GTK window of `size` points for `window`, titled `title`, shown at once. `app` may be
    // null: a plain toplevel needs no session bus.
    static std::shared_ptr<WindowHost> open(GtkApplication* app, const std::shared_ptr<Window>& window,
                                            const std::string& title, Size size);
    // Called when the user closes the window.
    void setCloseHandler(std::function<void()> handler);
    // Called with true when the window becomes the active (focused) toplevel, false when it stops being it.
    void setActiveHandler(std::function<void(bool)> handler);
    ~WindowHost();

    GtkWidget* gtkWindow() const;
    const std::shared_ptr<Window>& window() const;

    // Called after the window took a new size in points.
    void setResizeHandler(std::function<void(Size)> handler);
    // Called once the first complete frame has been painted.
    void setFirstFrameHandler(std::function<void()> handler);
    // Called after every painted frame.
    void setFrameHandler(std::function<void()> handler);

    // Paints what was invalidated now (the frame clock would do it at the next frame).
    void flush();
    // The whole window as it stands, as a PNG file.
    bool writeScreenshot(const std::string& path);

    // How much was painted since the window opened, in square points (tests of the partial
    // redraw and the idle measurement read it).
    double paintedArea() const;
    // How many frames painted anything since the window opened.
    uint64_t paintedFrames() const;

private:
    WindowHost();
    std::unique_ptr<Impl> m_impl;
};

}  // namespace kit::host
