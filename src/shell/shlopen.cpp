// The shell's open command: the file-set picker, the folder test with the
// index files of a set outside DATEN\, the opening check and the set's windows.
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/app.h"
#include "core/commanderrors.h"
#include "core/globals.h"
#include "data/setfiles.h"
#include "data/stagedfiles.h"
#include "files/asidememo.h"
#include "platform/gui/control.h"
#include "platform/gui/menu.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/statusbar.h"
#include "platform/gui/window.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/oserror.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/filespec.h"
#include "shell/shlwindow.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// The data directory on disk, as the rest of the shell finds it.
fs::path data_dir() {
    const std::string d = GETGLOBAL("DATENPATH").str();
    if (d.empty()) return runtime().default_dir.empty() ? fs::current_path() : native_path(runtime().default_dir);
    return data_dir_native(d);
}

// A folder made comparable: absolute, "." and ".." resolved, no trailing separator, upper case.
std::string folder_key(const fs::path& p) {
    std::error_code ec;
    fs::path a = fs::absolute(p, ec).lexically_normal();
    std::string s = program_path(a);
    while (s.size() > 1 && s.back() == '\\') s.pop_back();
    return UPPER(s);
}

// Runs an action when the scope is left, on every way out.
class AtScopeEnd {
public:
    explicit AtScopeEnd(std::function<void()> f) : f_(std::move(f)) {}
    ~AtScopeEnd() {
        try {
            f_();
        } catch (...) {
            // Already on a way out: what could not be undone stays.
        }
    }
    AtScopeEnd(const AtScopeEnd&) = delete;
    AtScopeEnd& operator=(const AtScopeEnd&) = delete;

private:
    std::function<void()> f_;
};

// What an opening changes at the shell: the menu with its toolbar, the index
// box and its label, the status text. Kept before, put back after a failure.
class ShellLook {
public:
    explicit ShellLook(SHLWINDOW& shell) : shell_(shell), meldung_(shell.CMELDUNG()) {
        if (auto menu = shell.MENU()) menu_ = menu->look();
        if (auto sb = shell.STATUSBAR()) status_ = sb->permanent_text();
        if (auto box = shell.index_box()) {
            box_enabled_ = box->ISENABLED();
            for (long i = 1; i <= box->ITEMCOUNT(); ++i) box_items_.emplace_back(box->GETITEM(i), box->GETITEMVALUE(i));
            box_current_ = box->CURRENTITEMNO();
        }
        if (auto label = shell.index_label()) label_enabled_ = label->ISENABLED();
    }

    void restore() const {
        if (auto menu = shell_.MENU()) menu->restore(menu_);
        shell_.CMELDUNG(meldung_);
        if (auto sb = shell_.STATUSBAR()) sb->permanent_text(status_);
        if (auto box = shell_.index_box()) {
            box->CLEAR();
            for (const auto& [text, value] : box_items_) box->ADDITEM(text, value);
            box->CURRENTITEMNO(box_current_);
            enable(*box, box_enabled_);
        }
        if (auto label = shell_.index_label()) enable(*label, label_enabled_);
    }

private:
    static void enable(CONTROL& c, bool on) {
        if (on) c.ENABLE();
        else c.DISABLE();
    }

    SHLWINDOW& shell_;
    MENU::Look menu_;
    std::string meldung_, status_;
    std::vector<std::pair<std::string, Usual>> box_items_;
    long box_current_ = 0;
    bool box_enabled_ = false, label_enabled_ = false;
};

// A memo file of the set's tables that a cut-off replacement left aside
// goes back before the set opens, and so do the set's files a cut-off
// restore or conversion left; FALSE, said in a box, when they cannot.
bool aside_memos_settled(WINDOW* owner, const std::string& caption, const std::string& file, bool birds) {
    const fs::path finds = resolve_path(file);
    if (!cut_replacements_settled(owner, caption, finds.parent_path(), {set_of(finds)})) return false;
    std::vector<fs::path> tables{finds};
    if (birds) tables.push_back(file_in(finds.parent_path(), path_stem(path_file(file)).substr(0, 6) + "NK.DBF"));
    if (const std::string why = aside_memos_refusal(tables); !why.empty()) {
        message_box(owner, caption, why + "\r\nDie Datei wird nicht geöffnet."_cp, MB_OK | MB_ICONSTOP);
        return false;
    }
    return true;
}

} // namespace

bool cut_replacements_settled(WINDOW* owner, const std::string& caption, const fs::path& folder,
                              const std::vector<std::string>& sets) {
    const auto say = [&](const std::string& text, bool put_right) {
        message_box(owner, caption, text, MB_OK | (put_right ? MB_ICONEXCLAMATION : MB_ICONSTOP));
    };
    // At the start also the folders outside DATEN\ where a replacement was begun.
    const bool settled = sets.empty() ? replacements_settled_at_start(folder, say)
                                      : replacements_settled({folder}, say, sets);
    // What a deletion of an earlier version left laid aside goes back.
    if (const std::string old = old_deletions_settled(folder); !old.empty())
        message_box(owner, caption, old, MB_OK | MB_ICONEXCLAMATION);
    return settled;
}

