#include "platform/gui/keyboardholder.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>
#include <QWindow>
#include <map>

#include "platform/gui/eventloop.h"

// Last: its macros would spoil the headers above.
#ifdef KV_HAVE_X11
#include <X11/Xlib.h>
#endif

namespace kv::gui {

KeyboardFocus keyboard_focus() {
    KeyboardFocus f;
#ifdef KV_HAVE_X11
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    ::Display* d = x11 ? x11->display() : nullptr;
    if (!d) return f;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(d, &focus, &revert);
    f.window = focus;
    const ::Window root = DefaultRootWindow(d);
    if (focus == None || focus == PointerRoot || focus == root) {
        f.holder = KeyboardHolder::Nobody;
        return f;
    }
    std::map<::Window, QWidget*> ours;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (const WId id = top->internalWinId()) ours[static_cast<::Window>(id)] = top;
    // The focus may lie in a window inside one of ours; a window that is
    // gone meanwhile ends the walk (Qt ignores the error).
    for (::Window w = focus; w && w != root;) {
        if (auto it = ours.find(w); it != ours.end()) {
            f.holder = KeyboardHolder::Ours;
            f.ours = it->second;
            return f;
        }
        ::Window r = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        if (!XQueryTree(d, w, &r, &parent, &children, &n)) break;
        if (children) XFree(children);
        w = parent;
    }
    // A window manager keeps the keyboard in a window of its own, outside
    // its management, when it gives it to no window.
    XWindowAttributes a;
    if (XGetWindowAttributes(d, focus, &a) && a.override_redirect) {
        f.holder = KeyboardHolder::Nobody;
        return f;
    }
    f.holder = KeyboardHolder::Other;
    f.title = x_window_title(d, focus);
#endif
    return f;
}

bool keyboard_free() { return keyboard_focus().holder == KeyboardHolder::Nobody; }

bool keyboard_elsewhere() { return keyboard_focus().holder == KeyboardHolder::Other; }

namespace {
// Marks a window shown as modal without taking the keyboard.
constexpr const char* kQuietModal = "kvQuietModal";

void show_without_activating(QWidget& w, bool on) {
    w.setAttribute(Qt::WA_ShowWithoutActivating, on);
    // Qt hands the attribute to the native window only when it makes one.
    if (QWindow* h = w.windowHandle()) h->setProperty("_q_showWithoutActivating", on);
    w.setProperty(kQuietModal, on);
}
} // namespace

bool prepare_modal(QWidget* w) {
    if (!w) return false;
    const bool quiet = keyboard_elsewhere();
    show_without_activating(*w, quiet);
    w->setWindowModality(quiet ? Qt::NonModal : Qt::ApplicationModal);
    return quiet;
}

void begin_quiet_modal(QWidget* w) { push_input_blocker(w); }

void end_quiet_modal(QWidget* w) {
    if (!w) return;
    pop_input_blocker(w);
    show_without_activating(*w, false);
}

QWidget* quiet_modal() {
    QWidget* b = top_input_blocker();
    return b && b->property(kQuietModal).toBool() ? b : nullptr;
}

QWidget* running_modal() {
    if (QWidget* modal = QApplication::activeModalWidget()) return modal;
    return quiet_modal();
}

int run_modal(QDialog& d) {
    if (!prepare_modal(&d)) return d.exec();
    QPointer<QDialog> dialog(&d);
    d.show();
    begin_quiet_modal(&d);
    run_loop([dialog] { return !dialog || !dialog->isVisible(); });
    if (!dialog) return QDialog::Rejected;
    // The program's end broke the loop off: the dialog goes unanswered.
    if (d.isVisible()) d.reject();
    end_quiet_modal(&d);
    return d.result();
}

std::string x_window_title(void* display, unsigned long w) {
#ifdef KV_HAVE_X11
    auto* d = static_cast<::Display*>(display);
    std::string title;
    Atom type = None;
    int format = 0;
    unsigned long n = 0, after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_NAME", False), 0, 1024, False,
                           XInternAtom(d, "UTF8_STRING", False), &type, &format, &n, &after, &data) == Success &&
        data && format == 8)
        title.assign(reinterpret_cast<const char*>(data), n);
    if (data) XFree(data);
    char* name = nullptr;
    if (title.empty() && XFetchName(d, w, &name) && name) title = QString::fromLatin1(name).toStdString();
    if (name) XFree(name);
    return title;
#else
    (void)display;
    (void)w;
    return {};
#endif
}

} // namespace kv::gui
