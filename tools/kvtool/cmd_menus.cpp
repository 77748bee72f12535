// kvtool token TEXT DELIM N, kvtool argvalue TEXT, kvtool menu dump FILE [--window SECTION]
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "forms/menustrings.h"
#include "framework/dd_framemenu.h"
#include "framework/dd_winmenu.h"
#include "framework/menufunctions.h"
#include "platform/gui/qtext.h"
#include "kvtool.h"
#include "platform/runtime/date.h"
#include "platform/runtime/text.h"

namespace {

// Three commands that print what the runtime and the menu classes make of their arguments. The
// token and argvalue handlers make one library call each and print its value. The menu dump builds
// a frame menu from a file, can put a window menu over it, and sends the one asked for through
// dump_menu, which writes the menu's tables and then walks the Qt popups with dump_popup. A wrong
// argument count ends in a usage error before anything is built.
int cmd_token(const kvtool::Args& a) {
    const char* use = "token TEXT DELIM N";
    if (a.size() != 3) return kvtool::usage_error(use);
    char* end = nullptr;
    const unsigned long n = std::strtoul(a[2].c_str(), &end, 10);
    // strtoul accepts a minus sign and wraps the value, so a leading '-' is refused by hand. The
    // upper bound keeps the cast to uint32_t from cutting bits where unsigned long has 64. "12x"
    // fails because end stops at the x.
    if (a[2].empty() || *end || a[2][0] == '-' || n > 0xFFFFFFFFul) return kvtool::usage_error(use);
    std::cout << kvtool::quoted(kv::TOKENOF(kvtool::arg_cp(a[0]), kvtool::arg_cp(a[1]), static_cast<uint32_t>(n))) << "\n";
    return 0;
}

// A number as short as it reads: "1.5", "12", "0".
std::string number_text(double v) {
    char buf[64];
    // %g drops trailing zeros and keeps ten significant digits here, so 0.1 + 0.2 prints as 0.3;
    // 10000000000 already turns into 1e+10.
    std::snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

int cmd_argvalue(const kvtool::Args& a) {
    if (a.size() != 1) return kvtool::usage_error("argvalue TEXT");
    const kv::Usual v = kv::ARGUMENTVALUEOF(kvtool::arg_cp(a[0]));
    // The letter in front names the type, so the text "12" and the number 12 stay apart in the
    // output. A value that is neither string, logic nor date falls through to the number branch.
    if (v.is_string()) std::cout << "C " << kvtool::quoted(v.str()) << "\n";
    else if (v.is_logic()) std::cout << "L " << (v.logic() ? ".T." : ".F.") << "\n";
    else if (v.is_date()) std::cout << "D " << kv::DTOC(v.date()) << "\n";
    else std::cout << "N " << number_text(v.num()) << "\n";
    return 0;
}

const char* logic_text(bool b) { return b ? ".T." : ".F."; }

// The entries of one popup in menu order, then its sub-menus the same way.
void dump_popup(const kv::MENU& m, QMenu* popup) {
    std::cout << "popup " << kvtool::quoted(kv::from_qstring(popup->title())) << "\n";
    // Sub-menus are only collected in the loop and written after it, so the lines of one popup
    // stay together; the "sub" line marks the place where each one hangs.
    std::vector<QMenu*> subs;
    for (QAction* a : popup->actions()) {
        if (a->isSeparator()) {
            std::cout << "sep\n";
        } else if (QMenu* sub = a->menu()) {
            std::cout << "sub " << kvtool::quoted(kv::from_qstring(sub->title())) << "\n";
            subs.push_back(sub);
        } else {
            // Qt shows what follows a tab as the shortcut, so the text is cut there:
            // "Open\tCtrl+O" prints as "Open".
            std::cout << "item " << m.id_of_action(a) << " "
                      << kvtool::quoted(kv::from_qstring(a->text().section(QLatin1Char('\t'), 0, 0)))
                      << (a->isEnabled() ? "" : " disabled") << "\n";
        }
    }
    for (QMenu* sub : subs) dump_popup(m, sub);
}

void dump_menu(const kv::DD_FRAMEMENU& menu) {
    std::cout << "popupkey " << menu.SIPOPUPKEY << "\n"
              << "autoupdate " << menu.WAUTOUPDATE << "\n"
              << "bmpid " << menu.WBMPID << "\n"
              << "accid " << menu.WACCID << "\n";
    for (const kv::Usual& r : *menu.AMENUID) {
        const kv::Array& row = *r.array();
        const kv::Array& d = *row[1].array();
        // "block" if the second entry is a code block, else the name of the symbol in the fourth,
        // else "-". The size tests let shorter rows through.
        std::string kind = "-";
        if (d.size() > 1 && d[1].is_block()) kind = "block";
        else if (d.size() > 3 && d[3].is_symbol()) kind = d[3].symbol().name();
        const std::string name = d[0].symbol().null() ? "-" : d[0].symbol().name();
        // quoted() serves here for its conversion alone; the substr takes off the quote at each
        // end, so the name prints bare.
        const std::string q = kvtool::quoted(name);  // UTF-8 for the "§"
        std::cout << "amenuid " << row[0].integer() << " " << q.substr(1, q.size() - 2) << " " << kind << "\n";
    }
    for (const kv::Usual& r : *menu.ABMP) {
        const kv::Array& row = *r.array();
        std::cout << "abmp " << row[0].integer() << " " << row[1].integer() << " " << row[2].integer() << " "
                  << kvtool::quoted(row[3].str()) << " " << logic_text(row[4].logic()) << " " << logic_text(row[5].logic())
                  << "\n";
    }
    QMenuBar* bar = menu.menubar();
    std::vector<QMenu*> popups;
    // A menu without a bar prints no bar or popup lines, but its tables still appear.
    if (bar) {
        for (QAction* act : bar->actions()) {
            std::cout << "bar " << kvtool::quoted(kv::from_qstring(act->text())) << (act->isEnabled() ? "" : " disabled") << "\n";
            if (act->menu()) popups.push_back(act->menu());
        }
    }
    for (QMenu* p : popups) dump_popup(menu, p);
    std::cout << "aitemdisable";
    for (const kv::Usual& v : *menu.AITEMDISABLE) std::cout << " " << v.integer();
    std::cout << "\n";
}

int cmd_menu_dump(const kvtool::Args& a) {
    const char* use = "menu dump FILE [--window SECTION]";
    // The option counts only in second place with exactly one value after it.
    const bool window = a.size() == 3 && a[1] == "--window";
    if (a.size() != 1 && !window) return kvtool::usage_error(use);
    // The menus are widgets: a widget application, not the tool's plain GUI one.
    auto app = kvtool::offscreen_app(true);
    const std::string file = kvtool::arg_cp(a[0]);
    // Declared after app, so it is destroyed before it: Qt widgets must not outlive their
    // application.
    auto menu = std::make_shared<kv::DD_FRAMEMENU>();
    menu->INIT(nullptr, kv::Usual(file));
    if (!window) {
        dump_menu(*menu);
        return 0;
    }
    // The window menu of a plain child window over that frame menu.
    auto owner = std::make_shared<kv::WINDOW>();
    auto win = std::make_shared<kv::DD_WINMENU>();
    win->INIT(owner, kv::Usual(file), kvtool::arg_cp(a[2]), menu);
    dump_menu(*win);
    // The tables from here on belong to the window menu; the plain frame dump has returned by now.
    for (const kv::Usual& p : *win->AWINPSTATUS)
        std::cout << "winstatus " << (*p.array())[0].integer() << " " << (*p.array())[1].integer() << "\n";
    for (const kv::Usual& r : *win->APOPUP) {
        const kv::Array& e = *r.array();
        const std::string key = e[0].symbol().null() ? "-" : e[0].symbol().name();
        std::cout << "popup " << key << " " << e[4].integer() << " " << kvtool::quoted(e[5].str()) << " "
                  << e[6].integer() << "\n";
    }
    return 0;
}

KVTOOL_COMMAND("token", "TEXT DELIM N", cmd_token);
KVTOOL_COMMAND("argvalue", "TEXT", cmd_argvalue);
KVTOOL_COMMAND("menu dump", "FILE [--window SECTION]", cmd_menu_dump);

} // namespace
