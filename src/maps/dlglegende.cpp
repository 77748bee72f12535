/*
 * Lays out the count legend form, moves its rows between screen and table, and registers its
 * classes by name. DLGLEGENDE_FM builds the controls from a template and finds them again by id;
 * DLGLEGENDE adds the behaviour. LegendDialog runs each operation and calls back into the
 * overrides here: load fills rows_ and legend_font_ from the table, show_legend paints them, and
 * write_rows goes the other way on saving. The font list must be filled before a legend is shown,
 * because its font is looked up there.
 */
#include "maps/dlglegende.h"

#include <QComboBox>
#include <cstdlib>

#include "core/inifile.h"
#include "data/tables/dblegende.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/gui/drawing.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

// One vertical position per row, shared by the radio button and the four fields so that they line
// up. A larger kRows needs more entries here, since missing ones would be 0 and put those rows at
// the top edge.
constexpr int kRowY[DLGLEGENDE_FM::kRows] = {68, 83, 98, 113, 128, 142, 157, 172, 187, 201};
constexpr int kSymbolPoints = 14, kListPoints = 24;

// Built on the first call and then shared by reference. The ids given here are the only link to
// the members: the DLGLEGENDE_FM constructor looks the controls up by the same numbers.
const DIALOGTEMPLATE& legende_template() {
    static const DIALOGTEMPLATE t = [] {
        DIALOGTEMPLATE d{"DLGLEGENDE_FM",
                         388,
                         224,
                         {
                             {103, "FIXEDTEXT", "Legendenname:", "TXTLEGNAME", 0, 88, 7, 53, 12},
                             {149, "COMBOBOX", "", "CMBLEGNAME", CBS_DROPDOWN | CBS_SORT, 82, 19, 149, 12},
                             {104, "FIXEDTEXT", "Fontname:", "TXTFONT", 0, 250, 7, 53, 12},
                             {164, "COMBOBOX", "Fontauswahl", "CMBFONT2", CBS_DROPDOWNLIST | CBS_SORT, 245, 19, 130, 12},
                             {145, "FIXEDTEXT", "Anzahl", "TXTANZAHL", 0, 165, 44, 26, 9},
                             {146, "FIXEDTEXT", "von             --            bis", "TXTVONBIS", 0, 136, 54, 90, 9},
                             {147, "FIXEDTEXT", "Symbol-", "TXTSYMGR", 0, 245, 44, 26, 9},
                             {148, "FIXEDTEXT", "größe"_cp, "TXTGRÖßE"_cp, 0, 248, 54, 21, 9},
                             {101, "COMBOBOX", "Symbol", "COMBOBOX1", CBS_DROPDOWN, 13, 68, 40, 12},
                             {153, "RADIOBUTTONGROUP", "   Symbol   ", "RBGSYMBOL", 0, 64, 54, 48, 164},
                         }};
        for (int n = 1; n <= DLGLEGENDE_FM::kRows; ++n) {
            // Four consecutive ids per row: row 1 has 105 to 108, row 10 has 141 to 144, just
            // below the fixed text 145. The radio buttons take 154 to 163, just below the font box
            // 164, so an eleventh row would collide in both ranges.
            const unsigned base = 105 + 4 * static_cast<unsigned>(n - 1);
            const int y = kRowY[n - 1];
            const std::string s = std::to_string(n);
            // Only the first radio button carries the tab stop and the group start, so the ten
            // form one group for the keyboard.
            d.items.push_back({153 + static_cast<unsigned>(n), "RADIOBUTTON", "", "RDBSYM" + s,
                               n == 1 ? WS_TABSTOP | WS_GROUP : 0, 69, y, n == 1 ? 13 : 14, 11});
            d.items.push_back({base, "SINGLELINEEDIT", "", "SLESYM" + s, WS_TABSTOP, 90, y, 16, 12});
            d.items.push_back({base + 1, "SINGLELINEEDIT", "", "SLEVON" + s, WS_TABSTOP, 122, y, 42, 12});
            d.items.push_back({base + 2, "SINGLELINEEDIT", "", "SLEBIS" + s, WS_TABSTOP, 186, y, 42, 12});
            d.items.push_back({base + 3, "SINGLELINEEDIT", "", "SLEGR" + s, WS_TABSTOP, 245, y, 24, 12});
        }
        d.items.push_back({150, "PUSHBUTTON", "Neu", "PSHNEU", WS_TABSTOP, 322, 113, 53, 12});
        d.items.push_back({151, "PUSHBUTTON", "Speichern", "PSHSPEICHERN", WS_TABSTOP, 322, 132, 53, 12});
        d.items.push_back({152, "PUSHBUTTON", "Löschen"_cp, "PSHLOESCHEN", WS_TABSTOP, 322, 155, 53, 12});
        d.items.push_back({165, "PUSHBUTTON", "Zeitzuordnung", "PSHZEIT", WS_TABSTOP, 322, 177, 53, 12});
        d.items.push_back({102, "PUSHBUTTON", "Ende", "PSHENDE", WS_TABSTOP, 322, 201, 53, 12});
        return d;
    }();
    return t;
}


