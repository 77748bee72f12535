// The memo editor, the picture window and the open-error dialog by name,
// behind the framework's hooks, and the script steps that show them in a
// scripted run of the program.
#include <QApplication>
#include <QImage>
#include <QWidget>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <typeinfo>

#include "controls/boundcontrols.h"
#include "framework/dlgbitmap.h"
#include "framework/dlgopenerror.h"
#include "framework/frameworkhooks.h"
#include "framework/stdmemo.h"
#include "grid/tbcelledit.h"
#include "platform/script/scriptrun.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
const char* flag(bool on) { return on ? ".T." : ".F."; }

// A line for the snap log of a scripted run.
void snap_line(const std::string& utf8) {
    const char* log = std::getenv("KORVAN_SNAPLOG");
    if (!log || !*log) return;
    if (std::FILE* f = std::fopen(log, "ab")) {
        std::fwrite(utf8.data(), 1, utf8.size(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

// "WORD REST": the first word and the text after its blank.
std::pair<std::string, std::string> first_word(const std::string& s) {
    const auto blank = s.find(' ');
    if (blank == std::string::npos) return {s, {}};
    return {s.substr(0, blank), s.substr(blank + 1)};
}

// memoedit EDITABLE TEXT: the grid's call of the memo editor; logs the text and the changed flag it returns.
bool memoedit_step(WINDOW&, const std::string& rest) {
    auto [editable, text] = first_word(rest);
    Usual value(utf8_to_cp1252(text));
    Usual changed;
    MEMOEDIT(Usual(), Usual("Edit..."), value, Usual(editable == "1"), changed);
    snap_line("memoedit " + snap_quoted(value.str()) + " " + flag(changed.logic()));
    return true;
}

std::vector<std::shared_ptr<DLGBITMAP>>& shown_pictures() {
    static std::vector<std::shared_ptr<DLGBITMAP>> list;
    return list;
}

// bitmap RESOURCE FILE: a picture window on the active window; logs its
// resource, title, picture file, size and the colour at its centre.
bool bitmap_step(WINDOW& target, const std::string& rest) {
    auto [resource, file] = first_word(rest);
    char* end = nullptr;
    const double n = std::strtod(resource.c_str(), &end);
    const Usual res = !resource.empty() && end && *end == '\0' ? Usual(n) : Usual(utf8_to_cp1252(resource));
    auto dlg = std::make_shared<DLGBITMAP>(target.weak_from_this().lock(), res);
    dlg->BITMAP(Usual(utf8_to_cp1252(file)));
    dlg->SHOW();
    dlg->DRAWBITMAP();
    shown_pictures().push_back(dlg);
    QWidget* w = dlg->HANDLE();
    if (!w) return false;
    QApplication::processEvents();
    const QImage shot = w->grab().toImage();
    const QColor centre = shot.isNull() ? QColor() : shot.pixelColor(shot.width() / 2, shot.height() / 2);
    snap_line("bitmap " + std::to_string(dlg->RESOURCE()) + " " + snap_quoted(dlg->WINDOW::CAPTION()) + " " +
              snap_quoted(dlg->BITMAP()) + " " + std::to_string(w->width()) + "x" + std::to_string(w->height()) +
              " " + centre.name().toStdString());
    return true;
}

// opendb FILE: the retrying open inside a guarded block; logs the ok flag,
// whether the recovery part ran and whether the handler from before is back.
bool opendb_step(WINDOW&, const std::string& rest) {
    const std::string before = error_handler() ? error_handler().target_type().name() : "";
    bool ok = false;
    std::shared_ptr<DBSERVER> server;
    const bool completed = guarded([&] { server = OPENDBSERVER(Usual(utf8_to_cp1252(rest)), Usual(true), Usual(), ok); });
    const std::string after = error_handler() ? error_handler().target_type().name() : "";
    snap_line(std::string("opendb ok ") + flag(ok) + " recovered " + flag(!completed) + " handler " +
              flag(before == after) + " used " + flag(server && server->USED()));
    if (server) server->CLOSE();
    return true;
}

void define_all() {
    // The editor's controls are known by class (a framework push button is a push button).
    register_bound_control_classes();
    define_class("FMSTDMEMO", "APPDIALOGWINDOW");
    define_class("STDMEMO", "FMSTDMEMO")
        .factory([](const Array& a) { return std::make_shared<STDMEMO>(arg(a, 0), arg(a, 1), arg(a, 2), arg(a, 3)); })
        .access<STDMEMO>("VALUE", [](STDMEMO& m, const Array&) { return Usual(m.VALUE()); })
        .assign<STDMEMO>("VALUE", [](STDMEMO& m, const Array& a) { m.VALUE(arg(a, 0)); })
        .access<STDMEMO>("VALUECHANGED", [](STDMEMO& m, const Array&) { return Usual(m.VALUECHANGED()); })
        .access<STDMEMO>("MEMOPBCAPTION", [](STDMEMO& m, const Array&) {
            Array out;
            for (const std::string& c : m.MEMOPBCAPTION()) out.push_back(Usual(c));
            return Usual(out);
        })
        .assign<STDMEMO>("MEMOPBCAPTION", [](STDMEMO& m, const Array& a) { m.MEMOPBCAPTION(arg(a, 0)); })
        .method<STDMEMO>("EDITMODIFIED", [](STDMEMO& m, const Array& a) {
            m.EDITMODIFIED(arg(a, 0));
            return Usual(m.shared_from_this());
        })
        .method<STDMEMO>("MODIFYHANDLER", [](STDMEMO& m, const Array& a) {
            m.MODIFYHANDLER(arg(a, 0));
            return Usual(m.shared_from_this());
        })
        .method<STDMEMO>("PBSAVE", [](STDMEMO& m, const Array&) { m.PBSAVE(); })
        .method<STDMEMO>("PBCANCEL", [](STDMEMO& m, const Array&) { m.PBCANCEL(); });

    define_class("DLGBITMAP", "DIALOGWINDOW")
        .factory([](const Array& a) {
            return std::make_shared<DLGBITMAP>(arg(a, 0).is_object() ? arg(a, 0).object() : nullptr, arg(a, 1),
                                               arg(a, 2), arg(a, 3), arg(a, 4), arg(a, 5));
        })
        .access<DLGBITMAP>("BITMAP", [](DLGBITMAP& d, const Array&) { return Usual(d.BITMAP()); })
        .assign<DLGBITMAP>("BITMAP", [](DLGBITMAP& d, const Array& a) { d.BITMAP(arg(a, 0)); })
        .access<DLGBITMAP>("CAPTION", [](DLGBITMAP& d, const Array&) { return Usual(d.CAPTION()); })
        .assign<DLGBITMAP>("CAPTION", [](DLGBITMAP& d, const Array& a) { d.CAPTION(arg(a, 0)); })
        .method<DLGBITMAP>("DRAWBITMAP", [](DLGBITMAP& d, const Array&) {
            d.DRAWBITMAP();
            return Usual(d.shared_from_this());
        });
}

void register_all() {
    define_memo_classes();

    auto& hooks = framework_hooks();
    hooks.memo_edit = [](WINDOW* owner, const std::string& caption, const std::string& text, bool editable,
                         bool& changed, const std::vector<std::string>& captions) {
        Usual value(text), flag_changed(false);
        Array caps;
        for (const std::string& c : captions) caps.push_back(Usual(c));
        const Usual o = owner ? Usual(owner->weak_from_this().lock()) : Usual();
        MEMOEDIT(o, caption.empty() ? Usual() : Usual(caption), value, Usual(editable), flag_changed,
                 caps.empty() ? Usual() : Usual(caps));
        changed = flag_changed.logic();
        return value.is_string() ? value.str() : text;
    };
    // The grid's memo cells edit through the same editor.
    memo_text_editor() = [](WINDOW* owner, const std::string& caption, const std::string& text, bool editable,
                            bool& changed, bool unsaved) {
        if (unsaved && editable)
            return edit_unsaved_memo(owner ? Usual(owner->weak_from_this().lock()) : Usual(), caption, text, changed);
        return framework_hooks().memo_edit(owner, caption, text, editable, changed, {});
    };
    hooks.std_memo_button = [](const Usual& captions) { return std_memo_button(captions); };
    hooks.open_db_server = [](const std::string& file, const Usual& shared, const Usual& read_only) {
        bool ok = false;
        return OPENDBSERVER(Usual(file), shared, read_only, ok);
    };

    register_script_step("memoedit", memoedit_step);
    register_script_step("bitmap", bitmap_step);
    register_script_step("opendb", opendb_step);
}

} // namespace

void define_memo_classes() {
    static std::once_flag once;
    std::call_once(once, define_all);
}

void register_memo_classes() {
    static std::once_flag once;
    std::call_once(once, register_all);
}

} // namespace kv
