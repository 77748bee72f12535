#include "platform/script/realinput.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWindow>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <vector>

#include "platform/gui/keyboardholder.h"

#if defined(KV_HAVE_XTEST)
// The X headers come last: their macros (None, Bool, KeyPress...) would
// change the meaning of names in the headers above.
#include <X11/Xlib.h>
#include <X11/XKBlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#endif

namespace kv::realinput {

#if defined(KV_HAVE_XTEST)

namespace {

// Core and XInput 2 event codes the application's connection receives.
constexpr std::uint8_t kCoreKeyRelease = 3;
constexpr std::uint8_t kCoreButtonRelease = 5;
constexpr std::uint8_t kClientMessage = 33;
constexpr std::uint8_t kGenericEvent = 35;
constexpr std::uint16_t kXiKeyRelease = 3;
constexpr std::uint16_t kXiButtonRelease = 5;

// A release as the application's own connection sees it, counted so that a
// step can wait until the input it gave has arrived.
class ReleaseCounter : public QAbstractNativeEventFilter {
public:
    ReleaseCounter(int xi_opcode, std::uint32_t delete_atom, std::uint32_t mark_atom)
        : xi_opcode_(xi_opcode), delete_atom_(delete_atom), mark_atom_(mark_atom) {}
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t" || !message) return false;
        const auto* bytes = static_cast<const std::uint8_t*>(message);
        const std::uint8_t code = bytes[0] & 0x7f;
        if (code == kCoreKeyRelease || code == kCoreButtonRelease) {
            ++seen;
        } else if (code == kGenericEvent && bytes[1] == xi_opcode_) {
            std::uint16_t evtype = 0, device = 0, source = 0;
            std::memcpy(&evtype, bytes + 8, sizeof evtype);
            // The same release comes once from the master device and, where
            // a slave device was selected too, once from the slave (whose
            // device is its own source): only the master's counts. Offsets
            // as libxcb hands the event over (its sequence word inserted at 32).
            std::memcpy(&device, bytes + 10, sizeof device);
            std::memcpy(&source, bytes + 56, sizeof source);
            if ((evtype == kXiKeyRelease || evtype == kXiButtonRelease) && device != source) ++seen;
        } else if (code == kClientMessage) {
            // A mark of ours, by its type, is for no one else; a close
            // request has the protocol in its first data word.
            std::uint32_t type = 0, protocol = 0;
            std::memcpy(&type, bytes + 8, sizeof type);
            std::memcpy(&protocol, bytes + 12, sizeof protocol);
            if (type == mark_atom_) return ++seen, true;
            if (protocol == delete_atom_) ++seen;
        }
        return false;
    }
    long seen = 0;

private:
    int xi_opcode_;
    std::uint32_t delete_atom_, mark_atom_;
};

struct Connection {
    Display* dpy = nullptr;
    ReleaseCounter* counter = nullptr;
    long sent = 0;
    Atom mark_atom = 0;
    // Keys put on spare key codes for characters the keymap lacks.
    std::map<KeySym, KeyCode> spare_keys;
    std::vector<KeyCode> free_codes;
};

Connection& connection() {
    static Connection c;
    static bool opened = false;
    if (opened) return c;
    opened = true;
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return c;
    const char* name = std::getenv("DISPLAY");
    Display* dpy = XOpenDisplay(name);
    if (!dpy) return c;
    int ev = 0, err = 0, major = 0, minor = 0;
    if (!XTestQueryExtension(dpy, &ev, &err, &major, &minor)) {
        XCloseDisplay(dpy);
        return c;
    }
    int xi_opcode = 0;
    XQueryExtension(dpy, "XInputExtension", &xi_opcode, &ev, &err);
    c.dpy = dpy;
    c.mark_atom = XInternAtom(dpy, "_KV_SCRIPT_MARK", False);
    c.counter = new ReleaseCounter(xi_opcode, static_cast<std::uint32_t>(XInternAtom(dpy, "WM_DELETE_WINDOW", False)),
                                   static_cast<std::uint32_t>(c.mark_atom));
    QCoreApplication::instance()->installNativeEventFilter(c.counter);
    // Key codes without any symbol can carry characters the layout lacks.
    int min_code = 0, max_code = 0, per = 0;
    XDisplayKeycodes(dpy, &min_code, &max_code);
    KeySym* map = XGetKeyboardMapping(dpy, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per);
    for (int code = max_code; map && code >= min_code; --code) {
        bool empty = true;
        for (int i = 0; i < per; ++i)
            if (map[(code - min_code) * per + i] != NoSymbol) empty = false;
        if (empty) c.free_codes.push_back(static_cast<KeyCode>(code));
    }
    if (map) XFree(map);
    return c;
}

Display* display() { return connection().dpy; }

void flush() {
    if (Display* d = display()) XSync(d, False);
}

void key_event(KeyCode code, bool down) {
    XTestFakeKeyEvent(display(), code, down ? True : False, CurrentTime);
    if (!down) ++connection().sent;
}

// The key code and shift level of a symbol in the current keymap; 0 when absent.
KeyCode code_of(KeySym sym, bool& shifted) {
    Display* d = display();
    int min_code = 0, max_code = 0, per = 0;
    XDisplayKeycodes(d, &min_code, &max_code);
    KeySym* map = XGetKeyboardMapping(d, static_cast<KeyCode>(min_code), max_code - min_code + 1, &per);
    KeyCode found = 0;
    for (int level = 0; level < 2 && level < per && !found; ++level)
        for (int code = min_code; code <= max_code && !found; ++code)
            if (map[(code - min_code) * per + level] == sym) {
                found = static_cast<KeyCode>(code);
                shifted = level == 1;
            }
    if (map) XFree(map);
    return found;
}

// A spare key code that now types the symbol (at both levels).
KeyCode spare_code_for(KeySym sym) {
    Connection& c = connection();
    if (auto it = c.spare_keys.find(sym); it != c.spare_keys.end()) return it->second;
    if (c.free_codes.empty()) return 0;
    const KeyCode code = c.free_codes.back();
    c.free_codes.pop_back();
    KeySym both[2] = {sym, sym};
    XChangeKeyboardMapping(c.dpy, code, 2, both, 1);
    XSync(c.dpy, False);
    c.spare_keys[sym] = code;
    return code;
}

KeySym modifier_sym(Qt::KeyboardModifier m) {
    switch (m) {
    case Qt::ShiftModifier: return XK_Shift_L;
    case Qt::ControlModifier: return XK_Control_L;
    case Qt::AltModifier: return XK_Alt_L;
    default: return NoSymbol;
    }
}

KeySym named_sym(int qt_key) {
    static const std::map<int, KeySym> named = {
        {Qt::Key_Tab, XK_Tab},         {Qt::Key_Backtab, XK_Tab},      {Qt::Key_Return, XK_Return},
        {Qt::Key_Enter, XK_KP_Enter},  {Qt::Key_Escape, XK_Escape},    {Qt::Key_Backspace, XK_BackSpace},
        {Qt::Key_Delete, XK_Delete},   {Qt::Key_Insert, XK_Insert},    {Qt::Key_Home, XK_Home},
        {Qt::Key_End, XK_End},         {Qt::Key_PageUp, XK_Page_Up},   {Qt::Key_PageDown, XK_Page_Down},
        {Qt::Key_Left, XK_Left},       {Qt::Key_Right, XK_Right},      {Qt::Key_Up, XK_Up},
        {Qt::Key_Down, XK_Down},       {Qt::Key_Space, XK_space},      {Qt::Key_Comma, XK_comma},
        {Qt::Key_Shift, XK_Shift_L},   {Qt::Key_Control, XK_Control_L}, {Qt::Key_Alt, XK_Alt_L},
        {Qt::Key_Menu, XK_Menu}};
    if (auto it = named.find(qt_key); it != named.end()) return it->second;
    if (qt_key >= Qt::Key_F1 && qt_key <= Qt::Key_F12) return XK_F1 + (qt_key - Qt::Key_F1);
    return NoSymbol;
}

// The symbol a character types: Latin-1 symbols are the code itself, the
// rest of Unicode lies at 0x1000000 onwards.
KeySym char_sym(QChar ch) {
    const char16_t u = ch.unicode();
    if (u == '\n' || u == '\r') return XK_Return;
    if (u == '\t') return XK_Tab;
    if (u == '\b') return XK_BackSpace;
    if ((u >= 0x20 && u < 0x7f) || (u >= 0xa0 && u <= 0xff)) return u;
    return 0x1000000 | u;
}

// The symbol of a Qt key: a named key's, else its character's in lower case.
KeySym key_sym(int qt_key) {
    const KeySym sym = named_sym(qt_key);
    if (sym == NoSymbol && qt_key > 0 && qt_key < 0x10000) return char_sym(QChar(qt_key).toLower());
    return sym;
}

// Presses the modifiers, the key and releases them in reverse order.
bool press_sym(KeySym sym, Qt::KeyboardModifiers mods, bool add_shift_as_needed) {
    if (!display() || sym == NoSymbol) return false;
    bool shifted = false;
    KeyCode code = code_of(sym, shifted);
    if (!code) {
        code = spare_code_for(sym);
        shifted = false;
    }
    if (!code) return false;
    if (add_shift_as_needed && shifted) mods |= Qt::ShiftModifier;
    std::vector<KeyCode> held;
    for (Qt::KeyboardModifier m : {Qt::ControlModifier, Qt::AltModifier, Qt::ShiftModifier}) {
        if (!(mods & m)) continue;
        bool dummy = false;
        if (KeyCode mc = code_of(modifier_sym(m), dummy)) {
            key_event(mc, true);
            held.push_back(mc);
        }
    }
    key_event(code, true);
    key_event(code, false);
    for (auto it = held.rbegin(); it != held.rend(); ++it) key_event(*it, false);
    flush();
    return true;
}

unsigned x_button(Qt::MouseButton b) {
    switch (b) {
    case Qt::MiddleButton: return 2;
    case Qt::RightButton: return 3;
    default: return 1;
    }
}

// The windows from the root down to the innermost mapped one at a point.
std::vector<Window> windows_at(QPoint global) {
    std::vector<Window> path;
    Display* d = display();
    if (!d) return path;
    const Window root = DefaultRootWindow(d);
    for (Window w = root;;) {
        Window child = 0;
        int x = 0, y = 0;
        if (!XTranslateCoordinates(d, root, w, global.x(), global.y(), &x, &y, &child) || child == 0) return path;
        path.push_back(child);
        w = child;
    }
}

// Whether a press at a point of the screen goes to the application, so
// that its release comes to it as well: a window of ours lies under the
// point, or a popup of ours holds the pointer. A press beside our windows
// (on another program's window, the desktop) is never seen here.
bool reaches_us(QPoint global) {
    std::set<Window> ours;
    for (QWindow* w : QGuiApplication::allWindows()) {
        if (!w->handle()) continue;
        if (w->type() == Qt::Popup && w->isVisible()) return true;
        ours.insert(static_cast<Window>(w->winId()));
    }
    for (Window w : windows_at(global))
        if (ours.count(w)) return true;
    return false;
}

// counted: the release comes to us, and a step waits for it.
void button_event(unsigned button, bool down, bool counted = true) {
    XTestFakeButtonEvent(display(), button, down ? True : False, CurrentTime);
    if (!down && counted) ++connection().sent;
}

} // namespace