// Text without leading digits counts as 0, as does a null field; atol stops at the first other
// character, so "12a" gives 12.
long number_of(const SINGLELINEEDIT* e) { return e ? std::atol(TRIM(e->TEXTVALUE()).c_str()) : 0; }

} // namespace

DLGLEGENDE_FM::DLGLEGENDE_FM(ObjectPtr owner) : LegendDialog(owner, "DLGLEGENDE_FM") {
    KV_ROUTINE("DLGLEGENDE_FM:INIT");
    // A dialog constructed directly, not through the class registry, still needs its names
    // defined; repeated calls return at once.
    register_legend_dialogs();
    CAPTION("Legende: Symbolzuordnung nach Anzahl");
    all_ = build_from_template(*this, legende_template());
    name_ = built_as<COMBOBOX>(all_, 149);
    font_ = built_as<COMBOBOX>(all_, 164);
    symbols_ = built_as<COMBOBOX>(all_, 101);
    group_ = built_as<RADIOBUTTONGROUP>(all_, 153);
    auto courier = std::make_shared<FONT>(0, 9, "Courier New");
    for (int n = 1; n <= kRows; ++n) {
        const unsigned base = 105 + 4 * static_cast<unsigned>(n - 1);
        sym_[n - 1] = built_as<SINGLELINEEDIT>(all_, base);
        von_[n - 1] = built_as<SINGLELINEEDIT>(all_, base + 1);
        bis_[n - 1] = built_as<SINGLELINEEDIT>(all_, base + 2);
        gr_[n - 1] = built_as<SINGLELINEEDIT>(all_, base + 3);
        radio_[n - 1] = built_as<RADIOBUTTON>(all_, 153 + static_cast<unsigned>(n));
        // Only the three number fields get the fixed face. The symbol field follows the legend's
        // own font through set_symbol_font.
        for (auto* e : {von_[n - 1].get(), bis_[n - 1].get(), gr_[n - 1].get()})
            if (e) e->FONT(courier);
        // Whole numbers: up to eight digits for the counts, four for the size.
        for (auto* e : {von_[n - 1].get(), bis_[n - 1].get()})
            if (e) e->PICTURE("99999999");
        if (gr_[n - 1]) gr_[n - 1]->PICTURE("9999");
        if (group_ && radio_[n - 1]) group_->add_button(radio_[n - 1], Usual("rdbSym" + std::to_string(n)));
    }
}

// With no radio button pressed, a symbol picked from the list goes nowhere until a row is
// selected.
DLGLEGENDE::DLGLEGENDE(ObjectPtr owner) : DLGLEGENDE_FM(owner) {
    KV_ROUTINE("DLGLEGENDE:INIT");
    for (int n = 1; n <= kRows; ++n)
        if (RDBSYM(n)) RDBSYM(n)->PRESSED(false);
    auto ini = legend_ini();
    if (font_) {
        // Font1 to Font5 are read independently, so an empty entry in between does not hide the
        // later ones.
        for (int i = 1; i <= 5; ++i) {
            const std::string f = ini ? TRIM(ini->GETSTRING("Setup", "Font" + std::to_string(i))) : std::string();
            if (!f.empty()) font_->ADDITEM(f);
        }
    }
    const std::string ini_name = ini ? ini->GETSTRING("Setup", "LegendeAnzahl") : std::string();
    // This call reaches load, show_legend and open_legends, which are virtual. It has to stay in
    // this constructor: from DLGLEGENDE_FM's they would not yet resolve to the overrides of this
    // class.
    open_named(ini_name);
}

std::shared_ptr<LegendServer> DLGLEGENDE::open_legends(bool exclusive) { return open_table<DBLEGENDE>(exclusive); }

