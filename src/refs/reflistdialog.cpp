/*
 * Supplies what the list windows share: a template of edits, a grid and five buttons, the grid's
 * column layout kept in an INI object, and the change between browsing and editing. The
 * constructor creates the controls, show_list connects the server and lays out the grid, and
 * finish_open takes the sort orders and reports the window to the shell. browse_ holds the state;
 * enter_edit_state and enter_browse_state change it together with the buttons and the menu. A
 * pending edit is settled before the window may close, and on_closed then releases the shell's
 * reference and closes the server.
 */
#include "refs/reflistdialog.h"

#include <QAction>
#include <QMenu>
#include <QWidget>
#include <algorithm>
#include <mutex>

#include "controls/slestandard.h"
#include "core/commanderrors.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "core/strfuncs.h"
#include "data/mydbserver.h"
#include "forms/fwfunctions.h"
#include "grid/basetbrowse.h"
#include "platform/gui/drawing.h"
#include "platform/gui/menu.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "refs/menadresse.h"

namespace kv {

RefGridLayout read_grid_layout(const std::string& section, const std::string& fields, const std::string& captions,
                               const std::string& widths) {
    RefGridLayout l;
    std::string breite;
    // Without an INIFILE in OTAB the three lists stay empty and the defaults below apply.
    if (auto tab = GETGLOBAL("OTAB").as<INIFILE>()) {
        l.fields = tab->GETSTRING(section, "Felder");
        l.captions = tab->GETSTRING(section, "Caption");
        breite = tab->GETSTRING(section, "Breite");
    }
    // The lists run in parallel, one entry per column, so they are taken from one source as a
    // whole. If only "Breite" is missing, the fields and captions of the file are dropped too.
    if (l.fields.empty() || l.captions.empty() || breite.empty()) {
        l.fields = fields;
        l.captions = captions;
        breite = widths;
        l.from_file = false;
    }
    // The widths stay text here; apply_grid_layout turns them into numbers.
    l.widths = STRING2ARRAY(breite, ",");
    return l;
}

DIALOGTEMPLATE list_window_template(const std::string& name, const std::vector<RefEdit>& edits,
                                    const std::vector<RefPlace>& places, const std::string& grid_caption,
                                    const std::string& grid_name) {
    DIALOGTEMPLATE t{name, 410, 258, {}};
    unsigned id = 100;
    // Each place uses two ids, label then edit: four places take 100 to 107 and the grid gets 108.
    // A place without a matching edit gets an empty label.
    for (const RefPlace& p : places) {
        std::string label;
        for (const RefEdit& x : edits)
            if (std::string(x.field) == p.field) label = x.label;
        t.items.push_back({id++, "FIXEDTEXT", label, p.label_name, 0, p.lx, p.y + 2, p.lw, 10});
        t.items.push_back({id++, "SLESTANDARD", "", p.field, 0, p.ex, p.y, p.ew, 12});
    }
    // The grid covers 90 to 230 and the buttons start at 238, so the places have to fit above 90.
    t.items.push_back({id++, "TBROWSECONTROL", grid_caption, grid_name, 0, 6, 90, 398, 140});
    // The buttons are not listed in the order they are seen; the constructor sorts them by x for
    // the Tab key.
    t.items.push_back({id++, "PUSHBUTTON", "&OK", "PSHOK", 0, 348, 238, 56, 14});
    t.items.push_back({id++, "PUSHBUTTON", "&Speichern", "PSHSPEICHERN", 0, 126, 238, 56, 14});
    t.items.push_back({id++, "PUSHBUTTON", "&Löschen"_cp, "PSHLOESCHEN", 0, 186, 238, 56, 14});
    t.items.push_back({id++, "PUSHBUTTON", "Ä&ndern"_cp, "PSHBEARBEITEN", 0, 66, 238, 56, 14});
    t.items.push_back({id++, "PUSHBUTTON", "&Neu", "PSHNEU", 0, 6, 238, 56, 14});
    return t;
}

// Widths 12, 5 and 100 give "12, 5,100". Only a blank at the very front is trimmed, so 5 and 12
// give "5,12".
std::string width_list_text(const std::vector<long>& widths) {
    std::string text;
    for (std::size_t i = 0; i < widths.size(); ++i) {
        std::string n = std::to_string(widths[i]);
        // Two places as the file has them; a wider number in full, never cut.
        if (n.size() < 2) n.insert(0, 2 - n.size(), ' ');
        text += (i ? "," : "") + n;
    }
    return std::string(LTRIM(text));
}

void write_grid_layout_keys(WINDOW* owner, INIFILE& tab, const std::string& section, const std::string& fields,
                            const std::string& captions, const std::vector<long>& widths) {
    CommandErrors errors(owner, "Tabellenansicht");
    // Takes away a failure left by an earlier write, so that the one noted below belongs to this
    // write.
    tab.take_write_failure();
    tab.write_strings(section, {{"Felder", fields}, {"Caption", captions}, {"Breite", width_list_text(widths)}});
    errors.note(tab.take_write_failure());
}

// Walks the template once and creates each control by its class. The edits' names are collected in
// edit_names_, from which data_list later finds them, and the grid is kept in grid_ as well.
RefListDialog::RefListDialog(ObjectPtr owner, const DIALOGTEMPLATE& tmpl, const std::vector<RefEdit>& edits,
                             const std::string& caption, const std::string& help, std::shared_ptr<kv::MENU> menu)
    : DATADIALOG(std::move(owner), tmpl.name, true) {
    take_template_size(*this, tmpl);
    QWidget* previous = nullptr;
    for (const TEMPLATEITEM& row : tmpl.items) {
        ControlPtr c;
        if (row.cls == "SLESTANDARD") {
            // The template names an edit after its field, which leads back to its RefEdit. Without
            // a match the edit has an empty label and no picture.
            auto e = std::find_if(edits.begin(), edits.end(), [&](const RefEdit& x) { return row.name == x.field; });
            auto [origin, size] = item_placement(*this, row);
            auto s = std::make_shared<SLESTANDARD>(
                this, row.id, origin, size, 0,
                make_hyperlabel(row.name, e != edits.end() ? e->label : std::string(), "", help));
            if (e != edits.end() && !e->picture.empty()) s->PICTURE(e->picture);
            edit_names_.push_back(row.name);
            c = s;
        } else if (row.cls == "TBROWSECONTROL") {
            grid_ = TBROWSECONTROL::from_item(*this, tmpl, row.id);
            if (grid_) {
                grid_->HYPERLABEL(make_hyperlabel(row.name, row.text, "", help));
                // A data dialog is no dialog window: the grid shows once it has its server.
                grid_->SHOW();
            }
            c = grid_;
        } else {
            c = control_from_row(*this, row);
            if (c && row.cls == "PUSHBUTTON") c->HYPERLABEL(make_hyperlabel(row.name, row.text, "", help));
        }
        // A row that gave no control or no widget is left out of the Tab chain and of all_.
        if (!c || !c->HANDLE()) continue;
        if (previous) QWidget::setTabOrder(previous, c->HANDLE());
        previous = c->HANDLE();
        all_.push_back(std::move(c));
    }
    // Tab: the edits, the grid, then the buttons from left to right as they are shown.
    std::vector<std::pair<int, CONTROL*>> buttons;
    for (const TEMPLATEITEM& row : tmpl.items)
        if (row.cls == "PUSHBUTTON")
            if (CONTROL* b = control_by_name(row.name)) buttons.emplace_back(row.x, b);
    // With the template above this gives x = 6, 66, 126, 186, 348: "Neu", "Ändern", "Speichern",
    // "Löschen", "OK".
    std::stable_sort(buttons.begin(), buttons.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // Null when there is no grid; otherwise the first button follows the grid and each further one
    // the button before it.
    const CONTROL* after = grid_.get();
    for (const auto& [x, b] : buttons) {
        place_control(*b, after);
        after = b;
    }
    HYPERLABEL(make_hyperlabel(tmpl.name, caption, "", help));
    CAPTION(caption);
    if (menu) MENU(menu);
}

// Window and grid work on the same server, so moving the record in one concerns the other. server_
// keeps it alive until on_closed closes it.
void RefListDialog::use_server(const std::shared_ptr<MYDBSERVER>& server) {
    server_ = server;
    USE(server);
    if (grid_) grid_->USE(Usual(ObjectPtr(server)), Usual(false));
}

void RefListDialog::on_closed() {
    // Closed by the frame: the shell must not keep a closed window as its child.
    if (ObjectPtr shell = OWNER(); shell && has_access(*shell, "CURRENTCHILD")) {
        const Usual child = ivar_get(*shell, "CURRENTCHILD");
        // Cleared only while the shell still names this window; another one may have taken the
        // place since.
        if (child.is_object() && child.object().get() == this) set_shell_child(false);
    }
    DATADIALOG::on_closed();
    // Closed after the base class is done, as the window was given this server through USE.
    if (server_) server_->CLOSE();
}

// True means that nothing is pending any more and the caller may go on.
bool RefListDialog::settle_pending_change() {
    if (browse_) return true;
    // Holds the window for the length of the call, since saving or dropping may run code that lets
    // go of it.
    auto keep = weak_from_this().lock();
    // The save step reports success through browse_, which enter_browse_state sets. The drop step
    // can use PSHBEARBEITEN because that button stands for "Abbrechen" during an edit.
    return settle_change(
        this,
        [this] {
            // A save the window refuses (names too short, a failed write) keeps the edit state.
            PSHSPEICHERN();
            return browse_;
        },
        [this] { PSHBEARBEITEN(); });
}

void RefListDialog::discard_pending_change() {
    auto keep = weak_from_this().lock();
    // The check matters: PSHBEARBEITEN serves both states, and while browsing it would not mean
    // dropping a change.
    if (!browse_) PSHBEARBEITEN();
}

// If the change is not settled, the base class is not asked and the window stays open.
bool RefListDialog::QUERYCLOSE(EVENT& e) { return settle_pending_change() && DATADIALOG::QUERYCLOSE(e); }

void RefListDialog::use_list_menus() {
    browse_menu_ = {"QUERYBEENDEN", "PSHNEU",   "PSHBEARBEITEN", "PSHLOESCHEN",
                    "SKIPPREVIOUS", "SKIPNEXT", "GOTOP",         "GOBOTTOM",
                    "DIALOGESUCHEN", "BEARBEITEN_DATENSATZ_DRUCKEN", "PSHSCHLIEßEN"_cp, "TABELLE",
                    "HILFE_INDEX",  "DLGABOUT"};
    // Moving, searching, adding and deleting are missing here, so the menu cannot leave the record
    // while it is being edited. PSHBEARBEITEN stays as the way to cancel.
    edit_menu_ = {"QUERYBEENDEN", "PSHBEARBEITEN", "PSHSPEICHERN", "PSHSCHLIEßEN"_cp, "HILFE_INDEX", "DLGABOUT"};
}

// The server comes first because the grid's columns are built from its fields.
void RefListDialog::show_list(const std::shared_ptr<MYDBSERVER>& server) {
    use_server(server);
    TBROWSEREAD();
    apply_grid_layout(layout_);
    // The flag tells whether a button is enabled while browsing. PSHBEARBEITEN is not listed
    // because it is needed in both states, as "Ändern" and as "Abbrechen".
    buttons_ = {{"PSHOK", true}, {"PSHNEU", true}, {"PSHSPEICHERN", false}, {"PSHLOESCHEN", true}};
}

void RefListDialog::finish_open(const Array& pairs, const std::string& leave_out, const std::string& current) {
    take_orders(pairs, leave_out, current);
    set_shell_child(true);
    // Only a layout taken from the defaults goes on to TBROWSEINI.
    if (!layout_.from_file) TBROWSEINI();
}

// Does nothing without a server, during an edit or at the end of the file, where there is no
// record to delete.
void RefListDialog::delete_current(const std::string& what, const std::string& name) {
    MYDBSERVER* s = server();
    if (!s || !browse_ || s->EOF_()) return;
    // The question lets other events run, so the window is held until the method is done.
    auto keep = weak_from_this().lock();
    const std::string question = what + ": " + name + " wirklich löschen ?"_cp;
    // Return on the question keeps the record.
    if (box("Löschen"_cp, question, MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != BOXREPLY_YES) return;
    CommandErrors errors(this, "Löschen"_cp);
    // The neighbour before it is noted first: the deletion blanks the
    // record's key, which then stands first in the order.
    const long shown = s->RECNO();
    s->SKIP(-1);
    // Stepping back from the first record sets BOF, noted as 0. In the order 7, 3, 9 with 3 shown,
    // before is 7; with 7 shown it is 0 and GOTOP follows the deletion.
    const long before = s->BOF() ? 0 : s->RECNO();
    // Back to the record in question, otherwise its neighbour would be deleted.
    s->GOTO(shown);
    s->RLOCK();
    // A record that could not be deleted stays the one shown, in its place
    // in the list; after a deleted one the one before it is shown (the
    // first one after the first).
    if (s->DELETE_()) {
        if (before != 0) s->GOTO(before);
        else s->GOTOP();
        if (grid_) grid_->CONFIGURE();
    } else if (grid_) {
        // The rows read again around the record, the cursor on it.
        grid_->REFRESHALL();
    }
}

void RefListDialog::close_from_ok(const std::string& section) {
    // ENDWINDOW may release the last outside reference. The layout is written first, while the
    // grid still has its columns.
    auto keep = weak_from_this().lock();
    write_grid_layout(section);
    set_shell_child(false);
    ENDWINDOW();
}

// The edits in template order, then the grid; names without a control are left out. The pointers
// are not owned by the list and last as long as the window's controls.
std::vector<CONTROL*> RefListDialog::data_list() const {
    std::vector<CONTROL*> out;
    for (const std::string& n : edit_names_)
        if (CONTROL* c = control(n)) out.push_back(c);
    if (grid_) out.push_back(grid_.get());
    return out;
}

void RefListDialog::apply_grid_layout(const RefGridLayout& layout) {
    if (!grid_) return;
    grid_->FONT(std::make_shared<kv::FONT>(0, 9, "Courier New"));
    grid_->ENABLE3D(Usual(true));
    // Fields and headers have to be set before BUILDCOLUMNS, and the loop below needs the columns
    // it makes.
    grid_->SETFIELDS(Usual(layout.fields));
    grid_->SETHEADERS(Usual(layout.captions));
    grid_->BUILDCOLUMNS();
    for (long i = 1; i <= grid_->COLCOUNT; ++i) {
        TbColumnPtr col = grid_->GETCOLUMN(i);
        if (!col) continue;
        // Columns count from 1, the widths from 0: column 1 takes widths[0].
        const auto at = static_cast<std::size_t>(i - 1);
        // A short list (edited by hand) leaves the rest at their field widths.
        if (at < layout.widths.size()) {
            // atol gives 0 for text that is no number, so such an entry, like "0", leaves the
            // column as it is. The blank in " 5" is trimmed and gives 5.
            const long w = std::atol(ALLTRIM(layout.widths[at]).c_str());
            if (w > 0) col->CHARCOUNT = w;
        }
        col->HEADCOLOR = Usual(ObjectPtr(std::make_shared<COLOR>(COLORBLUE)));
    }
    grid_->LSEARCH = true;
    grid_->CONFIGURE();
}

// The way back from read_grid_layout, using the widths the columns have now. Without an INI object
// or a grid nothing is written.
void RefListDialog::write_grid_layout(const std::string& section) {
    auto tab = GETGLOBAL("OTAB").as<INIFILE>();
    if (!tab || !grid_) return;
    std::string fields, captions;
    std::vector<long> widths;
    // A null column is skipped in all three lists at once, which keeps their entries in step.
    for (const TbColumnPtr& col : grid_->GETALLCOLUMNS()) {
        if (!col) continue;
        fields += (fields.empty() ? "" : ",") + col->FIELDNAME;
        const Usual& h = col->HEADING();
        captions += (captions.empty() ? "" : ",") + UPPER(ALLTRIM(h.is_string() ? h.str() : std::string()));
        widths.push_back(col->CHARCOUNT);
    }
    write_grid_layout_keys(this, *tab, section, fields, captions, widths);
}

// An empty argument keeps the item's present text. enter_edit_state passes no name, so the item
// remains PSHBEARBEITEN and show_menu_list still finds it under its new caption.
void RefListDialog::SETMENUITEM(unsigned id, const std::string& name, const std::string& caption,
                                const std::string& description) {
    auto m = MENU();
    if (!m || !m->has_item(id)) return;
    HyperLabelPtr old = m->HYPERLABEL(id);
    const std::string n = !name.empty() ? name : old ? old->NAME() : std::string();
    const std::string c = !caption.empty() ? caption : old ? old->CAPTION() : std::string();
    const std::string d = !description.empty() ? description : old ? old->DESCRIPTION() : std::string();
    const std::string help = old ? old->HELPCONTEXT() : std::string();
    // Read before the item is taken out, and set again on the new registration.
    const bool enabled = m->ISENABLED(id);
    m->UNREGISTERITEM(id);
    m->REGISTERITEM(id, make_hyperlabel(n, c, d, help));
    if (enabled) m->ENABLEITEM(id);
    else m->DISABLEITEM(id);
}

// The menu list is applied before the caption changes; SETMENUITEM then carries the item's enabled
// state over.
void RefListDialog::enter_edit_state() {
    show_menu_list(edit_menu_);
    SETMENUITEM(menadresse_id::AENDERN, "", "&Abbrechen", "Bearbeitung abbrechen");
    if (CONTROL* b = control("PSHBEARBEITEN")) b->CAPTION("&Abbrechen");
    SETBUTTON(false);
    browse_ = false;
}

void RefListDialog::enter_browse_state() {
    // The list stands on the record the form shows (a new one saved, a
    // change dropped): "Löschen" acts on that one.
    if (grid_ && server_ && server_->USED() && !server_->EOF_()) grid_->GOTO(server_->RECNO());
    SETBUTTON(true);
    show_menu_list(browse_menu_);
    SETMENUITEM(menadresse_id::AENDERN, "", "&Ändern"_cp, "Datensatz ändern"_cp);
    if (CONTROL* b = control("PSHBEARBEITEN")) b->CAPTION("&Ändern"_cp);
    browse_ = true;
}

// Keeps the pairs whose second element, the tag, is not leave_out, and notes where current stands
// among them. Tags are trimmed and put in upper case but the two parameters are not, so they must
// be passed in upper case.
void RefListDialog::take_orders(const Array& pairs, const std::string& leave_out, const std::string& current) {
    Array kept;
    long at = 0;
    for (const Usual& p : pairs) {
        const auto& pair = p.array();
        if (!pair || pair->size() < 2) continue;
        const Usual& t = (*pair)[1];
        const std::string tag = UPPER(ALLTRIM(t.is_string() ? t.str() : t.symbol().name()));
        if (!leave_out.empty() && tag == leave_out) continue;
        kept.push_back(p);
        // Counted from 1 after the pair is added. For NAME, ORT, PLZ without ORT and with PLZ
        // current this gives 2; 0 means that current was not found.
        if (tag == current) at = static_cast<long>(kept.size());
    }
    indexarray_ = std::move(kept);
    indexno_ = at;
}

void RefListDialog::SETBUTTON(bool browse) {
    for (const auto& [name, on_in_browse] : buttons_) {
        CONTROL* b = control(name);
        if (!b) continue;
        // With browse false the test is true for PSHSPEICHERN and false for PSHOK, so saving is
        // enabled and "OK" disabled.
        if (on_in_browse == browse) b->ENABLE();
        else b->DISABLE();
    }
}

// Enables the menu's commands named in the list and disables the rest. An item without a
// hyperlabel gets an empty name and so is disabled as well.
void RefListDialog::show_menu_list(const std::vector<std::string>& names) {
    auto m = MENU();
    if (!m) return;
    std::vector<std::pair<unsigned, Symbol>> items;
    for (const Usual& r : *m->ITEMS()) {
        const auto& row = r.array();
        if (!row || row->size() < 2) continue;
        const auto id = static_cast<unsigned>((*row)[0].integer());
        auto hl = (*row)[1].as<kv::HYPERLABEL>();
        QAction* a = m->action(id);
        // The popup headers stay: only command items follow the lists.
        if (id == 0 || (a && a->menu())) continue;
        items.emplace_back(id, hl ? hl->NAMESYM() : Symbol());
    }
    auto listed = [&](Symbol s) {
        return std::any_of(names.begin(), names.end(), [&](const std::string& n) { return Symbol(n) == s; });
    };
    // Disabling runs first, so an id that appeared under both a listed and an unlisted name would
    // end up enabled.
    for (const auto& [id, name] : items)
        if (!listed(name)) m->DISABLEITEM(id);
    // Names this menu lacks are passed over.
    for (const auto& [id, name] : items)
        if (listed(name)) m->ENABLEITEM(id);
}

// The look and the right to type are separate: readonly picks the colours, writable decides on
// input. An edit can thus look active and still refuse typing. Controls other than SINGLELINEEDIT
// get the colours only.
void RefListDialog::edit_look(CONTROL& c, bool readonly, bool writable) {
    const Usual brush = GETGLOBAL(readonly ? "BRUSHNOTFOCUS" : "BRUSHGOTFOCUS");
    if (auto* sle = dynamic_cast<SINGLELINEEDIT*>(&c)) sle->READONLY(!writable);
    // If the global holds no brush, the background stays as it was.
    if (auto b = brush.as<BRUSH>()) c.BACKGROUND(b);
    c.TEXTCOLOR(std::make_shared<COLOR>(readonly ? COLORBLACK : COLORWHITE));
}

// Passes the window itself, or an empty value to clear the entry. An owner without SETCHILD is
// left alone. The lock gives null until a shared_ptr owns the window, so finish_open has no use
// inside a constructor.
void RefListDialog::set_shell_child(bool self) {
    ObjectPtr shell = OWNER();
    if (!shell || !has_method(*shell, "SETCHILD")) return;
    send(*shell, "SETCHILD", {self ? Usual(weak_from_this().lock()) : Usual()});
}

// Null when there is no owner, when the owner has no OARTNEU, or when that holds no object;
// callers have to check.
ObjectPtr RefListDialog::entry_form() const {
    ObjectPtr shell = OWNER();
    const Usual form = shell && has_access(*shell, "OARTNEU") ? ivar_get(*shell, "OARTNEU") : Usual();
    return form.is_object() ? form.object() : nullptr;
}

unsigned RefListDialog::box(const std::string& caption, const std::string& text, unsigned style) {
    return message_box(this, caption, text, style);
}

void register_list_window_base() {
    static std::once_flag once;
    // Defined without a factory, as a parent for other classes.
    std::call_once(once, [] { define_class("REFLISTDIALOG", "DATADIALOG"); });
}

} // namespace kv