bool available() { return display() != nullptr; }

bool key(int qt_key, Qt::KeyboardModifiers mods) {
    if (!display()) return false;
    // Shift+Tab is the Backtab key of Qt; the keyboard gives Tab with Shift.
    if (qt_key == Qt::Key_Backtab) mods |= Qt::ShiftModifier;
    return press_sym(key_sym(qt_key), mods, false);
}

bool key_stroke(int qt_key, bool down) {
    if (!display()) return false;
    const KeySym sym = key_sym(qt_key);
    bool shifted = false;
    const KeyCode code = sym == NoSymbol ? 0 : code_of(sym, shifted);
    if (!code) return false;
    key_event(code, down);
    flush();
    return true;
}

bool type(QChar ch) { return press_sym(char_sym(ch), Qt::NoModifier, true); }

void move(QPoint global) {
    if (!display()) return;
    XTestFakeMotionEvent(display(), -1, global.x(), global.y(), CurrentTime);
    flush();
}

void click(QPoint global, Qt::MouseButton button, int count) {
    if (!display()) return;
    move(global);
    for (int i = 0; i < count; ++i) {
        // Each time: the first click may close a popup or open a window.
        const bool ours = reaches_us(global);
        button_event(x_button(button), true);
        button_event(x_button(button), false, ours);
    }
    flush();
}

