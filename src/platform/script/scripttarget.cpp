// The window the steps act on, the windows a step may choose, and the
// steps and busy checks that other libraries register.
#include "platform/script/playerparts.h"

#include <QApplication>
#include <QWidget>
#include <QWindow>
#include <cstdio>

#include "platform/gui/eventloop.h"
#include "platform/gui/keyboardholder.h"
#include "platform/gui/shellwindow.h"
#include "platform/gui/window.h"

namespace kv {

namespace script {

std::map<std::string, ScriptStep>& added_steps() {
    static std::map<std::string, ScriptStep> steps;
    return steps;
}

namespace {
std::vector<std::function<bool()>>& busy_checks() {
    static std::vector<std::function<bool()>> checks;
    return checks;
}
} // namespace

bool script_busy() {
    for (const auto& busy : busy_checks())
        if (busy()) return true;
    return false;
}

QPointer<QWidget> g_chosen_target;

std::string window_text(const QWidget* top) {
    if (!top) return "-";
    // A box over a window of ours finds that window as its own, but is not its widget.
    const WINDOW* w = WINDOW::from_widget(top);
    const std::string cls = w && w->HANDLE() == top ? w->class_name() : top->metaObject()->className();
    return cls + " \"" + top->windowTitle().toStdString() + "\"";
}

std::string keyboard_holder_text() {
    const gui::KeyboardFocus f = gui::keyboard_focus();
    switch (f.holder) {
    case gui::KeyboardHolder::Nobody: return "no window";
    case gui::KeyboardHolder::Ours: return window_text(f.ours);
    case gui::KeyboardHolder::Other: {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", f.window);
        return std::string("window ") + id + " \"" + f.title + "\" of another program";
    }
    case gui::KeyboardHolder::Unknown: break;
    }
    return "-";
}

QWidget* newest_shown(const std::string& cls) {
    QWidget* newest = nullptr;
    long long newest_order = -1;
    const QString wanted = QString::fromStdString(cls).toUpper();
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (!top->isVisible()) continue;
        WINDOW* w = WINDOW::from_widget(top);
        if (!w || w->HANDLE() != top || QString::fromLatin1(w->class_name()).toUpper() != wanted) continue;
        const long long order = top->property(kShownOrder).toLongLong();
        if (order > newest_order) {
            newest = top;
            newest_order = order;
        }
    }
    return newest;
}

} // namespace script

using namespace script;

void register_script_step(const std::string& word, ScriptStep step) { added_steps()[word] = std::move(step); }

void register_script_busy(std::function<bool()> busy) { busy_checks().push_back(std::move(busy)); }

void mark_script_target(WINDOW& w) {
    static long long order = 0;
    if (QWidget* h = w.HANDLE()) {
        h->setProperty(kScriptTargetMark, true);
        h->setProperty("kvScriptOrder", ++order);
    }
}

namespace {

WINDOW* chosen_target() {
    QWidget* top = g_chosen_target.data();
    WINDOW* w = top && top->isVisible() ? WINDOW::from_widget(top) : nullptr;
    if (w && w->HANDLE() == top) return w;
    g_chosen_target = nullptr;
    return nullptr;
}

} // namespace

WINDOW* script_target(SHELLWINDOW* shell) {
    // A modal window that is no window object of ours (a message box, a
    // file dialog) is a target the steps cannot act on: null.
    if (QWidget* modal = gui::running_modal()) {
        // A chosen window the modal dialog lets through (one it opened) is still the target.
        if (WINDOW* chosen = chosen_target(); chosen && modal->windowHandle() && chosen->HANDLE()->windowHandle() &&
                                              modal->windowHandle()->isAncestorOf(chosen->HANDLE()->windowHandle(),
                                                                                  QWindow::IncludeTransients))
            return chosen;
        WINDOW* w = WINDOW::from_widget(modal);
        return w && w->HANDLE() == modal ? w : nullptr;
    }
    if (QWidget* blocker = gui::top_input_blocker()) {
        if (WINDOW* w = WINDOW::from_widget(blocker)) return w;
    }
    if (WINDOW* chosen = chosen_target()) return chosen;
    // The newest shown marked window, unless another window of its own is in front.
    QWidget* active = QApplication::activeWindow();
    QWidget* shell_top = shell && shell->HANDLE() ? shell->HANDLE()->window() : nullptr;
    if (!active || active == shell_top || active->property(kScriptTargetMark).toBool()) {
        WINDOW* newest = nullptr;
        long long newest_order = -1;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible() || !top->property(kScriptTargetMark).toBool()) continue;
            WINDOW* w = WINDOW::from_widget(top);
            const long long order = top->property("kvScriptOrder").toLongLong();
            if (w && w->HANDLE() == top && order > newest_order) {
                newest = w;
                newest_order = order;
            }
        }
        if (newest) return newest;
    }
    if (!shell) return nullptr;
    if (auto child = shell->GETACTIVECHILD()) return child.get();
    return shell;
}

} // namespace kv
