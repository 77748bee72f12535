/*
 * Acts as a second X program beside the one a test looks at: it shows one small window and uses it
 * to take the keyboard, own selections, drop text, send clicks and keys, and note who takes the
 * keyboard away. The constructor sets the window up on the caller's thread and then starts run(),
 * which has the connection to itself until the destructor joins it. Methods reach the connection
 * by handing a closure to call(), which queues it and waits. read_events turns incoming events
 * into the state that the waiting methods look at, so that state too is touched on the one thread.
 * If the constructor fails, error_ is set and no thread starts; call() then does nothing.
 */
#include "support/xclient.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <future>

#include "platform/gui/keyboardholder.h"
#include "support/waits.h"

namespace kvtest {

namespace {

// Windows, the keyboard and answers come from other processes: a busy
// machine may take long, a hang still fails before the test's limit.
constexpr auto kShowWait = kProcessWait;

// A window that went away meanwhile answers with an error: not fatal here.
int ignore_error(Display*, XErrorEvent*) { return 0; }

std::string title_of(Display* d, Window w) { return kv::gui::x_window_title(d, w); }

// Text for a test's failure message, such as 0x1a00007 "Open" (dialog). None and PointerRoot are
// special answers of XGetInputFocus and not windows, so they are sorted out before any request is
// made with the number.
std::string describe(Display* d, Window w) {
    if (w == None) return "no window";
    if (w == PointerRoot) return "the window under the pointer";
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx", w);
    // A dialog stands over another window of its program.
    Window over = None;
    const bool dialog = XGetTransientForHint(d, w, &over) && over != None;
    return std::string(id) + " \"" + title_of(d, w) + "\"" + (dialog ? " (dialog)" : "");
}

// The shown window of that title, searched from the top (a window manager
// frames a program's window in one of its own); None when there is none.
Window shown_window(Display* d, Window w, const std::string& title) {
    XWindowAttributes a;
    // A window that is not viewable has no viewable descendants, so its whole branch is skipped.
    // One destroyed meanwhile ends here too, as the request fails.
    if (!XGetWindowAttributes(d, w, &a) || a.map_state != IsViewable) return None;
    if (title_of(d, w) == title) return w;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &children, &n)) return None;
    Window found = None;
    // XQueryTree lists children from the bottom of the stack up, so counting down looks at the
    // topmost first: n = 3 visits 2, 1, 0, and n = 0 visits none.
    for (unsigned i = n; i-- > 0 && found == None;) found = shown_window(d, children[i], title);
    if (children) XFree(children);
    return found;
}

} // namespace

// What the client holds on the X side, owned through x_: made once the display is open, freed by
// the destructor after the thread has ended.
struct XClient::State {
    Display* d = nullptr;
    Window w = 0;
    // The atom _NET_ACTIVE_WINDOW, looked up once, since read_events compares messages with it.
    Atom active = None;
    // Set by take_keyboard; while it is false, read_events records neither losses nor requests.
    bool taken = false;
};