void drag(QPoint from, QPoint to, Qt::MouseButton button) {
    if (!display()) return;
    move(from);
    // The release goes where the press went.
    const bool ours = reaches_us(from);
    button_event(x_button(button), true);
    flush();
    // In steps, so that the application sees a movement, not a jump.
    constexpr int steps = 8;
    for (int i = 1; i <= steps; ++i)
        move(from + (to - from) * i / steps);
    button_event(x_button(button), false, ours);
    flush();
}

void wheel(QPoint global, int notches, bool with_shift) {
    if (!display() || notches == 0) return;
    move(global);
    bool dummy = false;
    const KeyCode shift = with_shift ? code_of(XK_Shift_L, dummy) : 0;
    if (shift) key_event(shift, true);
    // Buttons 4 and 5 are the wheel's notches up and down.
    const unsigned button = notches > 0 ? 4 : 5;
    const bool ours = reaches_us(global);
    for (int i = 0; i < std::abs(notches); ++i) {
        button_event(button, true);
        button_event(button, false, ours);
    }
    if (shift) key_event(shift, false);
    flush();
}

namespace {

// A client message to a window of ours, counted until it arrives.
bool send_counted(unsigned long window, Atom type, long first, long second) {
    Display* d = display();
    if (!d || !window) return false;
    XEvent ev{};
    ev.xclient.type = ClientMessage;
    ev.xclient.window = window;
    ev.xclient.message_type = type;
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = first;
    ev.xclient.data.l[1] = second;
    XSendEvent(d, window, False, NoEventMask, &ev);
    ++connection().sent;
    flush();
    return true;
}

} // namespace

