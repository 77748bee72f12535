// kvtool browse TABLE.DBF [--make-order TAG=EXPR]... [--order TAG] [--fields LIST]
//   [--rows N] [--width PX] [--set NAME=VALUE] [--column-set N.NAME=VALUE]
//   [--send NAME[:ARG[:ARG]],...] [--keys K1,K2,...] [--log-keys] [--cells] [--png FILE]
//   [--class MARK_TBCWIN] [--click R,C] [--dblclick R,C] [--rclick R,C] [--rclick-heading C]
//   [--drag-heading C1,C2] [--size-heading C,X]
//   [--window]
// The browse grid on a plain window over the table opened shared: the steps
// run in command-line order, each followed by the events until the grid is
// stable with an empty call buffer; then its rows, cursor and status text.
// --keys sends real key presses and releases to the widget with the focus
// (Up, Down, Left, Right, Home, End, PgUp, PgDn, Enter, Esc, Tab, BS, Space,
// Ins, Del, F1..F12, Comma or one character, each with optional Shift+,
// Ctrl+ and Alt+ prefixes); --log-keys prints "key: CODE" for each code the
// grid's key handler receives (with "flag F" for a click, a double click or a
// right click). The mouse steps send real mouse events: R is a screen row, C
// a place among the visible columns and their header buttons (the place
// after the last column is the filler button), X a canvas x; --drag-heading
// presses on heading C1, moves and releases on heading C2, --size-heading
// drags the grip of heading C to x = X. --class MARK_TBCWIN makes the
// marking grid and prints its mark list as "amark:".
// grid's key handler receives. With --window the grid is the one of a
// ready-made browse window (TBROWSEWIN), whose caption is printed first.
#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QPointer>
#include <QPixmap>
#include <QWidget>
#include <cstdlib>
#include <iostream>
#include <optional>

#include "grid/basetbrowse.h"
#include "grid/fmtbrowsewin.h"
#include "grid/gridkeys.h"
#include "platform/gui/keynames.h"
#include "grid/gridmouse.h"
#include "grid/mark_tbcwin.h"
#include "platform/xbase/orderinfo.h"
#include "kvtool.h"
#include "forms/appdatawindow.h"
#include "platform/gui/singlelineedit.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"

namespace {

// TRUE, FALSE, a number, else the text.
kv::Usual value_of(const std::string& utf8) {
    const std::string t = kv::UPPER(utf8);
    if (t == "TRUE" || t == ".T.") return kv::Usual(true);
    if (t == "FALSE" || t == ".F.") return kv::Usual(false);
    char* end = nullptr;
    const double d = std::strtod(utf8.c_str(), &end);
    if (!utf8.empty() && end && !*end) return kv::Usual(d);
    return kv::Usual(kvtool::arg_cp(utf8));
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::size_t at = 0;
    while (true) {
        const std::size_t p = s.find(sep, at);
        out.push_back(s.substr(at, p == std::string::npos ? std::string::npos : p - at));
        if (p == std::string::npos) return out;
        at = p + 1;
    }
}

// The events until the grid has painted what it was asked and run its buffered calls.
void settle(kv::BASETBROWSE& g) {
    for (int i = 0; i < 500; ++i) {
        QApplication::processEvents();
        if (g.STABLE() && g.ACALLBUFFER.empty() && !g.has_update_region()) {
            QApplication::processEvents();
            if (g.STABLE() && g.ACALLBUFFER.empty()) return;
        }
    }
}

struct Step {
    std::string kind, text;
};

bool is_mouse_step(const std::string& kind) {
    return kind == "--click" || kind == "--dblclick" || kind == "--rclick" || kind == "--rclick-heading" ||
           kind == "--drag-heading" || kind == "--size-heading";
}

const char* const kArgs =
    "TABLE.DBF [--make-order TAG=EXPR] [--order TAG] [--fields LIST] [--rows N] [--width PX] "
    "[--set NAME=VALUE] [--column-set N.NAME=VALUE] [--send NAME[:ARG[:ARG]],...] [--keys K1,K2,...] "
    "[--log-keys] [--cells] [--png FILE] [--class MARK_TBCWIN] [--click R,C] [--dblclick R,C] [--rclick R,C] "
    "[--rclick-heading C] [--drag-heading C1,C2] [--size-heading C,X] [--window]";

struct Options {
    std::string order, fields, png, grid_class;
    std::vector<std::string> make_orders;
    long rows = 0, width = 600;
    bool cells = false, log_keys = false, in_window = false;
    std::vector<Step> steps;
};

// False on a usage error.
bool parse(const kvtool::Args& a, Options& o) {
    if (a.empty() || a[0].rfind("--", 0) == 0) return false;
    for (std::size_t i = 1; i < a.size(); ++i) {
        const std::string& s = a[i];
        const bool has_value = i + 1 < a.size();
        if (s == "--cells") o.cells = true;
        else if (s == "--log-keys") o.log_keys = true;
        else if (s == "--window") o.in_window = true;
        else if (!has_value) return false;
        else if (s == "--make-order") o.make_orders.push_back(a[++i]);
        else if (s == "--order") o.order = a[++i];
        else if (s == "--fields") o.fields = a[++i];
        else if (s == "--png") o.png = a[++i];
        else if (s == "--class") o.grid_class = kv::UPPER(a[++i]);
        else if (s == "--rows") o.rows = std::atol(a[++i].c_str());
        else if (s == "--width") o.width = std::atol(a[++i].c_str());
        else if (s == "--set" || s == "--column-set" || s == "--send" || s == "--keys" || is_mouse_step(s))
            o.steps.push_back({s, a[++i]});
        else return false;
    }
    return o.width >= 50 && (o.grid_class.empty() || o.grid_class == "MARK_TBCWIN");
}

std::unique_ptr<QGuiApplication> make_app() {
    if (QGuiApplication::instance()) return nullptr;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) return kvtool::offscreen_app(true);
    static int argc = 1;
    static char name[] = "kvtool";
    static char* argv[] = {name, nullptr};
    return std::make_unique<QApplication>(argc, argv);
}