// Replaces rows_ and legend_font_ completely; a name without records leaves both empty. The first
// row's font stands for the whole legend.
void DLGLEGENDE::load(LegendServer& t, const std::string& name) {
    rows_.clear();
    legend_font_.clear();
    for (long rec : t.legend_rows(name)) {
        // The limit protects show_legend, which uses row i + 1 as a control number: an eleventh
        // row would index past the arrays. The loop is left by break, not return, so that the
        // scope is still cleared below.
        if (rows_.size() >= static_cast<std::size_t>(kRows) || !t.GOTO(rec)) break;
        Row r;
        r.sym = t.FIELDGET(Usual("SYM")).str();
        r.von = static_cast<long>(t.FIELDGET(Usual("ANZ_VON")).num());
        r.bis = static_cast<long>(t.FIELDGET(Usual("ANZ_BIS")).num());
        r.groesse = static_cast<long>(t.FIELDGET(Usual("SYM_GROE")).num());
        r.name = TRIM(t.FIELDGET(Usual("LEG_GRUP")).str());
        r.font = TRIM(t.FIELDGET(Usual("FONT")).str());
        if (rows_.empty()) legend_font_ = r.font;
        rows_.push_back(r);
    }
    t.clear_scope();
}

// Shows the row symbols and the symbol list in the given face. The character codes in the rows
// stay as they are; only their look changes.
void DLGLEGENDE::set_symbol_font(const std::string& face) {
    auto small = std::make_shared<FONT>(0, kSymbolPoints, face);
    for (int n = 1; n <= kRows; ++n)
        if (SLESYM(n)) SLESYM(n)->FONT(small);
    if (!symbols_) return;
    symbols_->FONT(std::make_shared<FONT>(0, kListPoints, face));
    symbols_->CLEAR();
    // Entry k holds code k + 32: entry 1 is code 33 ("!"), entry 223 is code 255. choose_symbol
    // relies on this, so the list must stay unsorted and without gaps.
    for (int code = 33; code <= 255; ++code) symbols_->ADDITEM(std::string(1, static_cast<char>(code)));
    symbols_->CURRENTITEMNO(1);
}

// An empty symbol marks a row as unused, which is what write_rows tests. Only the form changes
// here; rows_ keeps its content.
void DLGLEGENDE::clear_rows() {
    for (int n = 1; n <= kRows; ++n) {
        if (SLESYM(n)) SLESYM(n)->TEXTVALUE("");
        for (auto* e : {SLEVON(n), SLEBIS(n), SLEGR(n)})
            if (e) e->TEXTVALUE("0");
    }
}

void DLGLEGENDE::show_legend() {
    if (font_) {
        long found = 0;
        for (long i = 1; i <= font_->ITEMCOUNT() && !found; ++i)
            if (TRIM(font_->GETITEM(i)) == TRIM(legend_font_)) found = i;
        // Signals are blocked so that setting the index is not taken for a choice by the user.
        // List entry 3 becomes Qt index 2; a font not in the list leaves found at 0 and gives -1,
        // no selection.
        if (QComboBox* c = font_->combo()) {
            QSignalBlocker block(c);
            c->setCurrentIndex(static_cast<int>(found - 1));
        }
    }
    set_symbol_font(legend_font_);
    // All rows are blanked first: after a legend of eight rows, one of three would otherwise still
    // show rows 4 to 8 of the old one.
    clear_rows();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        SLESYM(n)->TEXTVALUE(rows_[i].sym);
        SLEVON(n)->TEXTVALUE(std::to_string(rows_[i].von));
        SLEBIS(n)->TEXTVALUE(std::to_string(rows_[i].bis));
        SLEGR(n)->TEXTVALUE(std::to_string(rows_[i].groesse));
    }
}

// Puts the chosen character into the row whose radio button is pressed, for example entry 34 as
// code 66, "B". Without a pressed button nothing happens.
void DLGLEGENDE::choose_symbol(long entry) {
    for (int n = 1; n <= kRows; ++n)
        if (RDBSYM(n) && RDBSYM(n)->PRESSED()) {
            if (SLESYM(n)) SLESYM(n)->TEXTVALUE(std::string(1, static_cast<char>(entry + 32)));
            return;
        }
}

// Tells the three lists apart by control pointer. A chosen name reloads the form from the table,
// so unsaved edits are lost; a chosen font only changes the display until the legend is saved.
void DLGLEGENDE::LISTBOXSELECT(CONTROLEVENT& e) {
    KV_ROUTINE("DLGLEGENDE:LISTBOXSELECT");
    DLGLEGENDE_FM::LISTBOXSELECT(e);
    CONTROL* c = e.CONTROL();
    if (!c) return;
    if (c == name_.get()) {
        show_chosen();
    } else if (c == symbols_.get()) {
        choose_symbol(symbols_->CURRENTITEMNO());
    } else if (c == font_.get()) {
        set_symbol_font(font_->CURRENTITEM());
    }
}

