// kvtool appcheck TABLE FIELD [--radio] [--toggle]: a field-bound check box
// (radio button) on an offscreen dialog, bound to the field at record 1 of
// a shared table; prints its state, and with --toggle clicks it, gathers
// and prints the new state and the gather's result.
#include <QApplication>
#include <iostream>

#include "controls/appcheck.h"
#include "kvtool.h"
#include "platform/script/scriptrun.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/xbase/dbserver.h"

namespace {

// A click on the box itself (a wide check box takes clicks only on its box and text).
void left_click(QWidget* w) {
    const QPointF at(6, w->height() / 2.0);
    kv::click_widget(w, &at);
}

template <class T>
int run(const std::string& table, const std::string& field, bool toggle) {
    auto app = kvtool::offscreen_app(true);
    kv::set_error_handler([](const kv::ErrorPtr& e) -> kv::Usual {
        std::cerr << "kvtool: " << kv::cp1252_to_utf8(e->DESCRIPTION) << "\n";
        return kv::Usual(false);
    });
    auto server = std::make_shared<kv::DBSERVER>(kv::Usual(table), kv::Usual(true), kv::Usual(false), kv::Usual("DBFCDX"));
    if (!server->USED()) return 1;
    server->GOTO(1);
    auto dlg = std::make_shared<kv::APPDIALOGWINDOW>(nullptr, "APPCHECK", false);
    auto control = kv::make_app_control<T>(dlg.get(), 100, kv::POINT{10, 10}, kv::DIMENSION{160, 24}, field);
    control->HYPERLABEL(kv::make_hyperlabel(field, field));
    control->SERVER(server);
    if (!control->SERVER()) {
        std::cerr << "kvtool: no field " << field << "\n";
        return 1;
    }
    const auto state = [&] { return control->VALUE().logic() ? "checked" : "unchecked"; };
    if (!toggle) {
        std::cout << state() << "\n";
        return 0;
    }
    dlg->SHOW();
    left_click(control->HANDLE());
    const bool gathered = control->GATHER__();
    std::cout << state() << " " << (gathered ? ".T." : ".F.") << "\n";
    dlg->DESTROY();
    server->CLOSE();
    return 0;
}

int cmd_appcheck(const kvtool::Args& a) {
    const char* use = "appcheck TABLE FIELD [--radio] [--toggle]";
    if (a.size() < 2) return kvtool::usage_error(use);
    bool radio = false, toggle = false;
    for (std::size_t i = 2; i < a.size(); ++i) {
        if (a[i] == "--radio") radio = true;
        else if (a[i] == "--toggle") toggle = true;
        else return kvtool::usage_error(use);
    }
    const std::string table = a[0];
    const std::string field = kvtool::arg_cp(a[1]);
    return radio ? run<kv::APPRADIO>(table, field, toggle) : run<kv::APPCHECK>(table, field, toggle);
}

} // namespace

KVTOOL_COMMAND("appcheck", "TABLE FIELD [--radio] [--toggle]", cmd_appcheck);