XClient::XClient(const std::string& display, const std::string& title) : title_(title) {
    // Holds for the whole process, not one connection. Xlib's default handler would end the
    // program on the first error, and other programs' windows can vanish between two requests.
    XSetErrorHandler(ignore_error);
    Display* d = XOpenDisplay(display.c_str());
    if (!d) {
        error_ = "no display " + display;
        return;
    }
    x_ = new State;
    x_->d = d;
    x_->active = XInternAtom(d, "_NET_ACTIVE_WINDOW", False);
    const Window root = DefaultRootWindow(d);
    x_->w = XCreateSimpleWindow(d, root, 1100, 800, 400, 300, 0, 0, WhitePixel(d, DefaultScreen(d)));
    XStoreName(d, x_->w, title.c_str());
    // XStoreName sets the older WM_NAME; this one carries the same bytes marked as UTF-8, so a
    // title beyond Latin-1 can be read correctly.
    XChangeProperty(d, x_->w, XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title.data()), static_cast<int>(title.size()));
    XWMHints hints{};
    // Tells the window manager that this window takes the keyboard when it is simply given the
    // focus.
    hints.flags = InputHint;
    hints.input = True;
    XSetWMHints(d, x_->w, &hints);
    // Where the user put it, out of the program's way: a window manager keeps it there.
    XSizeHints place{};
    place.flags = USPosition;
    place.x = 1100;
    place.y = 800;
    XSetWMNormalHints(d, x_->w, &place);
    // Selected before the window is mapped, or the MapNotify awaited below could be missed. The
    // focus changes are what read_events makes losses of.
    XSelectInput(d, x_->w, FocusChangeMask | StructureNotifyMask);
    // Requests to the window manager are sent to the root window (with
    // either of these masks, as programs differ).
    XSelectInput(d, root, StructureNotifyMask | SubstructureNotifyMask);
    // A window manager that has only just started may drop the request:
    // it is made again now and then.
    const auto until = std::chrono::steady_clock::now() + kShowWait;
    bool mapped = false;
    // next starts at the present, so the first pass asks at once; later requests follow in steps
    // of 500 ms.
    for (auto next = std::chrono::steady_clock::now(); !mapped && std::chrono::steady_clock::now() < until;) {
        if (std::chrono::steady_clock::now() >= next) {
            XMapRaised(d, x_->w);
            XFlush(d);
            next += std::chrono::milliseconds(500);
        }
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type == MapNotify && e.xmap.window == x_->w) mapped = true;
        }
        if (!mapped) {
            // Reached with the event queue empty. The 20 ms limit brings the loop back to look at
            // the clock even when nothing arrives.
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            poll(&p, 1, 20);
        }
    }
    // x_ stays set, so the destructor still closes the connection.
    if (!mapped) {
        error_ = "the window of " + title + " was not shown";
        return;
    }
    // Comes last: from here on the connection belongs to run(), and the constructor must not touch
    // it again.
    thread_ = std::thread([this] { run(); });
}

// The thread is joined before the window and the connection go, because run() uses them until it
// returns. A call still queued when run() sees stop_ is not run, so no other thread may be inside
// a method by then.
XClient::~XClient() {
    if (thread_.joinable()) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        thread_.join();
    }
    if (x_) {
        if (x_->w) XDestroyWindow(x_->d, x_->w);
        XCloseDisplay(x_->d);
        delete x_;
    }
}

// Runs f on the window's thread and returns once it is done. The wait keeps the task, and what f
// captured by reference, alive while f runs. f must not itself use a method that goes through
// call(): the thread would wait for itself. Without a thread f is not run, and the caller's preset
// result stands. An exception from f stays in the future, since wait() does not rethrow it.
void XClient::call(std::function<void()> f) {
    if (!thread_.joinable()) return;
    std::packaged_task<void()> task(std::move(f));
    std::future<void> done = task.get_future();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        calls_.push_back([&task] { task(); });
    }
    done.wait();
}

// Each turn runs the queued calls in order, reads the events, then sleeps until the connection has
// data. Events are read before the sleep because those already in Xlib's queue would not wake
// poll.
void XClient::run() {
    const int fd = ConnectionNumber(x_->d);
    for (;;) {
        std::deque<std::function<void()>> calls;
        {
            std::unique_lock<std::mutex> lock(mutex_);
            if (stop_) return;
            // Taken out in one go, so the mutex is free while the calls run.
            calls.swap(calls_);
        }
        for (auto& c : calls) c();
        read_events();
        pollfd p{fd, POLLIN, 0};
        // poll watches the connection and not calls_ or stop_, so 5 ms is about the longest either
        // waits for an idle thread.
        poll(&p, 1, 5);
    }
}