// The table opened shared with its orders made and chosen, at its top; the
// exit code on failure.
std::optional<int> open_server(const std::string& table, const Options& o, std::shared_ptr<kv::DBSERVER>& server) {
    std::string failure;
    kv::set_error_handler([&failure](const kv::ErrorPtr& e) -> kv::Usual {
        if (failure.empty()) failure = e->DESCRIPTION;
        std::cerr << "kvtool: " << kv::cp1252_to_utf8(e->DESCRIPTION) << "\n";
        return kv::Usual(false);
    });
    server = std::make_shared<kv::DBSERVER>(kv::Usual(kvtool::arg_cp(table)), kv::Usual(true), kv::Usual(false),
                                            kv::Usual("DBFCDX"));
    if (!server->USED()) {
        if (failure.empty() && server->STATUS()) std::cerr << "kvtool: " << kv::cp1252_to_utf8(server->STATUS()->DESCRIPTION()) << "\n";
        return 1;
    }
    for (const std::string& make_order : o.make_orders) {
        const auto eq = make_order.find('=');
        if (eq == std::string::npos) return kvtool::usage_error(std::string("browse ") + kArgs);
        if (!server->CREATEORDER(kv::Usual(kvtool::arg_cp(make_order.substr(0, eq))), kv::Usual(),
                                 kv::Usual(kvtool::arg_cp(make_order.substr(eq + 1)))))
            return 1;
    }
    if (!o.order.empty() && !server->SETORDER(kv::Usual(kvtool::arg_cp(o.order)))) {
        std::cerr << "kvtool: keine Ordnung " << o.order << "\n";
        return 1;
    }
    server->GOTOP();
    return std::nullopt;
}

struct Shown {
    std::shared_ptr<kv::APPDATAWINDOW> window;
    std::shared_ptr<kv::TBROWSECONTROL> grid;
};

