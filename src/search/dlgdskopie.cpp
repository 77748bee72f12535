/*
 * Builds a dialog in two layers and runs copy and delete over the record numbers marked in its
 * grid. The base class makes the controls from a template and puts a live grid in place of the
 * template's custom control. The derived constructor finds the file through the shell's OARTNEU
 * form, opens a table server of its own on it and binds it to the grid. If that fails, server_
 * stays null, and SHOW, PSHKOPIEREN and PSHLOESCHEN return at once. The grid's AMARK list links
 * the steps: both actions read it, and PSHLOESCHEN writes back the records it could not delete.
 */
#include "search/dlgdskopie.h"

#include <QWidget>
#include <mutex>

#include "core/commanderrors.h"
#include "core/globals.h"
#include "data/dbmelvos.h"
#include "grid/mark_tbcwin.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/gui/drawing.h"
#include "platform/gui/boxseam.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"
#include "search/markcopy.h"
#include "search/searchrun.h"
#include "search/tbrowseread.h"

namespace kv {

namespace {

// A missing argument gives an empty Usual instead of a read past the end of the array.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
// Null stands for anything that is not an object, so the lookups below can chain a cast or a null
// test onto it.
ObjectPtr object_of(const Usual& v) { return v.is_object() ? v.object() : nullptr; }

// Built on first use and kept for the life of the program, so references and item pointers taken
// from it stay valid. Id 100 is only a placeholder for the grid; its place and style are read
// again when the grid is made.
const DIALOGTEMPLATE& copy_template() {
    static const DIALOGTEMPLATE t{
        "dlgDSKopie_fm",
        467,
        235,
        {
            {100, "CUSTOMCONTROL", "", "TBC1", WS_CHILD | WS_BORDER | WS_TABSTOP, 8, 4, 453, 204},
            {101, "PUSHBUTTON", "Markierte Datensätze kopieren"_cp, "PSHKOPIEREN", WS_TABSTOP, 149, 216, 128, 13},
            {102, "PUSHBUTTON", "Markierte Datensätze löschen"_cp, "PSHLOESCHEN", WS_TABSTOP, 301, 216, 128, 13},
            {103, "PUSHBUTTON", "&Abbrechen", "PSHCANCEL", WS_TABSTOP, 37, 216, 53, 13},
        }};
    return t;
}

struct ColumnOrder {
    const char* caption;
    const char* order;
};
// The captions must be upper-case and without outer blanks, because the constructor compares them
// with a heading trimmed and upper-cased first. A heading " Gk-r " becomes "GK-R" and gets the
// order GK_R; a heading not listed here is given no order.
constexpr ColumnOrder kColumnOrders[] = {{"ART", "ART"},           {"DATUM", "DATUM"}, {"QUADRANT", "QUA_LOKAL"},
                                         {"ORTSNAME", "ORTSNAME"}, {"GK-R", "GK_R"},  {"BIOTOP", "BIO_ART"}};

// The key may come as a plain number or as the first element of an array. Anything else gives 0,
// which CHOICEHANDLER passes on to the grid as an ordinary key.
long key_of(const Usual& v) {
    if (v.is_array() && !v.array()->empty()) return static_cast<long>((*v.array())[0].integer());
    return v.is_number() ? static_cast<long>(v.integer()) : 0;
}

} // namespace

// Space (32) counts as handled even when the grid is not a MARK_TBCWIN; then no mark changes.
long CHOICEHANDLER(BASETBROWSE& grid, long key) {
    if (key != 32) return 1;
    if (auto* mark = dynamic_cast<MARK_TBCWIN*>(&grid)) mark->MARKREC();
    return 0;
}

DLGDSKOPIE_FM::DLGDSKOPIE_FM(ObjectPtr owner) : APPDIALOGWINDOW(std::move(owner), "dlgDSKopie_fm", true) {
    KV_ROUTINE("DLGDSKOPIE_FM:INIT");
    register_copy_dialog_classes();
    PREINIT();
    HYPERLABEL(make_hyperlabel("DLGDSKOPIE_FM", "Ausgewählte Datensätze kopieren oder löschen"_cp));
    all_ = build_from_template(*this, copy_template());
    for (const ControlPtr& c : all_)
        if (auto b = std::dynamic_pointer_cast<PUSHBUTTON>(c)) {
            // No button may be the default one, so that Return does not start a copy or a
            // deletion.
            b->set_default(false);
            // The label takes the button's own symbol name, which is also the name its handler is
            // registered under in register_copy_dialog_classes.
            b->HYPERLABEL(make_hyperlabel(b->NAMESYM().name(), b->CAPTION()));
        }
    if (const TEMPLATEITEM* row = copy_template().item(100)) {
        // The placeholder has to go before the grid is created, since the grid takes over its id
        // 100.
        if (CONTROL* old = control_by_id(100)) {
            old->DESTROY();
            release_control(*old);
        }
        // Position, size and style come from the same template row, so a change to the row in
        // copy_template moves the grid with it.
        const auto [origin, size] = item_placement(*this, *row);
        grid_ = make_grid<MARK_TBCWIN>(this, 100, origin, size, static_cast<long>(row->style), Usual("APP32"));
    }
    if (grid_) {
        grid_->HYPERLABEL(make_hyperlabel("TBC1", ""));
        grid_->ENABLE3D(Usual(true));
        grid_->ENABLEGRID = true;
        grid_->ENABLEEDIT(Usual(false));
        // The grid is created after the buttons, and Qt tabs in order of creation; without this
        // call it would come last instead of before the copy button. Both handles must exist.
        if (CONTROL* first = control("PSHKOPIEREN"); first && grid_->HANDLE() && first->HANDLE())
            QWidget::setTabOrder(grid_->HANDLE(), first->HANDLE());
    }
    CAPTION("Ausgewählte Datensätze kopieren oder löschen"_cp);
    POSTINIT();
}

// Each early return leaves server_ null, which is how the rest of the class knows that there is no
// table. The order below matters: server open, bound to the grid, layout applied, and only then
// the columns walked and the grid configured and shown.
DLGDSKOPIE::DLGDSKOPIE(ObjectPtr owner) : DLGDSKOPIE_FM(std::move(owner)) {
    KV_ROUTINE("DLGDSKOPIE:INIT");
    ObjectPtr s = shell();
    ObjectPtr form = s && has_access(*s, "OARTNEU") ? object_of(ivar_get(*s, "OARTNEU")) : nullptr;
    const Usual file = form && has_access(*form, "FILE") ? ivar_get(*form, "FILE") : Usual();
    if (!file.is_string() || file.str().empty() || !grid_) return;
    auto server = std::make_shared<DBMELVOS>();
    // The server is still local here, so a failed INIT closes it on the spot and the destructor
    // has nothing to close.
    if (!server->INIT(file)) {
        server->CLOSE();
        return;
    }
    server_ = server;
    server_->GOTOP();
    grid_->USE(Usual(ObjectPtr(server_)));
    TBSERVER = Usual(ObjectPtr(server_));
    TBROWSEREAD();
    apply_browse_layout(*grid_, *server_, layout_);
    grid_->ENABLESEARCH(Usual(true));
    grid_->LINECURSOR = true;
    grid_->SETSTYLE(Usual(3L), Usual(false));
    // The block gets the grid first and the key second. Without a usable grid it answers 1, the
    // same as for a key that CHOICEHANDLER does not handle.
    grid_->KEYEVENTBLOCK = Usual(CodeBlock([](const Array& a) -> Usual {
        auto* grid = a.empty() ? nullptr : dynamic_cast<BASETBROWSE*>(object_of(a[0]).get());
        if (!grid) return Usual(1L);
        return Usual(CHOICEHANDLER(*grid, key_of(arg(a, 1))));
    }));
    // Column positions count from 1, so COLCOUNT itself is included.
    for (long pos = 1; pos <= grid_->COLCOUNT; ++pos) {
        TbColumnPtr col = grid_->GETCOLUMN(pos);
        if (!col) continue;
        const Usual& h = col->HEADING();
        // A heading that is not a string becomes an empty name and matches no entry.
        const std::string name = UPPER(ALLTRIM(h.is_string() ? h.str() : std::string()));
        for (const ColumnOrder& o : kColumnOrders)
            if (name == o.caption) {
                col->COLORDER(Usual(o.order));
                break;
            }
    }
    grid_->CONFIGURE();
    grid_->SHOW();
    // Space belongs to the grid: it has the focus, not a button.
    OFOCUSCTRL = grid_;
}

// The table was opened by this dialog and not borrowed from the entry form, so it is closed here.
DLGDSKOPIE::~DLGDSKOPIE() {
    if (server_) server_->CLOSE();
}

// Goes up two levels, from this dialog to its owner and on to that window's owner. Null when the
// direct owner is not a WINDOW, so callers test the result before asking it for anything.
ObjectPtr DLGDSKOPIE::shell() const {
    ObjectPtr owner = OWNER();
    auto* w = dynamic_cast<WINDOW*>(owner.get());
    return w ? w->OWNER() : nullptr;
}

void DLGDSKOPIE::SHOW(int state) {
    if (!server_) return;
    DLGDSKOPIE_FM::SHOW(state);
}

void DLGDSKOPIE::PSHKOPIEREN() {
    KV_ROUTINE("DLGDSKOPIE:PSHKOPIEREN");
    // Holds the dialog alive while the file dialog and the message boxes run, since it could be
    // closed in the meantime.
    auto keep = weak_from_this().lock();
    if (!server_ || !grid_ || !server_->FILESPEC()) return;
    ObjectPtr s = shell();
    // Without a readable CARTGRU the group falls back to "L", which also decides the pattern
    // offered in the file dialog.
    const std::string group =
        s && has_access(*s, "CARTGRU") && ivar_get(*s, "CARTGRU").is_string() ? ivar_get(*s, "CARTGRU").str() : "L";
    const Usual data = GETGLOBAL("DATENPATH");
    const std::string data_dir = data.is_string() ? data.str() : std::string();
    const ResultGroup g = result_group(group);
    const std::string chosen = file_dialog(this, "Datensätze kopieren - Suchergebnis speichern"_cp,
                                           GETDEFAULT() + "DATEN\\" + g.pattern,
                                           {{g.pattern, g.description}}, 1, true);

    SearchRunSource source;
    source.find_path = server_->FILESPEC()->FULLPATH();
    // The first six characters of the file name form the stem. A table named ABCDEFGH.DBF gives
    // ABCDEF, and the nest table is then assumed to be ABCDEFNK.DBF.
    source.stem = path_stem(source.find_path).substr(0, 6);
    source.nest_name = source.stem + "NK.DBF";
    // When the shell's nest card form has a table open, the name of that file replaces the one
    // derived from the stem.
    if (s && has_access(*s, "ONESTKART"))
        if (ObjectPtr card = object_of(ivar_get(*s, "ONESTKART")); card && has_access(*card, "SERVER"))
            if (auto nest = std::dynamic_pointer_cast<DBSERVER>(object_of(ivar_get(*card, "SERVER")));
                nest && nest->FILESPEC())
                source.nest_name = path_file(nest->FILESPEC()->FULLPATH());
    // The list may hold the single 0 that PSHLOESCHEN leaves for "no marks"; it is passed on as it
    // stands.
    std::vector<long> marks;
    for (const Usual& entry : Array(grid_->AMARK)) marks.push_back(static_cast<long>(entry.integer()));

    CopyRunIo io;
    io.box = [this](const std::string& caption, const std::string& text, unsigned style) -> unsigned {
        return windows_id_of_reply(message_box(this, caption, text, style));
    };
    // Set only when the shell offers the check. The lambda holds the shell by shared pointer, so
    // it stays alive as long as the callback does.
    if (s && has_method(*s, "CHECKDBSTRUCTURE"))
        io.check_structure = [s](const std::string& path, std::string_view layout) {
            return static_cast<long>(send(*s, "CHECKDBSTRUCTURE", {Usual(path), Usual(std::string(layout))}).num());
        };
    io.clear_marks = [this] {
        // Each marked record in turn, its mark toggled where it stands.
        for (const Usual& entry : Array(grid_->AMARK)) {
            const long id = static_cast<long>(entry.integer());
            if (id <= 0 || !grid_->GOTO(id)) continue;
            grid_->MARKREC(Usual(false));
        }
        grid_->REFRESHALL();
    };
    // A target that cannot take the copies is said in one box.
    CommandErrors errors(this, "Datensätze kopieren"_cp);
    copy_marked(group, data_dir, source, chosen, marks, io);
}

// Works through the marked records one by one, and a record that fails does not undo the ones
// before it. A find is deleted only with its lock held and, where it has a nest card in the open
// nest table, only together with that card.
void DLGDSKOPIE::PSHLOESCHEN() {
    KV_ROUTINE("DLGDSKOPIE:PSHLOESCHEN");
    auto keep = weak_from_this().lock();
    if (!server_ || !grid_) return;
    // Return on the question keeps the records.
    if (message_box(this, "Löschen"_cp, "Markierte Datensätze löschen ?"_cp,
                    MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != BOXREPLY_YES)
        return;
    ObjectPtr s = shell();
    // Nest cards are looked up for group "V" alone. If no card form is open, nest stays null and
    // the find records are deleted by themselves.
    const bool birds = s && has_access(*s, "CARTGRU") && ivar_get(*s, "CARTGRU").str() == "V";
    std::shared_ptr<DBSERVER> nest;
    if (birds && has_access(*s, "ONESTKART"))
        if (ObjectPtr card = object_of(ivar_get(*s, "ONESTKART")); card && has_access(*card, "SERVER"))
            nest = std::dynamic_pointer_cast<DBSERVER>(object_of(ivar_get(*card, "SERVER")));
    // Collects what stays marked. With marks 5, 9 and 12, if 9 merely cannot be locked, 12 is
    // still tried and kept is {9}. If deleting 9 sets errors.failed(), 12 is not tried and kept is
    // {9, 12}.
    Array kept;
    // A record the table cannot take back is said in one box; it and the
    // records after it stay, marked.
    CommandErrors errors(this, "Löschen"_cp);
    for (const Usual& entry : Array(grid_->AMARK)) {
        const long id = static_cast<long>(entry.integer());
        // A 0 is the entry for "no marks", not a record.
        if (id == 0) continue;
        if (errors.failed()) {
            kept.emplace_back(id);
            continue;
        }
        // A record that cannot be reached drops out of the marks and is not counted as a failure.
        if (!server_->GOTO(id)) continue;
        // Both locks first: a record whose card cannot be had stays, and so does its card.
        bool ok = server_->RLOCK(Usual(id));
        bool card = false;
        if (ok && nest && nest->USED()) {
            const Usual refnr = server_->FIELDGET(Usual("REFNR"));
            // Only a REFNR above 0 is looked up. A find without one, or without a matching card,
            // is deleted alone.
            card = refnr.num() > 0 && nest->SEEK(refnr);
            if (card && !nest->RLOCK()) ok = false;
        }
        // The find and its card as one: a card that cannot be deleted puts the find back.
        if (ok && card) ok = server_->delete_with([&] { return nest->DELETE_(); });
        else if (ok) ok = server_->DELETE_();
        // Nothing was deleted for this record, so its locks are given back and it stays marked for
        // another try.
        if (!ok) {
            server_->UNLOCK(Usual(id));
            if (card) nest->UNLOCK();
            kept.emplace_back(id);
        }
    }
    // The list is not left empty: a single 0 stands for no marks, and the loops over AMARK in this
    // class allow for it.
    grid_->AMARK = kept.empty() ? Array{Usual(0L)} : kept;
    grid_->REFRESHALL();
    // The count is shown only for failures that errors did not record, so the user gets one box
    // and not two.
    if (!kept.empty() && !errors.failed())
        message_box(this, "Löschen"_cp,
                    std::to_string(kept.size()) + " Datensätze konnten nicht gelöscht werden!"_cp, MB_ICONEXCLAMATION);
}

void DLGDSKOPIE::PSHCANCEL() { ENDDIALOG(0); }

// Has to run before DLGKOMPLEX::PSHKOPIE can create the dialog by name. The call in the base
// constructor covers dialogs made directly, and call_once makes repeated calls harmless.
void register_copy_dialog_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        define_class("DLGDSKOPIE_FM", "APPDIALOGWINDOW");
        using D = DLGDSKOPIE;
        // Only this class gets a factory, with the owner as its first argument; a missing owner
        // becomes null.
        define_class("DLGDSKOPIE", "DLGDSKOPIE_FM")
            .factory([](const Array& a) { return std::make_shared<D>(object_of(arg(a, 0))); })
            .access<D>("CFIELDS", [](D& d, const Array&) { return Usual(d.CFIELDS()); })
            .access<D>("CHEADER", [](D& d, const Array&) { return Usual(d.CHEADER()); })
            .access<D>("ACOUNT", [](D& d, const Array&) { return Usual(d.ACOUNT()); })
            .method<D>("TBROWSEREAD", [](D& d, const Array&) { d.TBROWSEREAD(); })
            .method<D>("PSHLOESCHEN", [](D& d, const Array&) { d.PSHLOESCHEN(); })
            .method<D>("PSHKOPIEREN", [](D& d, const Array&) { d.PSHKOPIEREN(); })
            .method<D>("PSHCANCEL", [](D& d, const Array&) { d.PSHCANCEL(); });
    });
}

} // namespace kv
