/*
 * Plays the dragging side of an XDND drop over a display connection of its own. dragFilesOnto runs
 * the protocol as a straight line of steps, and the Source struct holds what they share: the
 * connection, both windows, the atoms, the server time and the encoded file list. Where a step
 * needs an answer, Source::until pumps events and serves the target's requests for the file list
 * on the way, so the transfer has no step of its own. A step that fails ends the run with a text
 * saying which one it was.
 */
#include "tests/window/XdndSource.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <functional>

#include "tests/window/WindowSession.h"

namespace corvana::testing {

namespace {

constexpr long kVersion = 5;

std::string fileURI(const std::string& path) {
    std::string uri = "file://";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            char esc[4];
            std::snprintf(esc, sizeof esc, "%%%02X", c);
            uri += esc;
        }
    }
    return uri;
}

struct Source {
    ::Display* d = nullptr;
    ::Window self = 0, target = 0;
    Time time = CurrentTime;
    std::string uriList;
    std::string asked;  // the targets the drop asked for, for the failure message
    // These have no starting value: dragFilesOnto must intern them before a method here uses one.
    Atom aware, selection, enter, position, status, drop, finished, copy, uriType, targets;

    // The first item names the source window, which tells the target whom to answer. With an empty
    // event mask the server delivers the event to the client that created the target window.
    void send(Atom type, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = d;
        e.xclient.window = target;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(self);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(d, target, False, NoEventMask, &e);
        XFlush(d);
    }

    // The target reads the dropped data from our selection: the file list, or what we offer.
    void answer(const XSelectionRequestEvent& r) {
        if (char* name = XGetAtomName(d, r.target)) {
            asked += std::string(asked.empty() ? "" : ", ") + name;
            XFree(name);
        }
        XEvent reply{};
        reply.xselection.type = SelectionNotify;
        reply.xselection.display = d;
        reply.xselection.requestor = r.requestor;
        reply.xselection.selection = r.selection;
        reply.xselection.target = r.target;
        reply.xselection.time = r.time;
        // Old clients may leave the property out; the target atom then serves as its name.
        reply.xselection.property = r.property ? r.property : r.target;
        if (r.target == uriType) {
            XChangeProperty(d, r.requestor, reply.xselection.property, uriType, 8, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(uriList.data()), static_cast<int>(uriList.size()));
        } else if (r.target == targets) {
            // Xlib takes format 32 data as an array of longs, which Atom matches in size even
            // where a long has 64 bits.
            Atom offered[] = {targets, uriType};
            XChangeProperty(d, r.requestor, reply.xselection.property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(offered), 2);
        } else {
            // None tells the requestor that this type is not offered.
            reply.xselection.property = None;
        }
        XSendEvent(d, r.requestor, False, NoEventMask, &reply);
        XFlush(d);
    }

    // Handles events until `done` takes one (or the time is up).
    bool until(const std::function<bool(const XEvent&)>& done, double seconds) {
        return WindowSession::waitUntil(
            [&] {
                while (XPending(d)) {
                    XEvent e;
                    XNextEvent(d, &e);
                    // Answered before the test below, since the target may read the files while we
                    // still wait for its finished message.
                    if (e.type == SelectionRequest) answer(e.xselectionrequest);
                    // Events behind this one stay queued for the next wait.
                    if (done(e)) return true;
                }
                return false;
            },
            seconds);
    }

    bool message(const XEvent& e, Atom type) const {
        return e.type == ClientMessage && e.xclient.message_type == type &&
               static_cast<::Window>(e.xclient.data.l[0]) == target;
    }
};

}  // namespace