// The grid over the server, on a plain form with room around it (a grid
// outside its canvas would not be painted) or in a ready-made browse window,
// at the height that gives the rows asked for.
bool show_grid(const Options& o, const std::shared_ptr<kv::DBSERVER>& server, Shown& shown) {
    auto& window = shown.window;
    auto& grid = shown.grid;
    long height = o.rows > 0 ? 60 + o.rows * 20 : 300;
    const auto fit_canvas = [&] {
        if (QWidget* c = window->canvas()) c->setMinimumSize(static_cast<int>(o.width + 20), static_cast<int>(height + 20));
    };
    if (o.in_window) {
        auto browse = kv::make_browse_window<kv::TBROWSEWIN>();
        window = browse;
        grid = browse->OTBC;
        if (!grid) return false;
    } else {
        window = std::make_shared<kv::APPDATAWINDOW>();
        window->SIZE(kv::DIMENSION{o.width + 100, height + 200});
        // The grid is placed from the canvas's bottom: the canvas takes its full size first.
        fit_canvas();
        if (o.grid_class.empty()) grid = kv::make_grid<kv::TBROWSECONTROL>(window.get(), 100, kv::POINT{10, 10}, kv::DIMENSION{o.width, height});
        else grid = kv::make_grid<kv::MARK_TBCWIN>(window.get(), 100, kv::POINT{10, 10}, kv::DIMENSION{o.width, height});
    }
    if (!o.fields.empty()) grid->SETFIELDS(kv::Usual(kvtool::arg_cp(o.fields)));
    grid->USE(kv::Usual(server));
    grid->BUILDCOLUMNS();
    window->SHOW();
    grid->SHOW();
    settle(*grid);
    for (int tries = 0; o.rows > 0 && grid->ROWCOUNT != o.rows && tries < 20; ++tries) {
        const long dh = (o.rows - grid->ROWCOUNT) * std::max(grid->ROWHEIGHT, 1L);
        height += dh;
        if (o.in_window) {
            // The window's own resizing stretches its grid.
            if (QWidget* w = window->HANDLE()) w->resize(w->width(), w->height() + static_cast<int>(dh));
            settle(*grid);
            continue;
        }
        window->SIZE(kv::DIMENSION{o.width + 100, height + 200});
        fit_canvas();
        grid->SIZE(kv::DIMENSION{o.width, height});
        grid->CONFIGURE();
        settle(*grid);
    }
    return true;
}

void log_keys_of(kv::TBROWSECONTROL& grid) {
    grid.KEYEVENTBLOCK = kv::Usual(kv::CodeBlock([](const kv::Array& args) {
        const long flag = args.size() > 2 && args[2].is_number() ? static_cast<long>(args[2].integer()) : 0;
        std::cout << "key: " << (args.size() > 1 ? kv::key_code_of(args[1]) : 0);
        if (flag != 0) std::cout << " flag " << flag;
        std::cout << "\n";
        return kv::Usual(1);
    }));
}

// One step of the command line; an exit code on a usage error.
std::optional<int> run_step(kv::TBROWSECONTROL& grid, const Step& st) {
    if (st.kind == "--keys") {
        for (const std::string& name : split(st.text, ',')) {
            kv::KeyPress k;
            if (!kv::key_by_name(name, k)) return kvtool::usage_error("unknown key " + name);
            // The focus widget: the grid, or the cell editor it opened.
            QWidget* to = QApplication::focusWidget();
            if (!to || !grid.HANDLE() || !grid.HANDLE()->isAncestorOf(to)) to = grid.HANDLE();
            if (auto* ed = dynamic_cast<kv::WINDOW*>(grid.OCELLEDITOR.get()); ed && ed->HANDLE() && to == grid.HANDLE())
                to = ed->HANDLE();
            kv::send_key_press(to, k);
            settle(grid);
        }
        return std::nullopt;
    }
    if (is_mouse_step(st.kind)) {
        if (!kv::grid_mouse_step(grid, st.kind.substr(2), st.text))
            return kvtool::usage_error("no place for " + st.kind + " " + st.text);
        settle(grid);
        return std::nullopt;
    }
    if (st.kind == "--set" || st.kind == "--column-set") {
        const auto eq = st.text.find('=');
        if (eq == std::string::npos) return kvtool::usage_error(std::string("browse ") + kArgs);
        std::string name = kv::UPPER(st.text.substr(0, eq));
        kv::ObjectPtr target = grid.shared_from_this();
        if (st.kind == "--column-set") {
            const auto dot = name.find('.');
            if (dot == std::string::npos) return kvtool::usage_error(std::string("browse ") + kArgs);
            target = grid.GETCOLUMN(std::atol(name.substr(0, dot).c_str()));
            name = name.substr(dot + 1);
            if (!target) return kvtool::usage_error("no column " + st.text);
        }
        kv::ivar_put(*target, name, value_of(st.text.substr(eq + 1)));
        settle(grid);
        return std::nullopt;
    }
    for (const std::string& call : split(st.text, ',')) {
        std::vector<std::string> parts = split(call, ':');
        kv::Array args;
        for (std::size_t i = 1; i < parts.size(); ++i) args.push_back(value_of(parts[i]));
        kv::send(grid, kv::UPPER(parts[0]), args);
        settle(grid);
    }
    return std::nullopt;
}

