// The table view: its designer (template "DTAARTBROWSE_FM"), its making over
// the entry form's find-record server, its commands and events.
#include "records/dtaartbrowse.h"

#include <QWidget>
#include <cstdlib>
#include <mutex>

#include "core/commanderrors.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "core/strfuncs.h"
#include "data/mydbserver.h"
#include "platform/gui/commands.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/gui/event.h"
#include "platform/gui/menu.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/hyperlabel.h"
#include "platform/runtime/text.h"
#include "records/orderstatus.h"
#include "records/recorddelete.h"

namespace kv {

// The default columns. This list, the captions and the widths run in parallel with 27 entries
// each, so a column added, removed or moved in one must change in all three.
const char* const PUNKTTAB_FELDER =
    "art,datum,uhrzeit,schu_geb,ortsname,ortlokal,rl_kat,gk_r,gk_h,quadr,kreis,toleranz,anzahl,maennl,weibl,adult, "
    "immat, anzspez,verh,biotop,komment,beobacht,lit,hoehe,nachweis,quelle,sperr";
// The blanks after the commas do no harm, since INIT trims each width before it is converted.
const char* const PUNKTTAB_BREITE = "4, 10, 7, 10, 15, 15, 4, 7, 7, 8, 4, 3, 5, 4, 4, 4, 4, 5, 5, 8, 10, 15, 6, 4, 6, 6, 6";

// Built at the first call and kept. The upper-cased captions are also the names that
// apply_column_settings compares with, QUADRANT for the field quadr, so a caption changed here
// needs its entry there changed as well.
const std::string& punkttab_captions() {
    static const std::string c =
        "Art,Datum,Uhrzeit,Schutzgebiet,Ortsname,Beobachtungsort,Rl-Kat,GK-R,GK-H,Quadrant,Kreis,Toleranz,Anzahl,"_cp
        "Männl.,Weibl.,Adult,Immat,Anzspez,Verhalten,Biotop,Kommentar,Beobachter,Literatur,Höhe,Nachweis,Quelle,"_cp
        "Sperrvermerk"_cp;
    return c;
}

namespace {

// Shell menu items of the two views.
constexpr unsigned kViewForm = 14985, kViewTable = 14986;
// The shell's toolbar order box.
constexpr unsigned kOrderBox = 202;

// The order of the rows matters as well as their positions: build_controls links the tab order in
// it, from the grid through the four buttons. The names are the keys button_description looks up.
DIALOGTEMPLATE browse_template() {
    DIALOGTEMPLATE t{"DTAARTBROWSE_FM", 529, 295, {}};
    t.items.push_back({104, "TBROWSECONTROL", "", "TBC1", WS_CHILD | WS_TABSTOP, 2, 2, 525, 270});
    t.items.push_back({103, "PUSHBUTTON", "&Neu", "PSHNEU", 0, 2, 277, 56, 14});
    t.items.push_back({100, "PUSHBUTTON", "&Löschen"_cp, "PSHLOESCHEN", 0, 62, 277, 56, 14});
    t.items.push_back({101, "PUSHBUTTON", "&Koordinaten", "PSHKARTEN", 0, 122, 277, 56, 14});
    t.items.push_back({102, "PUSHBUTTON", "&Maske", "PSHMASKE", 0, 182, 277, 56, 14});
    return t;
}

std::string button_description(const std::string& name) {
    if (name == "PSHNEU") return "Leeren Datensatz anfügen"_cp;
    if (name == "PSHLOESCHEN") return "Datensatz löschen"_cp;
    if (name == "PSHKARTEN") return "Kartenanzeige öffnen"_cp;
    if (name == "PSHMASKE") return "Umschalten zur Eingabemaske ";
    return {};
}

ObjectPtr object_of(const Usual& v) { return v.is_object() ? v.object() : nullptr; }
// Reads a member by name and gives an empty Usual when the object is null or has no such access.
// The shell and its forms are reached this way, so a shell lacking one of the members is
// tolerated.
Usual member(const ObjectPtr& o, std::string_view name) { return o && has_access(*o, name) ? ivar_get(*o, name) : Usual(); }
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

} // namespace

// ---------------------------------------------------------------- designer

DTAARTBROWSE_FM::DTAARTBROWSE_FM(ObjectPtr owner) : APPDATAWINDOW(std::move(owner), "DTAARTBROWSE_FM") {
    KV_ROUTINE("DTAARTBROWSE_FM:INIT");
    const DIALOGTEMPLATE t = browse_template();
    take_template_size(*this, t, true);
    HYPERLABEL(make_hyperlabel("DTAARTBROWSE_FM", ""));
    CAPTION("");
}

// Makes the controls from the template in row order. The grid is handled apart from the buttons
// because it is kept in tbc1_, from which INIT takes it.
void DTAARTBROWSE_FM::build_controls() {
    const DIALOGTEMPLATE t = browse_template();
    QWidget* previous = nullptr;
    for (const TEMPLATEITEM& row : t.items) {
        ControlPtr c;
        if (row.cls == "TBROWSECONTROL") {
            tbc1_ = TBROWSECONTROL::from_item(*this, t, row.id, Usual("APP32"));
            if (tbc1_) {
                tbc1_->HYPERLABEL(make_hyperlabel(row.name, "Fundpunkte"));
                tbc1_->ENABLE3D(Usual(true));
                tbc1_->ENABLEGRID = true;
                // Editing is off for the grid as a whole here; INIT allows it again column by
                // column.
                tbc1_->ENABLEEDIT(Usual(false));
                // The grid follows the window's size; the buttons keep their row.
                tbc1_->RESIZEORIGIN(Usual(1));
                tbc1_->RESIZEENABLE(Usual(true));
            }
            c = tbc1_;
        } else {
            c = control_from_row(*this, row);
            if (c) c->HYPERLABEL(make_hyperlabel(row.name, row.text, button_description(row.name)));
        }
        // A control that could not be made is left out of both the tab chain and all_. The next
        // one is then linked to the last control that does exist.
        if (!c || !c->HANDLE()) continue;
        if (previous) QWidget::setTabOrder(previous, c->HANDLE());
        previous = c->HANDLE();
        all_.push_back(std::move(c));
    }
}

// ---------------------------------------------------------------- making

DTAARTBROWSE::DTAARTBROWSE(ObjectPtr owner) : DTAARTBROWSE_FM(owner), shell_(owner) {}

// Asked from the shell at each call and not stored, so the result is null whenever the shell holds
// no entry form, and callers must test it.
ObjectPtr DTAARTBROWSE::entry_form() const { return object_of(member(shell(), "OARTNEU")); }

// The grid's own server comes first. Before INIT has attached one, or when the grid has none, the
// entry form is asked for its MELVOS server; without a form the result is null.
std::shared_ptr<MYDBSERVER> DTAARTBROWSE::melvos() const {
    if (grid_)
        if (auto s = std::dynamic_pointer_cast<MYDBSERVER>(grid_->attached_server())) return s;
    ObjectPtr form = entry_form();
    if (!form || !has_method(*form, "GETSERVER")) return nullptr;
    return send(*form, "GETSERVER", {Usual(Symbol("MELVOS"))}).as<MYDBSERVER>();
}

// Must run after the view is held by a shared_ptr, since the blocks and the shell get the view
// through weak_from_this. The constructor is too early for that, which is why the factory calls
// INIT as a second step. Within it the layout is read first, then the server attached, the columns
// built, and the per-column settings laid on top.
DTAARTBROWSE& DTAARTBROWSE::INIT() {
    KV_ROUTINE("DTAARTBROWSE:INIT");
    build_controls();
    // No "next window" entry with its separator, and no Close.
    window_menu().delete_by_position(8);
    // Position 8 had to go first: removing 7 before it would have moved the other entry up to 7.
    window_menu().delete_by_position(7);
    // Fills the field, caption and width lists that the grid set-up below reads.
    TBROWSEREAD();
    window_menu().enable_command(SC_CLOSE, false);
    refresh_window_menu();

    grid_ = tbc1_;
    // Without a grid nothing further is set up, and the shell is not told of this view here.
    if (!grid_) return *this;
    std::shared_ptr<MYDBSERVER> server = melvos();
    // The entry form owns the server: the grid lets it go without closing it.
    if (server) grid_->USE(Usual(ObjectPtr(server)), Usual(false));
    grid_->SETSTYLE(Usual(6), Usual(true));

    // Fields and headers must be in place before BUILDCOLUMNS, and the loop below works on the
    // columns it made.
    grid_->SETFIELDS(Usual(felder_));
    grid_->SETHEADERS(Usual(caption_));
    grid_->BUILDCOLUMNS();
    grid_->ENABLESEARCH(Usual(true));

    // Needed only for the fallback width. Without a server it is empty, and a column without a
    // listed width keeps the one it has.
    const Array structure = server ? server->DBSTRUCT() : Array();
    for (long i = 1; i <= static_cast<long>(grid_->ACOL().size()); ++i) {
        TbColumnPtr col = grid_->GETCOLUMN(i);
        if (!col) continue;
        // Columns count from 1 and widths from 0: column 2 of the default layout takes breite_[1],
        // the text 10 after trimming.
        const auto at = static_cast<std::size_t>(i - 1);
        if (at < breite_.size()) {
            col->CHARCOUNT = std::atol(ALLTRIM(breite_[at]).c_str());
        } else if (col->FIELDPOS >= 1 && col->FIELDPOS <= static_cast<long>(structure.size())) {
            // A hand-edited layout with fewer widths than columns: the field's own width.
            const Usual& row = structure[static_cast<std::size_t>(col->FIELDPOS - 1)];
            // The third element of a structure row is the field's length, after its name and type.
            if (row.is_array() && row.array()->size() > 2) col->CHARCOUNT = static_cast<long>((*row.array())[2].integer());
        }
        // Every column starts as an editable single-line cell. apply_column_settings runs later
        // and takes this back where a column differs.
        col->ENABLEEDIT(Usual(true));
        col->CELLEDITAS(Usual(Symbol("EDIT")));
        col->AUTOREFRESH(Usual(false));
    }
    grid_->FREEZE_(Usual(1));

    // The grid keeps this block and the view keeps the grid, so a strong pointer here would form a
    // ring and the view would never be freed. A weak one is locked for the length of each call.
    std::weak_ptr<Object> self = weak_from_this();
    grid_->KEYEVENTBLOCK = Usual(CodeBlock([self](const Array& a) -> Usual {
        auto view = std::dynamic_pointer_cast<DTAARTBROWSE>(self.lock());
        auto* grid = dynamic_cast<BASETBROWSE*>(object_of(arg(a, 0)).get());
        // With the view gone the answer is 1, the same as TBKEYHANDLER gives for a key it does not
        // use.
        if (!view || !grid) return Usual(1L);
        long key = 0;
        const Usual k = arg(a, 1);
        // The key comes either as a plain number or as the first element of an array; anything
        // else counts as key 0.
        if (k.is_array() && !k.array()->empty()) key = static_cast<long>((*k.array())[0].integer());
        else if (k.is_number()) key = static_cast<long>(k.integer());
        const long kind = arg(a, 2).is_number() ? static_cast<long>(arg(a, 2).integer()) : 0;
        return Usual(view->TBKEYHANDLER(*grid, key, kind));
    }));

    // Has to follow the loop above, whose general edit settings would otherwise overwrite the
    // read-only and memo columns.
    for (const TbColumnPtr& col : grid_->ACOL())
        if (col) apply_column_settings(*col);

    // The range covers the record numbers 1 to the last one; without a server it ends at 0.
    grid_->SETVSCROLLRANGE(1, server ? server->LASTREC() : 0);
    grid_->DIMHSCROLLBAR();
    grid_->DIMVSCROLLBAR();

    if (ObjectPtr form = entry_form()) {
        const Usual list = member(form, "INDEXARRAY");
        // The view gets an array of its own, so entries added or replaced in it do not show up in
        // the form's list.
        if (list.is_array() && list.array()) indexarray_ = std::make_shared<Array>(*list.array());
        indexno_ = static_cast<long>(member(form, "INDEXNO").integer());
    }
    // Makes the view the shell's current child. SHOW repeats this, because the entry form may have
    // taken the place meanwhile.
    if (ObjectPtr s = shell(); s && has_method(*s, "SETCHILD")) send(*s, "SETCHILD", {Usual(self.lock())});
    return *this;
}

// Adds sort order, input picture and write handling to one column, chosen by its name. A column in
// neither the table nor the two cases after it keeps what INIT gave it.
void DTAARTBROWSE::apply_column_settings(TBCOLUMN& col) {
    const std::string name = col.NAMESYM().name();
    std::weak_ptr<Object> self = weak_from_this();
    // Makes the block the grid calls to store a cell. It holds the view weakly for the same reason
    // as the key block, and answers FALSE when the view or the column is missing, so nothing is
    // written.
    auto write_block = [self](bool checked) {
        return Usual(CodeBlock([self, checked](const Array& a) -> Usual {
            auto view = std::dynamic_pointer_cast<DTAARTBROWSE>(self.lock());
            auto column = arg(a, 3).as<TBCOLUMN>();
            if (!view || !column) return Usual(false);
            // The grid hands over its editor, not the server: the column knows its server.
            const Usual server = column->SERVER ? Usual(column->SERVER) : Usual();
            // Both paths get the same arguments. A checked column goes through REFCHECK, the
            // others straight to WRITECOLUMN.
            return checked ? view->REFCHECK(arg(a, 0), server, arg(a, 2), *column)
                           : view->WRITECOLUMN(arg(a, 0), server, arg(a, 2), *column);
        }));
    };
    struct Setting {
        const char* name;
        const char* order;
        const char* picture;
        int write;   // 0 as typed, 1 checked, 2 formatted
    };
    // The first name is the column's and the second the sort order's; they can differ, as QUADRANT
    // and QUA_LOKAL or GK-R and GK_R do. A null leaves the grid's own setting alone.
    static const Setting settings[] = {
        {"ART", "ART", nullptr, 1},          {"DATUM", "DATUM", nullptr, 1},
        {"QUADRANT", "QUA_LOKAL", nullptr, 0}, {"ORTSNAME", "ORTSNAME", nullptr, 2},
        {"BEOBACHTUNGSORT", nullptr, nullptr, 2}, {"KREIS", nullptr, "@!", 1},
        {"NACHWEIS", nullptr, "@!", 1},      {"QUELLE", nullptr, "@!", 1},
        {"SCHUTZGEBIET", nullptr, "@!", 1},  {"ANZSPEZ", nullptr, nullptr, 1},
        {"VERHALTEN", nullptr, nullptr, 1},  {"GK-R", "GK_R", nullptr, 0},
        {"BIOTOP", "BIO_ART", "@!", 1},      {"BEOBACHTER", nullptr, nullptr, 2},
    };
    for (const Setting& s : settings) {
        if (name != s.name) continue;
        if (s.order) col.COLORDER(Usual(s.order));
        if (s.picture) col.PICTURE(Usual(s.picture));
        // Kind 0 gets no block, so QUADRANT and GK-R are stored by the grid's own way of writing.
        if (s.write != 0) col.CELLWRITEBLOCK = write_block(s.write == 1);
        return;
    }
    if (name == "RL-KAT") {
        col.ENABLEEDIT(Usual(false));
    } else if (name == "KOMMENTAR") {
        col.CELLEDITAS(Usual(Symbol("MEMO")));
        col.ISMEMO = true;
    }
}

// Takes the layout from the PunktTab section or from the defaults, but never a mixture: one empty
// list replaces all three, as mixed lists would put captions and widths on the wrong columns.
void DTAARTBROWSE::TBROWSEREAD() {
    std::string breite;
    // breite starts empty at each call, so without the OTAB object the defaults apply even if an
    // earlier call had filled the other two lists.
    if (auto tab = GETGLOBAL("OTAB").as<INIFILE>()) {
        felder_ = tab->GETSTRING("PunktTab", "Felder");
        caption_ = tab->GETSTRING("PunktTab", "Caption");
        breite = tab->GETSTRING("PunktTab", "Breite");
    }
    if (felder_.empty() || caption_.empty() || breite.empty()) {
        felder_ = PUNKTTAB_FELDER;
        caption_ = punkttab_captions();
        breite = PUNKTTAB_BREITE;
    }
    // Cleared first, so that a repeated read does not append its widths to the old ones.
    breite_.clear();
    for (const std::string& w : STRING2ARRAY(breite, ",")) breite_.push_back(w);
}

// ---------------------------------------------------------------- showing

void DTAARTBROWSE::SHOW(int state) {
    KV_ROUTINE("DTAARTBROWSE:SHOW");
    // Holds the view for the whole method, since the calls below reach the shell and the grid,
    // which could let go of their references to it. Other commands here do the same.
    auto keep = weak_from_this().lock();
    DTAARTBROWSE_FM::SHOW(state);
    if (ObjectPtr s = shell(); s && has_method(*s, "SETCHILD")) send(*s, "SETCHILD", {Usual(keep)});
    if (grid_) {
        grid_->SHOW();
        grid_->SETFOCUS();
    }
}

// Ends an open cell edit with its write. FALSE means the write failed and the editor is still
// open, so a caller must then give up its move, deletion or change of view. Without a grid there
// is nothing to settle and the answer is TRUE.
bool DTAARTBROWSE::settle_pending_change() {
    auto keep = weak_from_this().lock();
    return !grid_ || grid_->settle_cell_edit();
}

// Only the view not on screen can be chosen: with the table shown, the form's item is enabled and
// the table's disabled. A shell without a menu is left alone.
void DTAARTBROWSE::switch_view_items(bool table_shown) {
    auto* sh = dynamic_cast<WINDOW*>(shell().get());
    auto menu = sh ? sh->MENU() : nullptr;
    if (!menu) return;
    if (table_shown) {
        menu->ENABLEITEM(kViewForm);
        menu->DISABLEITEM(kViewTable);
    } else {
        menu->DISABLEITEM(kViewForm);
        menu->ENABLEITEM(kViewTable);
    }
}

// ---------------------------------------------------------------- commands

DTAARTBROWSE& DTAARTBROWSE::PSHNEU() {
    KV_ROUTINE("DTAARTBROWSE:PSHNEU");
    auto keep = weak_from_this().lock();
    auto server = melvos();
    // The open cell is settled before the append, because its edit belongs to the record the
    // cursor is about to leave.
    if (!server || !grid_ || !settle_pending_change()) return *this;
    {
        // A record the table cannot take is said in one box; the table and
        // the view stay as they were.
        CommandErrors errors(this, "Neu");
        // The order is remembered and switched off for the append, so the new record is not sorted
        // away from the end. It is put back only when the commit fails; after a successful append
        // the natural order stays in use.
        const long order = server->INDEXORD();
        server->SETORDER(Usual(0L));
        server->APPEND();
        if (!server->COMMIT()) {
            // The refused record is dropped before the order returns and the grid reads its rows
            // again, so that neither of them meets it.
            if (server->ISPENDINGAPPEND()) server->CANCEL();
            server->SETORDER(Usual(order));
            grid_->CONFIGURE();
            return *this;
        }
    }
    // The block above has ended and errors with it, so the cell editor opened next does not run
    // inside that command's error collection.
    STATUSMELDUNG(10);
    // The editor opens at the current column, so the first one is chosen before it, Art in the
    // default layout.
    grid_->COLPOS = 1;
    grid_->CELLEDIT();
    return *this;
}

DTAARTBROWSE& DTAARTBROWSE::PSHLOESCHEN() {
    KV_ROUTINE("DTAARTBROWSE:PSHLOESCHEN");
    auto keep = weak_from_this().lock();
    auto server = melvos();
    // At the end of the table there is no record to delete. The open edit is settled before the
    // question is asked, so a failed write stops the command without asking.
    if (!server || server->EOF_() || !settle_pending_change()) return *this;
    if (!delete_find_record_asked(this, *server)) return *this;
    // A record the table cannot take back is said in one box, as in the entry form.
    CommandErrors errors(this, "Löschen"_cp);
    // The NEST server is passed as a function, so it is asked from the entry form only if the
    // deletion calls for it. It may be null when there is no form.
    const bool deleted = delete_find_record(*server, member(shell(), "CARTGRU").str() == "V", [this]() -> std::shared_ptr<MYDBSERVER> {
        ObjectPtr form = entry_form();
        return form && has_method(*form, "GETSERVER")
                   ? send(*form, "GETSERVER", {Usual(Symbol("NEST"))}).as<MYDBSERVER>()
                   : nullptr;
    });
    // A find still there: the rows read again around it, the cursor on it.
    if (grid_ && deleted) grid_->CONFIGURE();
    else if (grid_) grid_->REFRESHALL();
    return *this;
}

DTAARTBROWSE& DTAARTBROWSE::PSHKARTEN() {
    KV_ROUTINE("DTAARTBROWSE:PSHKARTEN");
    ObjectPtr s = shell();
    if (!s) return *this;
    ObjectPtr capture = object_of(member(s, "OKARTEN"));
    // An open DLGDBCAD is taken down before the map is shown: first unregistered from the shell,
    // then ended, then its reference cleared. An object of another class in OKARTEN is left as it
    // is.
    if (capture && kv::is_instance_of(*capture, "DLGDBCAD")) {
        try_send(*s, "UNREGISTERCHILD", {Usual(capture)});
        try_send(*capture, "ENDDIALOG", {});
        if (has_assign(*s, "OKARTEN")) ivar_put(*s, "OKARTEN", Usual());
    }
    // Where the map's class cannot be created the command ends quietly, though a capture dialog
    // has already been closed by then.
    if (!class_creatable("DLGDBCANZ")) return *this;
    ObjectPtr map = create_instance("DLGDBCANZ", {Usual(s)});
    if (!map) return *this;
    // Stored in the shell before SHOW, so the shell can already find the map while it is being
    // shown.
    if (has_assign(*s, "OKARTENANZ")) ivar_put(*s, "OKARTENANZ", Usual(map));
    try_send(*map, "SHOW", {});
    return *this;
}

DTAARTBROWSE& DTAARTBROWSE::PSHMASKE() {
    VIEWFORM();
    return *this;
}

void DTAARTBROWSE::VIEWFORM() {
    KV_ROUTINE("DTAARTBROWSE:VIEWFORM");
    auto keep = weak_from_this().lock();
    // The open cell editor is ended with its write; one whose write failed
    // stays open on its text, and so does the view.
    if (!settle_pending_change()) return;
    // Reached only with the cell settled. The table is hidden and the menu items swapped before
    // the form is shown, so the menu fits the form when it appears.
    HIDE();
    switch_view_items(false);
    if (ObjectPtr form = entry_form()) try_send(*form, "SHOW", {Usual(1L)});
}

// A move to another find stores the open cell's edit first, or stays.
bool DTAARTBROWSE::GOTOP() {
    // The result is TRUE even when a failed write kept the cursor in place, so it does not tell
    // whether the row changed. The three moves below follow the same rule.
    if (settle_pending_change()) TBGOTOP();
    return true;
}
bool DTAARTBROWSE::GOBOTTOM() {
    if (settle_pending_change()) TBGOBOTTOM();
    return true;
}
bool DTAARTBROWSE::SKIPNEXT() {
    if (settle_pending_change()) TBSKIPNEXT();
    return true;
}
bool DTAARTBROWSE::SKIPPREVIOUS() {
    if (settle_pending_change()) TBSKIPPREVIOUS();
    return true;
}

// ---------------------------------------------------------------- events

long DTAARTBROWSE::TBKEYHANDLER(BASETBROWSE& grid, long key, long kind) {
    // Enter, or an event of kind 2 whatever its key, opens the cell editor and is answered with 0.
    // For the rest the answer is 1 and nothing happens here.
    if (key == 13 || kind == 2) {
        grid.CELLEDIT();
        return 0;
    }
    return 1;
}

void DTAARTBROWSE::LISTBOXSELECT(CONTROLEVENT& e) {
    auto keep = weak_from_this().lock();
    // The base class sees the event first, also for list boxes this view does not handle.
    DTAARTBROWSE_FM::LISTBOXSELECT(e);
    auto* box = dynamic_cast<COMBOBOX*>(e.CONTROL());
    if (!box) return;
    if (e.CONTROLID() == kOrderBox) {
        // The new order repaints the grid: an open cell's edit is stored
        // first, or the order stays and the box shows it again.
        if (!settle_pending_change()) {
            // Leaving here also skips the search dialog below, which therefore does not hear of an
            // order that was refused.
            show_order_in_use(*box);
            return;
        }
        // Remembered as the box's entry number, while the server is given the entry's value.
        // show_order_in_use falls back on this number.
        indexno_ = box->CURRENTITEMNO();
        if (auto server = melvos()) server->SETORDER(box->VALUE());
        // The rows are read again only after the server has its new order.
        if (grid_) grid_->CONFIGURE();
    }
    if (ObjectPtr search = object_of(member(shell(), "ODLGSUCHE")); search && has_assign(*search, "INDEXNO"))
        ivar_put(*search, "INDEXNO", Usual(box->CURRENTITEMNO()));
}

// Puts the box back after a refused choice, since it already displays the new entry while the
// table still has the old order. The order's tag is looked up among the box's values, because an
// order's number need not be its entry's number.
void DTAARTBROWSE::show_order_in_use(COMBOBOX& box) {
    // The entry of the table's order; without one found, the entry last chosen here.
    std::string tag;
    if (auto server = melvos()) {
        const long ord = server->INDEXORD();
        // INDEXORD counts from 1 and the array from 0, so order 2 is orders[1]. Order 0, the
        // natural one, fails the range test and leaves the tag empty.
        const Array orders = server->order_list();
        if (ord >= 1 && ord <= static_cast<long>(orders.size()) && orders[ord - 1].is_array() &&
            !orders[ord - 1].array()->empty())
            tag = UPPER(ALLTRIM((*orders[ord - 1].array())[0].str()));
    }
    // An empty tag ends the loop at once and indexno_ stays as it was. Case and outer blanks do
    // not count in the comparison.
    for (long i = 1; i <= box.ITEMCOUNT() && !tag.empty(); ++i) {
        const Usual v = box.GETITEMVALUE(i);
        if (v.is_string() && UPPER(ALLTRIM(v.str())) == tag) {
            indexno_ = i;
            break;
        }
    }
    box.CURRENTITEMNO(indexno_);
}

void DTAARTBROWSE::INDEXSELECT() {
    KV_ROUTINE("DTAARTBROWSE:INDEXSELECT");
    auto server = melvos();
    ObjectPtr s = shell();
    // Copies the number of the server's current order to the shell. Nothing is written when there
    // is no server or the shell has no INDEXNO to assign.
    if (server && s && has_assign(*s, "INDEXNO")) ivar_put(*s, "INDEXNO", Usual(server->INDEXORD()));
}

DTAARTBROWSE& DTAARTBROWSE::STATUSMELDUNG(long code) {
    put_order_status(shell(), code, true);
    return *this;
}

// ---------------------------------------------------------------- by name

void register_table_view_classes() {
    // The flag makes repeated calls do nothing, so each user of the view can call this without
    // asking whether another did.
    static std::once_flag once;
    std::call_once(once, [] {
        using V = DTAARTBROWSE;
        register_commands("DTAARTBROWSE", {"PSHNEU", "PSHLOESCHEN", "PSHKARTEN", "PSHMASKE", "VIEWFORM", "GOTOP",
                                           "GOBOTTOM", "SKIPNEXT", "SKIPPREVIOUS"});
        define_class("DTAARTBROWSE_FM", "APPDATAWINDOW");
        ClassDef& c = define_class("DTAARTBROWSE", "DTAARTBROWSE_FM");
        // Creation by name has to do both steps: INIT needs the shared_ptr that make_shared has
        // just set up. An owner that is no object becomes null.
        c.factory([](const Array& a) -> ObjectPtr {
            auto view = std::make_shared<V>(object_of(arg(a, 0)));
            view->INIT();
            return view;
        });
        // The write calls carry the column as their fourth argument, in the same order as the cell
        // write block.
        auto col = [](const Array& a) { return arg(a, 3).as<TBCOLUMN>(); };
        // A missing or non-logical flag counts as FALSE, and text below likewise gives an empty
        // string for anything but a string. The checks can so be called by name with fewer
        // arguments.
        auto flag = [](const Array& a) { return arg(a, 0).is_logic() && arg(a, 0).logic(); };
        auto text = [](const Array& a) { return arg(a, 1).is_string() ? arg(a, 1).str() : std::string(); };
        c.access<V>("OTBROWSE", [](V& v, const Array&) { return Usual(v.OTBROWSE()); })
            .access<V>("INDEXNO", [](V& v, const Array&) { return Usual(v.INDEXNO()); })
            .assign<V>("INDEXNO", [](V& v, const Array& a) { v.INDEXNO(static_cast<long>(arg(a, 0).integer())); })
            .access<V>("INDEXARRAY", [](V& v, const Array&) { return Usual(v.INDEXARRAY()); })
            .method<V>("SHOW", [](V& v, const Array& a) {
                // Without a numeric state the window is shown in its normal one.
                v.SHOW(arg(a, 0).is_number() ? static_cast<int>(arg(a, 0).integer()) : SHOWNORMAL);
            })
            .method<V>("TBROWSEREAD", [](V& v, const Array&) { v.TBROWSEREAD(); })
            .method<V>("PSHNEU", [](V& v, const Array&) { v.PSHNEU(); })
            .method<V>("PSHLOESCHEN", [](V& v, const Array&) { v.PSHLOESCHEN(); })
            .method<V>("PSHKARTEN", [](V& v, const Array&) { v.PSHKARTEN(); })
            .method<V>("PSHMASKE", [](V& v, const Array&) { v.PSHMASKE(); })
            .method<V>("VIEWFORM", [](V& v, const Array&) { v.VIEWFORM(); })
            .method<V>("GOTOP", [](V& v, const Array&) { return Usual(v.GOTOP()); })
            .method<V>("GOBOTTOM", [](V& v, const Array&) { return Usual(v.GOBOTTOM()); })
            .method<V>("SKIPNEXT", [](V& v, const Array&) { return Usual(v.SKIPNEXT()); })
            .method<V>("SKIPPREVIOUS", [](V& v, const Array&) { return Usual(v.SKIPPREVIOUS()); })
            .method<V>("INDEXSELECT", [](V& v, const Array&) { v.INDEXSELECT(); })
            .method<V>("STATUSMELDUNG", [](V& v, const Array& a) { v.STATUSMELDUNG(static_cast<long>(arg(a, 0).integer())); })
            .method<V>("REFCHECK", [col](V& v, const Array& a) {
                // Without a column there is nothing to check, and the caller gets FALSE.
                // WRITECOLUMN below answers the same case with an empty Usual instead.
                auto c = col(a);
                return c ? v.REFCHECK(arg(a, 0), arg(a, 1), arg(a, 2), *c) : Usual(false);
            })
            .method<V>("WRITECOLUMN", [col](V& v, const Array& a) {
                auto c = col(a);
                return c ? v.WRITECOLUMN(arg(a, 0), arg(a, 1), arg(a, 2), *c) : Usual();
            })
            .method<V>("ANZSPEZCHECK", [=](V& v, const Array& a) { return Usual(v.ANZSPEZCHECK(flag(a), text(a))); })
            .method<V>("VERHCHECK", [=](V& v, const Array& a) { return Usual(v.VERHCHECK(flag(a), text(a))); })
            .method<V>("KREISCHECK", [=](V& v, const Array& a) { return Usual(v.KREISCHECK(flag(a), text(a))); })
            .method<V>("SCHUCHECK", [=](V& v, const Array& a) { return Usual(v.SCHUCHECK(flag(a), text(a))); })
            .method<V>("BIOCHECK", [=](V& v, const Array& a) { return Usual(v.BIOCHECK(flag(a), text(a))); })
            .method<V>("NACHWCHECK", [=](V& v, const Array& a) { return Usual(v.NACHWCHECK(flag(a), text(a))); })
            .method<V>("QUELLCHECK", [=](V& v, const Array& a) { return Usual(v.QUELLCHECK(flag(a), text(a))); })
            .method<V>("ARTCHECK", [=](V& v, const Array& a) { return Usual(v.ARTCHECK(flag(a), text(a))); })
            .method<V>("DATUMVALID", [](V& v, const Array& a) { return Usual(v.DATUMVALID(arg(a, 0).str())); });
    });
}

} // namespace kv
