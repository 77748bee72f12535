/*
 * Turns a signal or the end of the desktop session into one orderly end of the program. A signal
 * handler passes the signal's number through a pipe to the GUI thread, and an event filter catches
 * the quit request; both then abandon pending changes and call the registered end function. The
 * session manager's request to save may ask the user instead, and can cancel the end of the
 * session. Windows are collected afresh for each pass.
 */
#include "platform/gui/programend.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSessionManager>
#include <QWidget>
#include <cstddef>
#include <iterator>
#include <memory>
#include <set>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#define KV_END_SIGNALS 1
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#endif

#include "platform/gui/eventloop.h"
#include "platform/gui/window.h"

namespace kv {

namespace {

// The open windows, each once, kept alive while they are settled: the
// top-level windows and the MDI children (a control's widget is neither).
struct OpenWindow {
    std::shared_ptr<Object> keep;
    WINDOW* window;
};
// Takes a snapshot before anything is settled, so a window that closes meanwhile cannot upset the
// caller's loop. A window that no shared_ptr owns is left out, as weak_from_this gives nothing to
// hold.
std::vector<OpenWindow> open_windows() {
    std::vector<QWidget*> frames;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        frames.push_back(top);
        for (QMdiArea* area : top->findChildren<QMdiArea*>())
            for (QMdiSubWindow* sub : area->subWindowList()) frames.push_back(sub);
    }
    std::vector<OpenWindow> out;
    std::set<const WINDOW*> seen;
    for (QWidget* w : frames) {
        WINDOW* win = WINDOW::from_widget(w);
        if (!win || !seen.insert(win).second || !win->is_open()) continue;
        if (auto keep = win->weak_from_this().lock()) out.push_back({std::move(keep), win});
    }
    return out;
}

#ifdef KV_END_SIGNALS
// Read end first, write end second; -1 means there is no pipe, and set_end then installs no
// handlers.
int g_pipe[2] = {-1, -1};
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};
// A signal ignored when the program started stays ignored (nohup, or a
// job a shell started in the background without job control).
bool g_ignored[std::size(kEndSignals)] = {};

// errno is put back because the handler may interrupt code between a failing call and its look at
// errno. The pipe does not block, so a full one drops the byte instead of hanging the program.
extern "C" void on_end_signal(int sig) {
    // Only what a signal handler may do: one write into the pipe.
    const int saved = errno;
    const unsigned char b = static_cast<unsigned char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &b, 1);
    errno = saved;
}
#endif

class OutsideEnds : public QObject {
public:
    explicit OutsideEnds(ProgramEnd end) : end_(std::move(end)) {
        auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
        if (app) {
#ifndef QT_NO_SESSIONMANAGER
            connect(app, &QGuiApplication::commitDataRequest, this, [](QSessionManager& m) {
                gui::event_guard([&] {
                    const bool may_ask = m.allowsInteraction();
                    // allowsInteraction has to come first: only after it said yes may questions
                    // appear, and release then hands the permission back before a refusal cancels
                    // the session's end.
                    const bool settled = settle_for_session_end(may_ask);
                    if (may_ask) m.release();
                    if (!settled) m.cancel();
                });
            });
#endif
            // The session manager's end of the session comes as a quit request.
            app->installEventFilter(this);
        }
#ifdef KV_END_SIGNALS
        // The dispositions are read before set_end installs a handler; afterwards an inherited
        // SIG_IGN could no longer be seen.
        for (std::size_t i = 0; i < std::size(kEndSignals); ++i) {
            struct sigaction old = {};
            g_ignored[i] = ::sigaction(kEndSignals[i], nullptr, &old) == 0 && old.sa_handler == SIG_IGN;
        }
        if (::pipe(g_pipe) == 0) {
            // Non-blocking lets read_signals drain the pipe until it is empty; close-on-exec keeps
            // the descriptors out of programs started from here.
            for (int fd : g_pipe) {
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
                ::fcntl(fd, F_SETFD, FD_CLOEXEC);
            }
            auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
            connect(notifier, &QSocketNotifier::activated, this, [this] { read_signals(); });
        }
#endif
        set_end(std::move(end_));
    }
    // Without an end function the signals take their default action again.
    void set_end(ProgramEnd end) {
        end_ = std::move(end);
        ending_ = false;
#ifdef KV_END_SIGNALS
        if (g_pipe[1] < 0) return;
        struct sigaction sa = {};
        sa.sa_handler = end_ ? on_end_signal : SIG_DFL;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (std::size_t i = 0; i < std::size(kEndSignals); ++i)
            if (!g_ignored[i]) ::sigaction(kEndSignals[i], &sa, nullptr);
#endif
    }

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override {
        if (!end_ || ev->type() != QEvent::Quit || obj != QCoreApplication::instance()) return false;
        end_now(0);
        return true;
    }

private:
#ifdef KV_END_SIGNALS
    // Several signals may wait in the pipe; they are read together and the last one counts, so
    // SIGTERM (15) gives the exit code 143.
    void read_signals() {
        unsigned char b = 0;
        int sig = 0;
        while (::read(g_pipe[0], &b, 1) == 1) sig = b;
        if (sig) end_now(128 + sig);
    }
#endif
    void end_now(int code) {
        if (ending_) return;
        // Set before any change is abandoned, so a second signal or quit request that arrives
        // meanwhile does nothing.
        ending_ = true;
        gui::event_guard([] { discard_pending_changes(); });
        if (end_) end_(code);
    }

    ProgramEnd end_;
    bool ending_ = false;
};

QPointer<OutsideEnds> g_watch;

} // namespace

void watch_outside_ends(ProgramEnd end) {
    if (g_watch) {
        g_watch->set_end(std::move(end));
        return;
    }
    if (!QCoreApplication::instance()) return;
    g_watch = new OutsideEnds(std::move(end));
    // Owned by the application object, so it goes with it.
    g_watch->setParent(QCoreApplication::instance());
}

bool settle_pending_changes() {
    // is_open is asked again, since the question of an earlier window may have closed this one.
    for (const OpenWindow& o : open_windows())
        if (o.window->is_open() && !o.window->settle_pending_change()) return false;
    return true;
}

void discard_pending_changes() {
    static bool running = false;
    // A discard that leads back here returns at once and leaves the rest to the outer pass.
    if (running) return;
    running = true;
    // One window's failure must not keep the others' changes.
    for (const OpenWindow& o : open_windows())
        if (auto* d = dynamic_cast<DiscardsPendingChange*>(o.window); d && o.window->is_open())
            gui::event_guard([&] { d->discard_pending_change(); });
    running = false;
}

bool settle_for_session_end(bool may_ask) {
    if (may_ask) return settle_pending_changes();
    discard_pending_changes();
    return true;
}

} // namespace kv