// The text of each visible cell of every shown record, a line per row.
void print_cells(kv::TBROWSECONTROL& grid) {
    for (long j = 1; j <= grid.ROWCOUNT && j <= static_cast<long>(grid.AROWREC.size()); ++j) {
        const long rec = grid.AROWREC[static_cast<std::size_t>(j - 1)];
        if (rec == 0) continue;
        std::cout << rec << ":";
        for (long p : grid.AVISCOLUMNS) {
            kv::TbColumnPtr c = grid.GETCOLUMN(p);
            std::string text;
            if (c && static_cast<long>(c->AVALUE.size()) >= j) {
                const kv::Usual& v = c->AVALUE[static_cast<std::size_t>(j - 1)];
                if (v.is_array() && !v.array()->empty() && (*v.array())[0].is_string()) text = (*v.array())[0].str();
            }
            std::cout << " " << kvtool::quoted(text);
        }
        std::cout << "\n";
    }
}

// Rows, cursor, status, the columns with their places and widths, the order,
// a marking grid's marks and an open cell editor's text.
void print_state(const Options& o, const Shown& shown, kv::DBSERVER& server) {
    kv::TBROWSECONTROL& grid = *shown.grid;
    if (o.in_window) std::cout << "caption: " << kvtool::quoted(shown.window->CAPTION()) << "\n";
    std::cout << "rows:";
    for (long r : grid.AROWREC) std::cout << " " << r;
    std::cout << "\nrowpos: " << grid.ROWPOS << "\ncolpos: " << grid.COLPOS << "\nrecno: " << server.RECNO()
              << "\nstatus: " << kvtool::quoted(grid.ASTATUSLINE.size() > 3 ? grid.ASTATUSLINE[3].str() : std::string())
              << "\n";
    std::cout << "columns:";
    for (const kv::TbColumnPtr& c : grid.ACOLUMNS) std::cout << " " << (c ? kv::cp1252_to_utf8(c->NAMESYM().name()) : "-");
    std::cout << "\nx:";
    for (const kv::TbColumnPtr& c : grid.ACOLUMNS) std::cout << " " << (c ? c->X : 0);
    std::cout << "\nwidths:";
    for (const kv::TbColumnPtr& c : grid.ACOLUMNS) std::cout << " " << (c ? c->WIDTH_ : 0);
    std::cout << "\norder: " << kvtool::quoted(kv::ORDERINFO(server, 5, kv::Usual(), kv::Usual()).str()) << "\n";
    if (auto* mark = dynamic_cast<kv::MARK_TBCWIN*>(&grid)) {
        std::cout << "amark:";
        for (const kv::Usual& v : mark->AMARK) std::cout << " " << (v.is_number() ? static_cast<long>(v.integer()) : 0);
        std::cout << "\n";
    }
    if (auto* ed = dynamic_cast<kv::SINGLELINEEDIT*>(grid.OCELLEDITOR.get()))
        std::cout << "editor: " << kvtool::quoted(ed->CURRENTTEXT()) << "\n";
    if (o.cells) print_cells(grid);
}

int cmd_browse(const kvtool::Args& a) {
    Options o;
    if (!parse(a, o)) return kvtool::usage_error(std::string("browse ") + kArgs);
    auto app = make_app();
    // The runtime as the program sets it up: deleted records hidden, shared opening.
    kv::runtime().deleted_hidden = true;
    kv::runtime().exclusive = false;
    std::shared_ptr<kv::DBSERVER> server;
    if (auto rc = open_server(a[0], o, server)) return *rc;
    Shown shown;
    if (!show_grid(o, server, shown)) return 1;
    kv::TBROWSECONTROL& grid = *shown.grid;
    if (o.log_keys) log_keys_of(grid);
    if (QWidget* w = grid.HANDLE()) w->setFocus(Qt::OtherFocusReason);
    for (const Step& st : o.steps)
        if (auto rc = run_step(grid, st)) return *rc;

    print_state(o, shown, *server);
    if (!o.png.empty() && grid.HANDLE() && !grid.HANDLE()->grab().save(QString::fromStdString(o.png), "PNG")) {
        std::cerr << "kvtool: Bild nicht geschrieben: " << o.png << "\n";
        return 1;
    }
    grid.DESTROY();
    shown.window->DESTROY();
    return 0;
}

} // namespace

KVTOOL_COMMAND("browse", kArgs, cmd_browse);
