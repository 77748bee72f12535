// The help window's script step. "help" writes one line to the snap log:
// "help PAGE shown|closed centred|off-centre back on|off forward on|off"
// (and "blocked" while a modal dialog keeps the user out of it);
// "help back" and "help forward" click the window's buttons; "help shot
// FILE" writes a PNG of the help window.
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QPixmap>
#include <QToolBar>

#include "platform/script/scriptrun.h"
#include "platform/gui/keyboardholder.h"
#include "platform/gui/window.h"
#include "platform/help/helpdisplay.h"

namespace kv {

namespace {

HELPDISPLAY* help_of(WINDOW& target) {
    ObjectPtr help = target.HELPDISPLAY();
    return dynamic_cast<HELPDISPLAY*>(help.get());
}

QAction* button(QWidget& window, int n) {
    auto* bar = window.findChild<QToolBar*>();
    return bar && bar->actions().size() > n ? bar->actions()[n] : nullptr;
}

std::string state_line(HELPDISPLAY& h) {
    QWidget* w = h.window();
    if (!w || !w->isVisible()) return "help " + h.current_page().filename().string() + " closed";
    const QRect over = h.asked_over();
    const bool centred = over.isValid() && (w->frameGeometry().center() - over.center()).manhattanLength() <= 8;
    auto on = [](const QAction* a) { return a && a->isEnabled() ? "on" : "off"; };
    // As the window system rules: a modal dialog blocks the windows that are not its own.
    bool blocked = false;
    if (QWidget* modal = gui::running_modal()) {
        blocked = true;
        for (QWidget* p = w; p; p = p->parentWidget())
            if (p == modal) blocked = false;
    }
    return "help " + h.current_page().filename().string() + " shown " + (centred ? "centred" : "off-centre") +
           " back " + on(button(*w, 0)) + " forward " + on(button(*w, 1)) + (blocked ? " blocked" : "");
}

bool help_step(WINDOW& target, const std::string& rest) {
    HELPDISPLAY* h = help_of(target);
    if (!h) return false;
    if (rest.empty()) {
        write_script_lines({state_line(*h)});
        return true;
    }
    QWidget* w = h->window();
    if (!w || !w->isVisible()) return false;
    if (rest == "back" || rest == "forward") {
        QAction* a = button(*w, rest == "back" ? 0 : 1);
        auto* b = a ? qobject_cast<QAbstractButton*>(w->findChild<QToolBar*>()->widgetForAction(a)) : nullptr;
        if (!b) return false;
        click_widget(b);
        return true;
    }
    if (rest.rfind("shot ", 0) == 0 && rest.size() > 5)
        return w->grab().save(QString::fromUtf8(rest.data() + 5, static_cast<int>(rest.size() - 5)), "PNG");
    return false;
}

} // namespace

void register_help_steps() { register_script_step("help", help_step); }

} // namespace kv
