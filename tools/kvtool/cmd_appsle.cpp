// kvtool appsle format TYPE LENGTH DECIMALS PICTURE: SETEDITFORMAT on an
// unbound edit without field spec; prints its PICTURE.
// kvtool appsle gather TABLE FIELD TEXT: an edit on an offscreen dialog with
// the field's field spec, linked to FIELD of record 1 of a shared table,
// scattered, given TEXT as changed, gathered; prints the gather's result.
#include <QApplication>
#include <iostream>

#include "controls/baseappsle.h"
#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/xbase/dbserver.h"

namespace {

int format(const kvtool::Args& a) {
    auto app = kvtool::offscreen_app(true);
    auto dlg = std::make_shared<kv::APPDIALOGWINDOW>(nullptr, "APPSLE", false);
    auto sle = kv::make_app_control<kv::APPSLEDIT>(dlg.get(), 100, kv::POINT{10, 10}, kv::DIMENSION{160, 24});
    sle->SETEDITFORMAT(kv::Usual(kvtool::arg_cp(a[1])), kv::Usual(std::atof(a[2].c_str())),
                       kv::Usual(std::atof(a[3].c_str())), kv::Usual(kvtool::arg_cp(a[4])));
    std::cout << kvtool::quoted(sle->PICTURE()) << "\n";
    dlg->DESTROY();
    return 0;
}

int gather(const kvtool::Args& a) {
    auto app = kvtool::offscreen_app(true);
    kv::set_error_handler([](const kv::ErrorPtr& e) -> kv::Usual {
        std::cerr << "kvtool: " << kv::cp1252_to_utf8(e->DESCRIPTION) << "\n";
        return kv::Usual(false);
    });
    const std::string field = kvtool::arg_cp(a[2]);
    auto server = std::make_shared<kv::DBSERVER>(kv::Usual(a[1]), kv::Usual(true), kv::Usual(false), kv::Usual("DBFCDX"));
    if (!server->USED()) return 1;
    server->GOTO(1);
    const long pos = server->FIELDPOS(kv::Usual(field));
    if (pos <= 0) {
        std::cerr << "kvtool: no field " << a[2] << "\n";
        return 1;
    }
    auto dlg = std::make_shared<kv::APPDIALOGWINDOW>(nullptr, "APPSLE", false);
    auto sle = kv::make_app_control<kv::APPSLEDIT>(dlg.get(), 100, kv::POINT{10, 10}, kv::DIMENSION{160, 24});
    sle->HYPERLABEL(kv::make_hyperlabel(field));
    sle->FIELDSPEC(server->FIELDSPEC(kv::Usual(pos)));
    sle->SERVER(server);
    sle->SCATTER__();
    sle->APPTEXTVALUE(kvtool::arg_cp(a[3]));
    sle->VALUECHANGED(true);
    const bool gathered = sle->GATHER__();
    std::cout << (gathered ? ".T." : ".F.") << "\n";
    dlg->DESTROY();
    server->CLOSE();
    return 0;
}

int cmd_appsle(const kvtool::Args& a) {
    if (a.size() == 5 && a[0] == "format") return format(a);
    if (a.size() == 4 && a[0] == "gather") return gather(a);
    return kvtool::usage_error("appsle format TYPE LENGTH DECIMALS PICTURE | appsle gather TABLE FIELD TEXT");
}

} // namespace

KVTOOL_COMMAND("appsle", "format TYPE LENGTH DECIMALS PICTURE | gather TABLE FIELD TEXT", cmd_appsle);