bool inside_set_folder(const std::string& openpath, const fs::path& data_folder) {
    return folder_key(native_path(openpath)) == folder_key(data_folder / "DATEN");
}

void delete_set_indexes(const fs::path& data_folder, const std::string& file, bool with_nest) {
    // The base from the file-name part only, so that a deletion never leaves INDEX\.
    const std::string base = path_stem(path_file(file));
    if (base.empty()) return;
    const fs::path index = resolve_native(data_folder / "INDEX");
    std::error_code ec;
    auto remove = [&](const std::string& name) {
        const fs::path p = resolve_native(index / fs::path(cp1252_to_utf8(name)));
        // A file another process holds open is kept; a missing one is no error.
        if (fs::exists(p, ec)) xbase::delete_file(p);
    };
    remove(base + ".CDX");
    if (with_nest) remove(base.substr(0, 6) + "NK.CDX");
}

SHLWINDOW& SHLWINDOW::DTAARTNEU() {
    KV_ROUTINE("SHLWINDOW:DTAARTNEU");
    auto keep = weak_from_this().lock();
    if (!class_creatable("DLGOPEN")) return *this;
    // A set whose files fail while it opens (a full disk, a folder that cannot
    // be written) is not opened: its windows close, the shell looks as before,
    // the index files made on the way go, and one box says why.
    CommandErrors errors(this, "Datei öffnen"_cp);
    CommandFolder index_files(errors, resolve_native(data_dir() / "INDEX"), true);
    ObjectPtr form, browse, nest;
    const ShellLook look(*this);
    const Usual openpath_before = GETGLOBAL("OPENPATH");
    const bool lindloesch_before = lindloesch_;
    const AtScopeEnd undo([&] {
        if (!errors.failed()) return;
        for (ObjectPtr* made : {&nest, &browse, &form}) {
            if (auto* w = dynamic_cast<WINDOW*>(made->get())) w->DESTROY();
        }
        if (nest && onestkart_ == nest) onestkart_.reset();
        if (browse && oartbrow_ == browse) oartbrow_.reset();
        if (form && oartneu_ == form) oartneu_.reset();
        look.restore();
        SETGLOBAL("OPENPATH", openpath_before);
        lindloesch_ = lindloesch_before;
    });
    // A set of the group that a command has at work (or cut off) with its
    // find table aside is missing from the list: its box comes before the list.
    const fs::path daten = resolve_native(data_dir() / "DATEN");
    std::vector<std::string> aside;
    for (const std::string& set : sets_with_journals(daten))
        if (!cartgru_.empty() && set.rfind(UPPER(cartgru_).substr(0, 1), 0) == 0 && !present(file_in(daten, set + "AV.DBF")))
            aside.push_back(set);
    if (!aside.empty() && !cut_replacements_settled(this, "Datei öffnen"_cp, daten, aside)) return *this;
    ObjectPtr dlg = create_instance("DLGOPEN", Array{Usual(ObjectPtr(keep)), Usual(cartgru_)});
    if (!dlg) return *this;
    std::string file;
    const Usual dir = ivar_get(*dlg, "ADIRECTORY");
    if (dir.is_array() && dir.array() && !dir.array()->empty()) {
        send(*dlg, "SHOW");
        file = ivar_get(*dlg, "FILENAME").str();
    } else {
        dlg->DESTROY();
        const unsigned reply = message_box(this, "Datei öffnen"_cp,
                                           "Keine Bestandsdatei gefunden!\r\nBestandsdatei neu anlegen?",
                                           MB_YESNO | MB_ICONQUESTION);
        if (reply == BOXREPLY_YES) try_send(*this, "NEUDATEI", {});
    }
    if (file.empty()) return *this;
    if (!aside_memos_settled(this, "Datei öffnen"_cp, file, cartgru_ == "V")) return *this;
    const std::string openpath = path_folder(file);
    SETGLOBAL("OPENPATH", Usual(openpath));
    const fs::path data = data_dir();
    if (!inside_set_folder(openpath, data)) {
        delete_set_indexes(data, file, cartgru_ == "V");
        lindloesch_ = true;
    } else {
        lindloesch_ = false;
    }
    auto spec = std::make_shared<FILESPEC>(file);
    Usual ok;
    if (!try_send(*this, "DATEITEST", {Usual(spec)}, &ok) || !ok.logic()) return *this;
    if (!class_creatable("DTAARTNEU")) return *this;
    form = create_instance("DTAARTNEU", Array{Usual(ObjectPtr(keep)), Usual(), Usual(), Usual(spec), Usual(cartgru_)});
    if (!form || errors.failed()) return *this;
    oartneu_ = form;
    if (class_creatable("DTAARTBROWSE")) {
        if ((browse = create_instance("DTAARTBROWSE", Array{Usual(ObjectPtr(keep))}))) {
            oartbrow_ = browse;
            if (has_access(*browse, "OTBROWSE")) {
                const Usual grid = ivar_get(*browse, "OTBROWSE");
                if (grid.is_object() && grid.object()) try_send(*grid.object(), "EXPOSE", {});
            }
        }
    }
    if (errors.failed()) return *this;
    const DIMENSION screen = screen_size();
    if (screen.width > 800 && screen.height > 600) try_send(*form, "SHOW", {});
    else try_send(*form, "SHOW", {Usual(1)});
    if (cartgru_ == "V" && class_creatable("DTANEST")) {
        if ((nest = create_instance("DTANEST", Array{Usual(ObjectPtr(keep)), Usual(), Usual(), Usual(spec)})))
            onestkart_ = nest;
    }
    if (errors.failed()) return *this;
    try_send(*form, "SETFOCUS", {});
    return *this;
}

} // namespace kv