// Nothing is stored yet: the base only sets its new-legend flag, empties the name and blanks the
// rows.
void DLGLEGENDE::PSHNEU() {
    KV_ROUTINE("DLGLEGENDE:PSHNEU");
    start_new();
}

void DLGLEGENDE::PSHSPEICHERN() {
    KV_ROUTINE("DLGLEGENDE:PSHSPEICHERN");
    save_legend();
}

// Runs inside the base's save, after the stored rows of this name were dropped. The form is read
// completely into rows_ before the first append. Unused rows are skipped, so filled rows 1 and 3
// become two consecutive records.
void DLGLEGENDE::write_rows(LegendServer& t, const std::string& name) {
    const std::string font = font_ ? font_->CURRENTITEM() : std::string();
    rows_.clear();
    for (int n = 1; n <= kRows; ++n) {
        if (!SLESYM(n) || TRIM(SLESYM(n)->TEXTVALUE()).empty()) continue;
        // The values follow the member order of Row. Count from, count to and size are all long,
        // so a swap would compile unnoticed.
        Row r{SLESYM(n)->TEXTVALUE().substr(0, 1), number_of(SLEVON(n)), number_of(SLEBIS(n)), number_of(SLEGR(n)),
              name, font};
        rows_.push_back(r);
    }
    for (const Row& r : rows_) {
        // A refused append ends the loop, so that fields are not put without a new record to take
        // them.
        if (!t.APPEND()) break;
        t.FIELDPUT(Usual("SYM"), Usual(r.sym));
        t.FIELDPUT(Usual("ANZ_VON"), Usual(static_cast<double>(r.von)));
        t.FIELDPUT(Usual("ANZ_BIS"), Usual(static_cast<double>(r.bis)));
        t.FIELDPUT(Usual("SYM_GROE"), Usual(static_cast<double>(r.groesse)));
        t.FIELDPUT(Usual("LEG_GRUP"), Usual(r.name));
        t.FIELDPUT(Usual("FONT"), Usual(r.font));
        t.COMMIT();
    }
}

void DLGLEGENDE::PSHLOESCHEN() {
    KV_ROUTINE("DLGLEGENDE:PSHLOESCHEN");
    delete_shown();
}

// The date legend dialog is created by class name and simply does not open when that class cannot
// be created. It receives this dialog first and this dialog's owner second.
void DLGLEGENDE::PSHZEIT() {
    KV_ROUTINE("DLGLEGENDE:PSHZEIT");
    if (!class_creatable("DLGLEGDAT")) return;
    ObjectPtr d = create_instance("DLGLEGDAT", Array{Usual(shared_from_this()), Usual(OWNER())});
    if (auto w = std::dynamic_pointer_cast<WINDOW>(d)) w->SHOW();
}

// Hands on only the name; row edits not saved before are dropped with the dialog.
void DLGLEGENDE::PSHENDE() {
    KV_ROUTINE("DLGLEGENDE:PSHENDE");
    end_with("LegendeAnzahl", OWNER(), "CLEGENDE");
}

// The form class is defined first because DLGLEGENDE names it as its parent. It has no factory, so
// only DLGLEGENDE can be created by name.
void register_legend_dialogs() {
    static bool done = false;
    if (done) return;
    done = true;
    define_class("DLGLEGENDE_FM", "APPDIALOGWINDOW");
    define_class("DLGLEGENDE", "DLGLEGENDE_FM")
        .factory([](const Array& a) -> ObjectPtr {
            // The owner is the first argument; when it is missing or not an object, the dialog is
            // made without one.
            return std::make_shared<DLGLEGENDE>(!a.empty() && a[0].is_object() ? a[0].object() : nullptr);
        })
        .method<DLGLEGENDE>("PSHNEU", [](DLGLEGENDE& d, const Array&) { d.PSHNEU(); })
        .method<DLGLEGENDE>("PSHSPEICHERN", [](DLGLEGENDE& d, const Array&) { d.PSHSPEICHERN(); })
        .method<DLGLEGENDE>("PSHLOESCHEN", [](DLGLEGENDE& d, const Array&) { d.PSHLOESCHEN(); })
        .method<DLGLEGENDE>("PSHZEIT", [](DLGLEGENDE& d, const Array&) { d.PSHZEIT(); })
        .method<DLGLEGENDE>("PSHENDE", [](DLGLEGENDE& d, const Array&) { d.PSHENDE(); });
}

} // namespace kv
