// The grid's script steps for scripted runs of the program:
//   gridopen FILE [FIELDS]   a data window in the shell with a grid over the
//                            table (opened shared, its fields or the listed ones)
//   gridsend NAME[:ARG[:ARG]],...   members sent by name to the target's grid, each
//                            followed by the events until the grid is stable
//   gridstate FILE           appends the grid's rows, cursor, record and status
//   gridmouse KIND NUMBERS   real mouse events on the grid (grid_mouse_step)
//   gridview FILE            appends one line: the record of the top row, the
//                            cursor's row, the record, the first scrolling
//                            column in view and the cursor's column
#include <QApplication>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "controls/appbasespin.h"
#include "grid/basetbrowse.h"
#include "grid/gridmouse.h"
#include "platform/gui/datawindow.h"
#include "platform/script/scriptrun.h"
#include "platform/gui/shellwindow.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

// The grid the last gridopen made.
std::weak_ptr<BASETBROWSE>& opened_grid() {
    static std::weak_ptr<BASETBROWSE> g;
    return g;
}

// The target's grid, else the grid of the window gridopen made.
BASETBROWSE* grid_of(WINDOW& target) {
    for (CONTROL* c : target.controls())
        if (auto* g = dynamic_cast<BASETBROWSE*>(c)) return g;
    auto g = opened_grid().lock();
    return g && g->HANDLE() ? g.get() : nullptr;
}

std::vector<std::string> split_at(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, sep);) out.push_back(part);
    return out;
}

// The paints and buffered calls the grid was asked for, before the next step.
void settle(BASETBROWSE& g) {
    for (int i = 0; i < 500 && !(g.STABLE() && g.ACALLBUFFER.empty() && !g.has_update_region() && !g.wheel_pending()); ++i)
        QApplication::processEvents();
}

Usual step_value(const std::string& utf8) {
    const std::string t = UPPER(utf8);
    if (t == "TRUE") return Usual(true);
    if (t == "FALSE") return Usual(false);
    char* end = nullptr;
    const double d = std::strtod(utf8.c_str(), &end);
    if (!utf8.empty() && end && !*end) return Usual(d);
    return Usual(utf8_to_cp1252(utf8));
}

bool open_step(WINDOW& target, const std::string& rest) {
    std::istringstream in(rest);
    std::string file, fields;
    if (!(in >> file)) return false;
    in >> fields;
    ObjectPtr shell = target.weak_from_this().lock();
    if (!dynamic_cast<SHELLWINDOW*>(&target)) shell = target.OWNER();
    auto server = std::make_shared<DBSERVER>(Usual(utf8_to_cp1252(file)), Usual(true), Usual(false), Usual("DBFCDX"));
    if (!server->USED()) return false;
    auto window = std::make_shared<DATAWINDOW>(shell);
    window->SIZE(DIMENSION{560, 400});
    window->CAPTION(utf8_to_cp1252(file));
    // The grid is placed from the canvas's bottom: the canvas takes its size first.
    if (QWidget* c = window->canvas()) c->setMinimumSize(520, 320);
    auto grid = make_grid<TBROWSECONTROL>(window.get(), 100, POINT{10, 10}, DIMENSION{500, 300});
    if (!fields.empty()) grid->SETFIELDS(Usual(utf8_to_cp1252(fields)));
    grid->USE(Usual(ObjectPtr(server)));
    grid->BUILDCOLUMNS();
    window->SHOW();
    grid->SHOW();
    grid->SETFOCUS();
    opened_grid() = grid;
    settle(*grid);
    // The window and its grid live on with the program, as a form's members would.
    // Never destroyed: at the program's end the windows go with the application.
    static auto* kept = new std::vector<ObjectPtr>;
    kept->push_back(window);
    kept->push_back(grid);
    return true;
}

bool send_step(WINDOW& target, const std::string& rest) {
    BASETBROWSE* g = grid_of(target);
    if (!g || rest.empty()) return false;
    for (const std::string& call : split_at(rest, ',')) {
        const std::vector<std::string> parts = split_at(call, ':');
        if (parts.empty()) return false;
        Array args;
        for (std::size_t i = 1; i < parts.size(); ++i) args.push_back(step_value(parts[i]));
        if (!try_send(*g, UPPER(parts[0]), args)) return false;
        settle(*g);
    }
    return true;
}

