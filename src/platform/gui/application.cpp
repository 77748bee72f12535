#include "platform/gui/application.h"

#include <QApplication>
#include <QDialog>

#include "platform/gui/window.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {
APPLICATION* g_app = nullptr;
} // namespace

APPLICATION::APPLICATION() {
    g_app = this;
    register_gui_classes();
    gui::ensure_event_hub();
}
APPLICATION::~APPLICATION() {
    if (g_app == this) g_app = nullptr;
}
APPLICATION* APPLICATION::current() { return g_app; }

void APPLICATION::EXEC() {
    gui::set_quitting(false);
    running_ = true;
    gui::run_loop([] { return false; });
    running_ = false;
    gui::set_quitting(false);
}

void APPLICATION::QUIT() {
    gui::set_quitting(true);
    // Boxes and file dialogs of Qt run loops of their own: end them too (a
    // box over a window finds that window as its own, but is not its widget).
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* d = qobject_cast<QDialog*>(w);
        const WINDOW* own = d ? WINDOW::from_widget(d) : nullptr;
        if (d && d->isVisible() && (!own || own->HANDLE() != d)) d->reject();
    }
    gui::exit_all_loops();
}

} // namespace kv