unsigned long window_at(QPoint global) {
    const std::vector<Window> path = windows_at(global);
    return path.empty() ? 0 : path.back();
}

bool shows(unsigned long window, QPoint global) {
    const std::vector<Window> path = windows_at(global);
    return std::find(path.begin(), path.end(), static_cast<Window>(window)) != path.end();
}

std::string title_of(unsigned long window) { return display() ? gui::x_window_title(display(), window) : std::string(); }

bool close_request(unsigned long window) {
    Display* d = display();
    return d && send_counted(window, XInternAtom(d, "WM_PROTOCOLS", False),
                             static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False)), CurrentTime);
}

bool mark(unsigned long window) { return display() && send_counted(window, connection().mark_atom, 0, 0); }

QPoint to_screen(unsigned long window, QPoint at) {
    Display* d = display();
    if (!d || !window) return at;
    int x = 0, y = 0;
    Window child = 0;
    if (!XTranslateCoordinates(d, window, DefaultRootWindow(d), at.x(), at.y(), &x, &y, &child)) return at;
    return QPoint(x, y);
}

long releases_pending() {
    Connection& c = connection();
    return c.counter ? c.sent - c.counter->seen : 0;
}

#else

bool available() { return false; }
bool key(int, Qt::KeyboardModifiers) { return false; }
bool key_stroke(int, bool) { return false; }
bool type(QChar) { return false; }
void move(QPoint) {}
void click(QPoint, Qt::MouseButton, int) {}
void drag(QPoint, QPoint, Qt::MouseButton) {}
void wheel(QPoint, int, bool) {}
bool close_request(unsigned long) { return false; }
bool mark(unsigned long) { return false; }
QPoint to_screen(unsigned long, QPoint at) { return at; }
unsigned long window_at(QPoint) { return 0; }
bool shows(unsigned long, QPoint) { return true; }
std::string title_of(unsigned long) { return {}; }
long releases_pending() { return 0; }

#endif

} // namespace kv::realinput