long recno_of(BASETBROWSE& g) {
    auto* db = dynamic_cast<DBSERVER*>(g.attached_server().get());
    return db ? db->RECNO() : 0;
}

bool append_to(const std::string& file, const std::string& text) {
    std::FILE* f = std::fopen(file.c_str(), "ab");
    if (!f) return false;
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    return true;
}

bool state_step(WINDOW& target, const std::string& rest) {
    BASETBROWSE* g = grid_of(target);
    if (!g || rest.empty()) return false;
    // Keys of the key step are handled, but their paints and calls may still wait.
    settle(*g);
    std::string text = "rows:";
    for (long r : g->AROWREC) text += " " + std::to_string(r);
    text += "\nrowpos: " + std::to_string(g->ROWPOS) + "\nrecno: " + std::to_string(recno_of(*g)) + "\nstatus: \"" +
            cp1252_to_utf8(g->ASTATUSLINE.size() > 3 ? g->ASTATUSLINE[3].str() : std::string()) + "\"\n";
    return append_to(rest, text);
}

bool view_step(WINDOW& target, const std::string& rest) {
    BASETBROWSE* g = grid_of(target);
    if (!g || rest.empty()) return false;
    settle(*g);
    return append_to(rest, "top " + std::to_string(g->AROWREC.empty() ? 0 : g->AROWREC.front()) + " rowpos " +
                               std::to_string(g->ROWPOS) + " recno " + std::to_string(recno_of(*g)) + " left " +
                               std::to_string(g->LEFTVISIBLE) + " colpos " + std::to_string(g->COLPOS) + "\n");
}

bool mouse_step(WINDOW& target, const std::string& rest) {
    BASETBROWSE* g = grid_of(target);
    const auto blank = rest.find(' ');
    if (!g || blank == std::string::npos || !grid_mouse_step(*g, rest.substr(0, blank), rest.substr(blank + 1)))
        return false;
    settle(*g);
    return true;
}

} // namespace

std::vector<std::string> BASETBROWSE::snap_lines() const {
    auto& self = const_cast<BASETBROWSE&>(*this);
    const std::string& n = NAMESYM().name();
    long recno = 0;
    if (auto* db = dynamic_cast<DBSERVER*>(server_.get()); db && db->USED()) recno = db->RECNO();
    QWidget* w = HANDLE();
    std::string head = (n.empty() ? std::to_string(CONTROLID()) : n) + " grid recno " + std::to_string(recno);
    if (!w || !w->isVisibleTo(w->window())) head += " hidden";
    std::vector<std::string> lines{head};
    for (const TbColumnPtr& c : ACOLUMNS) {
        if (!c) continue;
        const Usual& h = c->HEADING();
        const Usual v = recno > 0 || SERVERTYPE_ == 0 ? self.READSERVER(*c, 0, Usual(false)) : Usual();
        lines.push_back("  " + cp1252_to_utf8(ALLTRIM(h.is_string() ? h.str() : std::string())) + " " +
                        snap_quoted(v.is_nil() ? std::string() : spin_display_text(v)));
    }
    // An open cell editor's text, which the cell's stored value need not be yet.
    if (auto* editor = dynamic_cast<CONTROL*>(OCELLEDITOR.get()))
        lines.push_back((n.empty() ? std::to_string(CONTROLID()) : n) + " editor " + snap_quoted(editor->TEXTVALUE()));
    return lines;
}

void register_grid_steps() {
    // A visible grid with buffered calls, a pending paint or a step under way
    // would drop the next key (an open cell editor is a settled state).
    register_script_busy([] {
        for (QWidget* w : QApplication::allWidgets()) {
            if (!w->isVisible()) continue;
            auto* g = dynamic_cast<BASETBROWSE*>(WINDOW::from_widget(w));
            if (!g || g->HANDLE() != w) continue;
            const long st = g->WSTATUS__;
            if (!g->ACALLBUFFER.empty() || g->has_update_region() || g->wheel_pending() || (st != 0 && st != 54 && st != 125))
                return true;
        }
        return false;
    });
    register_script_step("gridopen", open_step);
    register_script_step("gridsend", send_step);
    register_script_step("gridstate", state_step);
    register_script_step("gridmouse", mouse_step);
    register_script_step("gridview", view_step);
}

} // namespace kv
