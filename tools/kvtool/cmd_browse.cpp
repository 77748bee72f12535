// kvtool browse TABLE.DBF [--make-order TAG=EXPR] [--order TAG] [--fields LIST]
//   [--rows N] [--width PX] [--set NAME=VALUE] [--column-set N.NAME=VALUE]
//   [--send NAME[:ARG[:ARG]],...] [--keys K1,K2,...] [--log-keys] [--cells] [--png FILE]
//   [--window]
// The browse grid on a plain window over the table opened shared: the steps
// run in command-line order, each followed by the events until the grid is
// stable with an empty call buffer; then its rows, cursor and status text.
// --keys sends real key presses and releases to the widget with the focus
// (Up, Down, Left, Right, Home, End, PgUp, PgDn, Enter, Esc, Tab, BS, Space,
// Ins, Del, F1..F12, Comma or one character, each with optional Shift+,
// Ctrl+ and Alt+ prefixes); --log-keys prints "key: CODE" for each code the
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

#include "grid/basetbrowse.h"
#include "grid/fmtbrowsewin.h"
#include "grid/gridkeys.h"
#include "kvtool.h"
#include "forms/appdatawindow.h"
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

// A key of --keys: its Qt key, modifiers and text; false for an unknown name.
bool key_of(const std::string& name, int& key, Qt::KeyboardModifiers& mods, QString& text) {
    std::string rest = name;
    mods = Qt::NoModifier;
    const std::pair<const char*, Qt::KeyboardModifier> prefixes[] = {
        {"Shift+", Qt::ShiftModifier}, {"Ctrl+", Qt::ControlModifier}, {"Alt+", Qt::AltModifier}};
    for (bool found = true; found;) {
        found = false;
        for (const auto& [p, m] : prefixes) {
            const std::string pre = p;
            if (rest.size() > pre.size() && rest.compare(0, pre.size(), pre) == 0) {
                mods |= m;
                rest = rest.substr(pre.size());
                found = true;
            }
        }
    }
    struct Named { const char* name; int key; const char* text; };
    static const Named named[] = {
        {"Up", Qt::Key_Up, ""},         {"Down", Qt::Key_Down, ""},     {"Left", Qt::Key_Left, ""},
        {"Right", Qt::Key_Right, ""},   {"Home", Qt::Key_Home, ""},     {"End", Qt::Key_End, ""},
        {"PgUp", Qt::Key_PageUp, ""},   {"PgDn", Qt::Key_PageDown, ""}, {"Enter", Qt::Key_Return, "\r"},
        {"Esc", Qt::Key_Escape, ""},    {"Tab", Qt::Key_Tab, "\t"},     {"BS", Qt::Key_Backspace, "\b"},
        {"Space", Qt::Key_Space, " "},  {"Ins", Qt::Key_Insert, ""},    {"Del", Qt::Key_Delete, ""},
        {"Comma", Qt::Key_Comma, ","}};
    for (const Named& n : named)
        if (rest == n.name) {
            key = n.key;
            text = QString::fromLatin1(n.text);
            return true;
        }
    if (rest.size() >= 2 && rest[0] == 'F') {
        const int n = std::atoi(rest.c_str() + 1);
        if (n >= 1 && n <= 12 && rest == "F" + std::to_string(n)) {
            key = Qt::Key_F1 + n - 1;
            text.clear();
            return true;
        }
    }
    const QString ch = QString::fromUtf8(rest.data(), static_cast<int>(rest.size()));
    if (ch.size() != 1) return false;
    key = ch[0].toUpper().unicode();
    text = (mods & Qt::ShiftModifier) ? ch.toUpper() : ch;
    return true;
}

struct Step {
    std::string kind, text;
};