std::string dragFilesOnto(const std::string& display, unsigned long target, int x, int y,
                          const std::vector<std::string>& paths, double seconds) {
    Source s;
    s.d = XOpenDisplay(display.c_str());
    if (!s.d) return "cannot open display " + display;
    s.target = target;
    for (const auto& p : paths) s.uriList += fileURI(p) + "\r\n";
    s.aware = XInternAtom(s.d, "XdndAware", False);
    s.selection = XInternAtom(s.d, "XdndSelection", False);
    s.enter = XInternAtom(s.d, "XdndEnter", False);
    s.position = XInternAtom(s.d, "XdndPosition", False);
    s.status = XInternAtom(s.d, "XdndStatus", False);
    s.drop = XInternAtom(s.d, "XdndDrop", False);
    s.finished = XInternAtom(s.d, "XdndFinished", False);
    s.copy = XInternAtom(s.d, "XdndActionCopy", False);
    s.uriType = XInternAtom(s.d, "text/uri-list", False);
    s.targets = XInternAtom(s.d, "TARGETS", False);
    std::string failure;
    // Closing the connection also destroys the source window and gives up the selection.
    auto fail = [&](std::string why) {
        failure = std::move(why);
        XCloseDisplay(s.d);
        return failure;
    };

    // The target must say it takes drops, and in which version of the protocol.
    Atom type = None;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    // A property of another type comes back with a count of 0, so the count test catches that too.
    if (XGetWindowProperty(s.d, target, s.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &left, &data) != Success ||
        count != 1 || !data)
        return fail("the target window has no XdndAware property");
    const long version = std::min(kVersion, static_cast<long>(*reinterpret_cast<Atom*>(data)));
    XFree(data);
    if (version < 3) return fail("the target speaks XDND version " + std::to_string(version));

    // The source window, and a server time for the selection (a property change reports one).
    const ::Window root = DefaultRootWindow(s.d);
    s.self = XCreateSimpleWindow(s.d, root, 0, 0, 1, 1, 0, 0, 0);
    XSelectInput(s.d, s.self, PropertyChangeMask);
    XChangeProperty(s.d, s.self, XA_WM_NAME, XA_STRING, 8, PropModeReplace, reinterpret_cast<const unsigned char*>("drag"), 4);
    // The comma stores the time and still yields true, even for a time of 0.
    if (!s.until([&](const XEvent& e) { return e.type == PropertyNotify && (s.time = e.xproperty.time, true); }, seconds))
        return fail("no server time");
    XSetSelectionOwner(s.d, s.selection, s.self, s.time);
    // XSetSelectionOwner reports no refusal, so the owner is read back.
    if (XGetSelectionOwner(s.d, s.selection) != s.self) return fail("cannot own the XdndSelection");

    ::Window child = 0;
    int rootX = 0, rootY = 0;
    XTranslateCoordinates(s.d, target, root, x, y, &rootX, &rootY, &child);
    // The version sits in the top byte, 5 becoming 0x05000000. The clear lowest bit says that the
    // types fit in this message, with the file list first.
    s.send(s.enter, version << 24, static_cast<long>(s.uriType), 0, 0);
    // The point is in root coordinates, x above y: 100, 200 is packed as 0x006400C8.
    s.send(s.position, 0, (static_cast<long>(rootX) << 16) | rootY, static_cast<long>(s.time), static_cast<long>(s.copy));
    bool accepted = false;
    // Bit 0 says yes or no; the comma ends the wait for either answer.
    if (!s.until([&](const XEvent& e) { return s.message(e, s.status) && (accepted = e.xclient.data.l[1] & 1, true); }, seconds))
        return fail("the target never answered the position");
    if (!accepted) return fail("the target refused the files");
    s.send(s.drop, 0, static_cast<long>(s.time), 0, 0);
    bool taken = false;
    if (!s.until([&](const XEvent& e) { return s.message(e, s.finished) && (taken = e.xclient.data.l[1] & 1, true); }, seconds))
        return fail("the target never finished the drop");
    XDestroyWindow(s.d, s.self);
    XCloseDisplay(s.d);
    s.d = nullptr;
    // Before version 5 a target does not say whether it took the data.
    return taken || version < 5 ? std::string() : "the target did not take the files (it asked for: " + s.asked + ")";
}

}  // namespace corvana::testing