namespace kv {

SHLWINDOW& SHLWINDOW::FUNDPKTAUSW() {
    KV_ROUTINE("SHLWINDOW:FUNDPKTAUSW");
    auto keep = weak_from_this().lock();
    // One evaluation window at a time: two would share the result table and
    // the work indexes under their fixed names and delete each other's.
    if (auto open = std::dynamic_pointer_cast<WINDOW>(map_evaluation_); open && open->is_open()) {
        try_send(*open, "SHOW", {});
        return *this;
    }
    const std::string initial = GETGLOBAL("DATENPATH").str() + "\\Daten\\";
    const std::string file = file_dialog(this, std::string(), initial,
                                         {{cartgru_ + "?????AV.DBF", "AV-Dateien"}, {"*.DBF", "alle DBF-Dateien"}}, 1, false);
    if (file.empty()) return *this;
    if (!aside_memos_settled(this, "Fundpunktauswertung", file, false)) return *this;
    // The window builds the missing indexes of the finds, the species list and
    // the map sheets: when one fails (a full disk), the window does not open,
    // the index files it made go, and one box says why.
    CommandErrors errors(this, "Fundpunktauswertung");
    CommandFolder index_files(errors, resolve_native(data_dir() / "INDEX"), true);
    const std::string openpath = path_folder(file);
    SETGLOBAL("OPENPATH", Usual(openpath));
    const fs::path data = data_dir();
    // Only the find-record index; LINDLOESCH belongs to the open set.
    if (!inside_set_folder(openpath, data)) delete_set_indexes(data, file, false);
    if (!class_creatable("DLGDBCAUS")) return *this;
    ObjectPtr w = create_instance("DLGDBCAUS", Array{Usual(ObjectPtr(keep)), Usual(path_stem(path_file(file))), Usual(cartgru_)});
    if (!w) return *this;
    if (errors.failed()) {
        try_send(*w, "ENDDIALOG", {});
        return *this;
    }
    map_evaluation_ = w;
    try_send(*w, "SHOW", {});
    return *this;
}

SHLWINDOW& SHLWINDOW::ADRANLEGEN() {
    KV_ROUTINE("SHLWINDOW:ADRANLEGEN");
    if (!class_creatable("DTAADRESSE")) return *this;
    auto keep = weak_from_this().lock();
    ObjectPtr w = create_instance("DTAADRESSE",
                                  Array{Usual(ObjectPtr(keep)), Usual(), Usual(), Usual(), Usual(true), Usual(true)});
    if (w) try_send(*w, "SHOW", {});
    return *this;
}

SHLWINDOW& SHLWINDOW::LITANLEGEN(const Usual& x) {
    KV_ROUTINE("SHLWINDOW:LITANLEGEN");
    if (!class_creatable("DTALITERATUR")) return *this;
    auto keep = weak_from_this().lock();
    ObjectPtr w = create_instance("DTALITERATUR", Array{Usual(ObjectPtr(keep)), Usual(), Usual(), Usual(true), x});
    if (w) try_send(*w, "SHOW", {});
    return *this;
}

namespace {
std::string context_of(const WINDOW* w) {
    HyperLabelPtr hl = w ? w->HYPERLABEL() : nullptr;
    return hl ? hl->HELPCONTEXT() : std::string();
}
bool form_or_dialog(const Object& o) { return o.is_instance_of("DTAARTNEU") || o.is_instance_of("DLGWINDOW"); }
} // namespace

std::string SHLWINDOW::help_topic() const {
    std::string topic;
    ObjectPtr o = GETFOCUSEDOBJECT();
    if (auto* c = dynamic_cast<CONTROL*>(o.get())) {
        if (c->is_instance_of("SLESTANDARD")) topic = context_of(c);
        else if (WINDOW* owner = c->owner()) topic = context_of(owner);
    } else if (auto* w = dynamic_cast<WINDOW*>(o.get())) {
        if (form_or_dialog(*w)) {
            topic = context_of(w);
        } else if (auto owner = w->owner_window(); owner && form_or_dialog(*owner)) {
            topic = context_of(owner.get());
        }
    }
    // A window without a help context falls back to the contents.
    return topic.empty() ? std::string("Contens") : topic;
}

void SHLWINDOW::HELPREQUEST(HELPREQUESTEVENT&) {
    if (ObjectPtr help = WINDOW::HELPDISPLAY()) try_send(*help, "SHOW", Array{Usual(help_topic())});
}

} // namespace kv