int cmd_browse(const kvtool::Args& a) {
    const char* use =
        "browse TABLE.DBF [--make-order TAG=EXPR] [--order TAG] [--fields LIST] [--rows N] [--width PX] "
        "[--set NAME=VALUE] [--column-set N.NAME=VALUE] [--send NAME[:ARG[:ARG]],...] [--keys K1,K2,...] "
        "[--log-keys] [--cells] [--png FILE] [--window]";
    if (a.empty() || a[0].rfind("--", 0) == 0) return kvtool::usage_error(use);
    std::string make_order, order, fields, png;
    long rows = 0, width = 600;
    bool cells = false, log_keys = false, in_window = false;
    std::vector<Step> steps;
    for (std::size_t i = 1; i < a.size(); ++i) {
        const std::string& s = a[i];
        const bool has_value = i + 1 < a.size();
        if (s == "--cells") cells = true;
        else if (s == "--log-keys") log_keys = true;
        else if (s == "--window") in_window = true;
        else if (!has_value) return kvtool::usage_error(use);
        else if (s == "--make-order") make_order = a[++i];
        else if (s == "--order") order = a[++i];
        else if (s == "--fields") fields = a[++i];
        else if (s == "--png") png = a[++i];
        else if (s == "--rows") rows = std::atol(a[++i].c_str());
        else if (s == "--width") width = std::atol(a[++i].c_str());
        else if (s == "--set" || s == "--column-set" || s == "--send" || s == "--keys") steps.push_back({s, a[++i]});
        else return kvtool::usage_error(use);
    }
    if (width < 50) return kvtool::usage_error(use);

    std::unique_ptr<QGuiApplication> app;
    if (!QGuiApplication::instance()) {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) app = kvtool::offscreen_app(true);
        else {
            static int argc = 1;
            static char name[] = "kvtool";
            static char* argv[] = {name, nullptr};
            app = std::make_unique<QApplication>(argc, argv);
        }
    }
    // The runtime as the program sets it up: deleted records hidden, shared opening.
    kv::runtime().deleted_hidden = true;
    kv::runtime().exclusive = false;
    std::string failure;
    kv::set_error_handler([&failure](const kv::ErrorPtr& e) -> kv::Usual {
        if (failure.empty()) failure = e->DESCRIPTION;
        std::cerr << "kvtool: " << kv::cp1252_to_utf8(e->DESCRIPTION) << "\n";
        return kv::Usual(false);
    });
    auto server = std::make_shared<kv::DBSERVER>(kv::Usual(kvtool::arg_cp(a[0])), kv::Usual(true), kv::Usual(false),
                                                 kv::Usual("DBFCDX"));
    if (!server->USED()) {
        if (failure.empty() && server->STATUS()) std::cerr << "kvtool: " << kv::cp1252_to_utf8(server->STATUS()->DESCRIPTION()) << "\n";
        return 1;
    }
    if (!make_order.empty()) {
        const auto eq = make_order.find('=');
        if (eq == std::string::npos) return kvtool::usage_error(use);
        if (!server->CREATEORDER(kv::Usual(kvtool::arg_cp(make_order.substr(0, eq))), kv::Usual(),
                                 kv::Usual(kvtool::arg_cp(make_order.substr(eq + 1)))))
            return 1;
    }
    if (!order.empty() && !server->SETORDER(kv::Usual(kvtool::arg_cp(order)))) {
        std::cerr << "kvtool: keine Ordnung " << order << "\n";
        return 1;
    }
    server->GOTOP();

    // A plain form with room around the grid: a grid outside its canvas would not be painted.
    std::shared_ptr<kv::APPDATAWINDOW> window;
    std::shared_ptr<kv::TBROWSECONTROL> grid;
    long height = rows > 0 ? 60 + rows * 20 : 300;
    const auto fit_canvas = [&] {
        if (QWidget* c = window->canvas()) c->setMinimumSize(static_cast<int>(width + 20), static_cast<int>(height + 20));
    };
    if (in_window) {
        auto browse = kv::make_browse_window<kv::TBROWSEWIN>();
        window = browse;
        grid = browse->OTBC;
        if (!grid) return 1;
    } else {
        window = std::make_shared<kv::APPDATAWINDOW>();
        window->SIZE(kv::DIMENSION{width + 100, height + 200});
        // The grid is placed from the canvas's bottom: the canvas takes its full size first.
        fit_canvas();
        grid = kv::make_grid<kv::TBROWSECONTROL>(window.get(), 100, kv::POINT{10, 10}, kv::DIMENSION{width, height});
    }
    if (!fields.empty()) grid->SETFIELDS(kv::Usual(kvtool::arg_cp(fields)));
    grid->USE(kv::Usual(server));
    grid->BUILDCOLUMNS();
    window->SHOW();
    grid->SHOW();
    settle(*grid);
    // The height whose layout gives the rows asked for.
    for (int tries = 0; rows > 0 && grid->ROWCOUNT != rows && tries < 20; ++tries) {
        const long dh = (rows - grid->ROWCOUNT) * std::max(grid->ROWHEIGHT, 1L);
        height += dh;
        if (in_window) {
            // The window's own resizing stretches its grid.
            if (QWidget* w = window->HANDLE()) w->resize(w->width(), w->height() + static_cast<int>(dh));
            settle(*grid);
            continue;
        }
        window->SIZE(kv::DIMENSION{width + 100, height + 200});
        fit_canvas();
        grid->SIZE(kv::DIMENSION{width, height});
        grid->CONFIGURE();
        settle(*grid);
    }

    if (log_keys)
        grid->KEYEVENTBLOCK = kv::Usual(kv::CodeBlock([](const kv::Array& args) {
            std::cout << "key: " << (args.size() > 1 ? kv::key_code_of(args[1]) : 0) << "\n";
            return kv::Usual(1);
        }));
    if (QWidget* w = grid->HANDLE()) w->setFocus(Qt::OtherFocusReason);

    for (const Step& st : steps) {
        if (st.kind == "--keys") {
            for (const std::string& name : split(st.text, ',')) {
                int key = 0;
                Qt::KeyboardModifiers mods;
                QString text;
                if (!key_of(name, key, mods, text)) return kvtool::usage_error("unknown key " + name);
                // The focus widget: the grid, or the cell editor it opened.
                QWidget* to = QApplication::focusWidget();
                if (!to || !grid->HANDLE() || !grid->HANDLE()->isAncestorOf(to)) to = grid->HANDLE();
                QPointer<QWidget> p(to);
                QKeyEvent press(QEvent::KeyPress, key, mods, text);
                QApplication::sendEvent(p, &press);
                if (p) {
                    QKeyEvent release(QEvent::KeyRelease, key, mods, text);
                    QApplication::sendEvent(p, &release);
                }
                settle(*grid);
            }
            continue;
        }
        if (st.kind == "--set" || st.kind == "--column-set") {
            const auto eq = st.text.find('=');
            if (eq == std::string::npos) return kvtool::usage_error(use);
            std::string name = kv::UPPER(st.text.substr(0, eq));
            kv::ObjectPtr target = grid;
            if (st.kind == "--column-set") {
                const auto dot = name.find('.');
                if (dot == std::string::npos) return kvtool::usage_error(use);
                target = grid->GETCOLUMN(std::atol(name.substr(0, dot).c_str()));
                name = name.substr(dot + 1);
                if (!target) return kvtool::usage_error("no column " + st.text);
            }
            kv::ivar_put(*target, name, value_of(st.text.substr(eq + 1)));
            settle(*grid);
            continue;
        }
        for (const std::string& call : split(st.text, ',')) {
            std::vector<std::string> parts = split(call, ':');
            kv::Array args;
            for (std::size_t i = 1; i < parts.size(); ++i) args.push_back(value_of(parts[i]));
            kv::send(*grid, kv::UPPER(parts[0]), args);
            settle(*grid);
        }
    }

    if (in_window) std::cout << "caption: " << kvtool::quoted(window->CAPTION()) << "\n";
    std::cout << "rows:";
    for (long r : grid->AROWREC) std::cout << " " << r;
    std::cout << "\nrowpos: " << grid->ROWPOS << "\ncolpos: " << grid->COLPOS << "\nrecno: " << server->RECNO()
              << "\nstatus: " << kvtool::quoted(grid->ASTATUSLINE.size() > 3 ? grid->ASTATUSLINE[3].str() : std::string())
              << "\n";
    if (cells) {
        for (long j = 1; j <= grid->ROWCOUNT && j <= static_cast<long>(grid->AROWREC.size()); ++j) {
            const long rec = grid->AROWREC[static_cast<std::size_t>(j - 1)];
            if (rec == 0) continue;
            std::cout << rec << ":";
            for (long p : grid->AVISCOLUMNS) {
                kv::TbColumnPtr c = grid->GETCOLUMN(p);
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
    if (!png.empty() && grid->HANDLE() && !grid->HANDLE()->grab().save(QString::fromStdString(png), "PNG")) {
        std::cerr << "kvtool: Bild nicht geschrieben: " << png << "\n";
        return 1;
    }
    grid->DESTROY();
    window->DESTROY();
    return 0;
}

} // namespace

KVTOOL_COMMAND("browse", "TABLE.DBF [--make-order TAG=EXPR] [--order TAG] [--fields LIST] [--rows N] [--width PX] "
               "[--set NAME=VALUE] [--column-set N.NAME=VALUE] [--send NAME[:ARG[:ARG]],...] [--keys K1,K2,...] "
               "[--log-keys] [--cells] [--png FILE] [--window]",
               cmd_browse);