namespace {

// The text types a drag offers: the MIME names first, as drag sources do.
std::vector<Atom> drag_types(Display* d) {
    // drop_text puts these three straight into XdndEnter, which has room for three; a longer list
    // would have to be announced through a property.
    return {XInternAtom(d, "text/plain;charset=utf-8", False), XInternAtom(d, "UTF8_STRING", False),
            XInternAtom(d, "text/plain", False)};
}

// Answers a request for the selection: its targets, or its text as UTF-8 or Latin-1 string.
void answer_selection(Display* d, const XSelectionRequestEvent& r, const std::string& text) {
    const Atom utf8 = XInternAtom(d, "UTF8_STRING", False), targets = XInternAtom(d, "TARGETS", False);
    const std::vector<Atom> types = drag_types(d);
    const bool mime = std::find(types.begin(), types.end(), r.target) != types.end();
    XSelectionEvent n{};
    n.type = SelectionNotify;
    n.display = d;
    n.requestor = r.requestor;
    n.selection = r.selection;
    n.target = r.target;
    n.time = r.time;
    // Requestors of the old convention name no property; the target's name then serves as one.
    n.property = r.property == None ? r.target : r.property;
    if (r.target == targets) {
        // Format 32 means an array of long to Xlib, whatever the machine's word size, and Atom has
        // that width, so the array can be passed as it is.
        const Atom offered[] = {targets, utf8, XA_STRING};
        XChangeProperty(d, r.requestor, n.property, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(offered), 3);
    } else if (r.target == utf8 || r.target == XA_STRING || mime) {
        XChangeProperty(d, r.requestor, n.property, r.target, 8, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    } else {
        // A property of None is the refusal. The answer is still sent, so the requestor does not
        // wait in vain.
        n.property = None;
    }
    XSendEvent(d, r.requestor, False, NoEventMask, reinterpret_cast<XEvent*>(&n));
    XFlush(d);
}

} // namespace

// Handles what is queued and returns without blocking. Runs on the window's thread: from run() at
// each turn, and inside calls that need the state up to date.
void XClient::read_events() {
    Display* d = x_->d;
    while (XPending(d)) {
        XEvent e;
        XNextEvent(d, &e);
        // This window can own three selections, each with its own text. What is neither PRIMARY
        // nor CLIPBOARD is taken for the drag's.
        if (e.type == SelectionRequest)
            answer_selection(d, e.xselectionrequest,
                             e.xselectionrequest.selection == XA_PRIMARY                      ? selection_
                             : e.xselectionrequest.selection == XInternAtom(d, "CLIPBOARD", False) ? clipboard_
                                                                                               : dragged_);
        // A drop target's answers: bit 0 of the second value says yes.
        if (e.type == ClientMessage && e.xclient.window == x_->w) {
            // 1 is yes and 2 is no, which leaves 0 for no answer yet: a value of 3 has bit 0 set
            // and gives 1, a value of 2 gives 2.
            const int answer = (e.xclient.data.l[1] & 1) ? 1 : 2;
            if (e.xclient.message_type == XInternAtom(d, "XdndStatus", False)) drop_status_ = answer;
            if (e.xclient.message_type == XInternAtom(d, "XdndFinished", False)) drop_finished_ = answer;
        }
        // A program's answer to a ping goes to the root window.
        if (e.type == ClientMessage && e.xclient.window == DefaultRootWindow(d) &&
            e.xclient.message_type == XInternAtom(d, "WM_PROTOCOLS", False) &&
            static_cast<Atom>(e.xclient.data.l[0]) == XInternAtom(d, "_NET_WM_PING", False))
            answered_ = std::max(answered_, static_cast<long>(e.xclient.data.l[1]));
        // The answers above count at any time; the losses and requests below count after
        // take_keyboard.
        if (!x_->taken) continue;
        // A keyboard grab takes the keys too; its end and a move inside the window do not.
        if (e.type == FocusOut && e.xfocus.window == x_->w && e.xfocus.mode != NotifyUngrab &&
            e.xfocus.detail != NotifyInferior && e.xfocus.detail != NotifyPointer) {
            // The event does not say where the focus went, so the server is asked; the entry names
            // the holder at that moment. A grab leaves the focus itself in place, so an entry with
            // "(grab)" may name this very window.
            Window to = None;
            int revert = 0;
            XGetInputFocus(d, &to, &revert);
            losses_.push_back(describe(d, to) + (e.xfocus.mode == NotifyGrab ? " (grab)" : ""));
        }
        if (e.type == ClientMessage && e.xclient.message_type == x_->active && e.xclient.window != x_->w)
            requests_.push_back(describe(d, e.xclient.window) + " source " + std::to_string(e.xclient.data.l[0]));
    }
}

// Takes the keyboard and starts a fresh record of losses and requests. The result is what the
// server reports afterwards, since a refused XSetInputFocus only raises an error that is ignored
// here.
bool XClient::take_keyboard() {
    bool held = false;
    call([&] {
        Display* d = x_->d;
        // What came before the take is no loss.
        XSync(d, False);
        x_->taken = false;
        read_events();
        XRaiseWindow(d, x_->w);
        XSetInputFocus(d, x_->w, RevertToParent, CurrentTime);
        XSync(d, False);
        Window focus = None;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        held = focus == x_->w;
        // Events caused by the take itself are read while taken is still false, and the lists are
        // emptied before recording starts.
        read_events();
        losses_.clear();
        requests_.clear();
        // Recording starts even when the window did not get the keyboard; the caller learns that
        // from the result.
        x_->taken = true;
    });
    return held;
}

// XSync brings in what the server has sent up to now, so a loss that has already happened is in
// the list. The list is copied, not emptied: it grows until the next take_keyboard.
std::vector<std::string> XClient::losses() {
    std::vector<std::string> out;
    call([&] {
        XSync(x_->d, False);
        read_events();
        out = losses_;
    });
    return out;
}

std::vector<std::string> XClient::requests() {
    std::vector<std::string> out;
    call([&] {
        XSync(x_->d, False);
        read_events();
        out = requests_;
    });
    return out;
}

bool XClient::holds_keyboard() {
    bool held = false;
    call([&] {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(x_->d, &focus, &revert);
        held = focus == x_->w;
    });
    return held;
}

// Waits until the keyboard is in a window with one of the titles or somewhere inside it. A field
// in a dialog counts for the dialog, because the walk goes up through the parents.
bool XClient::wait_for_keyboard(const std::vector<std::string>& titles) {
    const auto until = std::chrono::steady_clock::now() + kShowWait;
    for (;;) {
        bool there = false;
        call([&] {
            Display* d = x_->d;
            Window w = None;
            int revert = 0;
            XGetInputFocus(d, &w, &revert);
            // Up from the window that has it to the one with a title.
            while (w != None && w != PointerRoot && !there) {
                const std::string title = title_of(d, w);
                there = std::find(titles.begin(), titles.end(), title) != titles.end();
                Window root = 0, parent = None, *children = nullptr;
                unsigned n = 0;
                // The window went away during the walk; the next round starts from the new focus.
                if (!XQueryTree(d, w, &root, &parent, &children, &n)) break;
                if (children) XFree(children);
                // Stops below the root window, so a title on the root is not matched from a window
                // inside it.
                w = parent == root ? None : parent;
            }
        });
        if (there) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        // Sleeps outside call(), which leaves the thread free to answer events between the looks.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// With shown false it waits for the window to go; a title that is not on screen at all passes at
// once.
bool XClient::wait_for_window(const std::string& title, bool shown) {
    const auto until = std::chrono::steady_clock::now() + kShowWait;
    for (;;) {
        Window w = None;
        call([&] { w = shown_window(x_->d, DefaultRootWindow(x_->d), title); });
        if ((w != None) == shown) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// Returns once the window manager has worked through what it was sent before. True at once when
// none runs, false when no answer comes within the bound.
bool XClient::wait_for_window_manager() {
    Window probe = None;
    Atom extents = None;
    call([&] {
        Display* d = x_->d;
        const Window root = DefaultRootWindow(d);
        Atom type = None;
        int format = 0;
        unsigned long n = 0, left = 0;
        unsigned char* data = nullptr;
        const bool managed = XGetWindowProperty(d, root, XInternAtom(d, "_NET_SUPPORTING_WM_CHECK", False), 0, 1, False,
                                                XA_WINDOW, &type, &format, &n, &left, &data) == Success &&
                             n == 1;
        if (data) XFree(data);
        if (!managed) return;
        // A window never shown, whose frame the manager is asked for: it
        // answers in order, after all that came to it before.
        extents = XInternAtom(d, "_NET_FRAME_EXTENTS", False);
        probe = XCreateSimpleWindow(d, root, 0, 0, 1, 1, 0, 0, 0);
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = probe;
        e.xclient.message_type = XInternAtom(d, "_NET_REQUEST_FRAME_EXTENTS", False);
        e.xclient.format = 32;
        // A message to the root with these masks reaches the client that redirects its children,
        // which is the window manager.
        XSendEvent(d, root, False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
        XFlush(d);
    });
    // Still None when no manager announced itself, so there is nothing to wait for.
    if (probe == None) return true;
    const auto until = std::chrono::steady_clock::now() + kShowWait;
    for (;;) {
        bool answered = false;
        call([&] {
            Atom type = None;
            int format = 0;
            unsigned long n = 0, left = 0;
            unsigned char* data = nullptr;
            // The property's mere presence is the answer; its values are not looked at.
            answered = XGetWindowProperty(x_->d, probe, extents, 0, 4, False, AnyPropertyType, &type, &format, &n, &left,
                                          &data) == Success &&
                       type != None;
            if (data) XFree(data);
        });
        if (answered || std::chrono::steady_clock::now() >= until) {
            call([&] {
                XDestroyWindow(x_->d, probe);
                XFlush(x_->d);
            });
            return answered;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

// Pings the program's window and waits for the echo, which a program sends when its event loop
// gets to the message. False at once when no window of that title is shown.
bool XClient::wait_for_program(const std::string& title) {
    long ping = 0;
    call([&] {
        Display* d = x_->d;
        const Window w = shown_window(d, DefaultRootWindow(d), title);
        if (w == None) return;
        // Numbers rise with each ping and read_events keeps the highest one answered, so a late
        // echo of ping 2 does not pass for ping 3.
        ping = ++pings_;
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = w;
        e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "_NET_WM_PING", False));
        e.xclient.data.l[1] = ping;   // given back as it is
        e.xclient.data.l[2] = static_cast<long>(w);
        XSendEvent(d, w, False, NoEventMask, &e);
        XFlush(d);
    });
    if (ping == 0) return false;
    const auto until = std::chrono::steady_clock::now() + kShowWait;
    for (;;) {
        bool answered = false;
        call([&] {
            read_events();
            answered = answered_ >= ping;
        });
        if (answered) return true;
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

bool XClient::wait_for_keyboard_gone() {
    const auto until = std::chrono::steady_clock::now() + kShowWait;
    while (holds_keyboard()) {
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// Clicks the middle of the window: one of 400 x 300 at (100, 50) is clicked at (300, 200). The
// click goes to whatever lies on top there, and true means that it was sent, not that the window
// got it.
bool XClient::click_window(const std::string& title) {
    bool clicked = false;
    call([&] {
        Display* d = x_->d;
        const Window w = shown_window(d, DefaultRootWindow(d), title);
        XWindowAttributes a;
        if (w == None || !XGetWindowAttributes(d, w, &a)) return;
        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates(d, w, DefaultRootWindow(d), a.width / 2, a.height / 2, &x, &y, &child);
        // XTest input passes through the server like a real device's, so window managers and grabs
        // see it, unlike events from XSendEvent. Screen -1 is the one the pointer is on.
        XTestFakeMotionEvent(d, -1, x, y, CurrentTime);
        XTestFakeButtonEvent(d, 1, True, CurrentTime);
        XTestFakeButtonEvent(d, 1, False, CurrentTime);
        XSync(d, False);
        clicked = true;
    });
    return clicked;
}

// The key is a keysym name such as "Return", and goes to whichever window has the keyboard. No
// modifier is pressed, so "A" types the same as "a".
void XClient::press_key(const std::string& key) {
    call([&] {
        Display* d = x_->d;
        const KeyCode code = XKeysymToKeycode(d, XStringToKeysym(key.c_str()));
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        XSync(d, False);
    });
}

// The text is handed out later, by read_events, each time a program asks; it can be pasted only
// while this client lives. XSync makes the ownership take effect before the method returns.
void XClient::own_selection(const std::string& text) {
    call([&] {
        selection_ = text;
        XSetSelectionOwner(x_->d, XA_PRIMARY, x_->w, CurrentTime);
        XSync(x_->d, False);
    });
}

namespace {

// The window that takes drops at a point of the screen: the innermost
// window under the point that says it speaks XDND (a window manager's
// frame does not); None when there is none.
Window drop_target(Display* d, int x, int y) {
    const Window root = DefaultRootWindow(d);
    const Atom aware = XInternAtom(d, "XdndAware", False);
    Window w = root, found = None;
    for (;;) {
        Window child = None;
        int cx = 0, cy = 0;
        // Each step finds the child of w under the point; no child means that w is the innermost.
        if (!XTranslateCoordinates(d, root, w, x, y, &cx, &cy, &child) || child == None) break;
        w = child;
        Atom type = None;
        int format = 0;
        unsigned long n = 0, after = 0;
        unsigned char* data = nullptr;
        if (XGetWindowProperty(d, w, aware, 0, 1, False, AnyPropertyType, &type, &format, &n, &after, &data) == Success &&
            type != None)
            found = w;
        if (data) XFree(data);
        // The walk goes from the outside in and ends at the first window with the property, so an
        // aware window inside another aware one is not reached.
        if (found != None) break;
    }
    return found;
}

// The callers put this client's window in l[0]; the target sends its answers there, where
// read_events picks them up.
void send_xdnd(Display* d, Window to, const char* kind, const long (&l)[5]) {
    XClientMessageEvent m{};
    m.type = ClientMessage;
    m.display = d;
    m.window = to;
    m.message_type = XInternAtom(d, kind, False);
    m.format = 32;
    for (int i = 0; i < 5; ++i) m.data.l[i] = l[i];
    XSendEvent(d, to, False, NoEventMask, reinterpret_cast<XEvent*>(&m));
    XFlush(d);
}

} // namespace

// Plays the source's side of a drag without moving the pointer: enter and position, wait for the
// status, then drop and wait for the finish. Meanwhile the target asks for the text, which the
// window's thread serves from dragged_, so the waits must not block that thread.
bool XClient::drop_text(const std::string& text, int x, int y) {
    Window target = None;
    call([&] {
        Display* d = x_->d;
        dragged_ = text;
        // Cleared before the first message, or the answers to an earlier drop would count for this
        // one.
        drop_status_ = drop_finished_ = 0;
        XSetSelectionOwner(d, XInternAtom(d, "XdndSelection", False), x_->w, CurrentTime);
        target = drop_target(d, x, y);
        if (target == None) return;
        const std::vector<Atom> types = drag_types(d);
        const long w = static_cast<long>(x_->w);
        // The top byte is the protocol version, 5; the low bit stays 0, which says that the three
        // types here are the whole list.
        send_xdnd(d, target, "XdndEnter", {w, 5L << 24, static_cast<long>(types[0]), static_cast<long>(types[1]),
                                           static_cast<long>(types[2])});
        // The point is packed into one value, x in the high 16 bits: (300, 200) becomes
        // 0x012C00C8.
        send_xdnd(d, target, "XdndPosition",
                  {w, 0, (static_cast<long>(x) << 16) | (y & 0xFFFF), CurrentTime,
                   static_cast<long>(XInternAtom(d, "XdndActionCopy", False))});
    });
    if (target == None) return false;
    // The answers come to the window's thread; each is waited for within the bound.
    const auto wait_for = [&](const int& answer) {
        const auto until = std::chrono::steady_clock::now() + kShowWait;
        for (;;) {
            int now = 0;
            // Read on the window's thread, where read_events writes it.
            call([&] { now = answer; });
            if (now || std::chrono::steady_clock::now() >= until) return now;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };
    const long w = static_cast<long>(x_->w);
    // Covers a refusal (2) and no answer in time (0). The leave message lets the target forget the
    // drag.
    if (wait_for(drop_status_) != 1) {
        call([&] { send_xdnd(x_->d, target, "XdndLeave", {w, 0, 0, 0, 0}); });
        return false;
    }
    call([&] { send_xdnd(x_->d, target, "XdndDrop", {w, 0, CurrentTime, 0, 0}); });
    return wait_for(drop_finished_) == 1;
}

// Position on the root window; x and y keep their values when no thread runs.
void XClient::pointer(int& x, int& y) {
    call([&] {
        Window root = None, child = None;
        int wx = 0, wy = 0;
        unsigned mask = 0;
        XQueryPointer(x_->d, DefaultRootWindow(x_->d), &root, &child, &x, &y, &wx, &wy, &mask);
    });
}

void XClient::own_clipboard(const std::string& text) {
    call([&] {
        clipboard_ = text;
        XSetSelectionOwner(x_->d, XInternAtom(x_->d, "CLIPBOARD", False), x_->w, CurrentTime);
        XSync(x_->d, False);
    });
}

// Moves the window so that the point lies 50 pixels in from its top left corner, and waits until
// it is really there: for (300, 200) it goes to (250, 150). The wait is one single call, so
// selection requests and other events stay unhandled until it ends.
bool XClient::cover(int x, int y) {
    bool shown = false;
    call([&] {
        Display* d = x_->d;
        const Window root = DefaultRootWindow(d);
        XSizeHints place{};
        place.flags = USPosition;
        place.x = x - 50;
        place.y = y - 50;
        XSetWMNormalHints(d, x_->w, &place);
        const auto until = std::chrono::steady_clock::now() + kShowWait;
        for (auto next = std::chrono::steady_clock::now(); !shown && std::chrono::steady_clock::now() < until;) {
            if (std::chrono::steady_clock::now() >= next) {
                // A window manager may take its time with the request: it is made again now and then.
                XMoveWindow(d, x_->w, x - 50, y - 50);
                XRaiseWindow(d, x_->w);
                next += std::chrono::milliseconds(500);
            }
            XSync(d, False);
            // Walks down through the windows under the point. A window manager's frame may lie
            // between the root and this window, so looking at the root's child alone would not do.
            for (Window w = root;;) {
                Window child = 0;
                int cx = 0, cy = 0;
                if (!XTranslateCoordinates(d, root, w, x, y, &cx, &cy, &child) || child == 0) break;
                if (child == x_->w) shown = true;
                w = child;
            }
            if (!shown) {
                pollfd p{ConnectionNumber(d), POLLIN, 0};
                poll(&p, 1, 20);
            }
        }
    });
    return shown;
}

// With no source window the move is unconditional, and the position counts from the root's corner.
// XSync lets the pointer be there on return.
void XClient::move_pointer(int x, int y) {
    call([&] {
        XWarpPointer(x_->d, None, DefaultRootWindow(x_->d), 0, 0, 0, 0, x, y);
        XSync(x_->d, False);
    });
}

} // namespace kvtest
