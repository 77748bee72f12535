/*
 * Edits date legends of up to five rows, each with a from date, a to date and a colour. The base
 * dialog drives the work through open_legends, load, show_legend, clear_rows and write_rows. rows_
 * sits between table and controls: load fills it for show_legend, and write_rows refills it from
 * the controls before appending records. Dates are text in the controls and real dates in the
 * table, with date_of and text_of converting between them.
 */
#include "maps/dlglegdat.h"

#include <QComboBox>
#include <QLineEdit>
#include <cstdio>

#include "core/debughelpers.h"
#include "core/inifile.h"
#include "data/tables/dblegende.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/gui/drawing.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/hyperlabel.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

// Shared by the two date edits and the colour list of a row, which keeps them level.
constexpr int kRowY[DLGLEGDAT_FM::kRows] = {22, 39, 56, 73, 91};
// Marks a row without a colour; write_rows doesn't store such a row.
constexpr long kNoColour = 15;

struct Colour {
    std::string text;
    long number;
};
// The control's colours as offered; "Weiß" is 14, the blank entry 15 (no colour).
const std::vector<Colour>& colours() {
    // The place in this list is the place in the combo box, counted from 1, and differs from the
    // colour number: white is entry 8 with number 14. The blank entry must stay last, because
    // clear_rows and show_legend select it through the size of the list.
    static const std::vector<Colour> c{{"Rot", 1},     {"Gelb", 2},    {"Grün"_cp, 3},   {"Cyan", 4},
                                       {"Blau", 5},    {"Magenta", 6}, {"Schwarz", 7}, {"Weiß"_cp, 14},
                                       {"              ", kNoColour}};
    return c;
}

const DIALOGTEMPLATE& legdat_template() {
    static const DIALOGTEMPLATE t = [] {
        DIALOGTEMPLATE d{"DLGLEGDAT_FM", 371, 136, {}};
        for (int n = 1; n <= DLGLEGDAT_FM::kRows; ++n) {
            const unsigned i = static_cast<unsigned>(n - 1);
            const std::string s = std::to_string(n);
            const int y = kRowY[n - 1];
            // Row 1 has the numbers 100 and 101, row 5 has 108 and 109. The colour lists follow
            // with 110 to 114, just below the name list at 115, so a sixth row would collide with
            // these numbers.
            d.items.push_back({100 + 2 * i, "SINGLELINEEDIT", "", "SLEDVON" + s, WS_TABSTOP, 10, y, 53, 12});
            d.items.push_back({101 + 2 * i, "SINGLELINEEDIT", "", "SLEDBIS" + s, WS_TABSTOP, 77, y, 53, 12});
        }
        for (int n = 1; n <= DLGLEGDAT_FM::kRows; ++n)
            d.items.push_back({109 + static_cast<unsigned>(n), "COMBOBOX", "", "CMBFA" + std::to_string(n),
                               CBS_DROPDOWNLIST, 146, kRowY[n - 1], 74, 12});
        d.items.push_back({115, "COMBOBOX", "", "CMBLEGNAME", CBS_DROPDOWN | CBS_SORT, 237, 22, 122, 12});
        d.items.push_back({121, "FIXEDTEXT", "Datum von:", "TXTDATVON", 0, 13, 9, 45, 9});
        d.items.push_back({122, "FIXEDTEXT", "Datum bis:", "TXTDATBIS", 0, 80, 9, 40, 9});
        d.items.push_back({123, "FIXEDTEXT", "Farbe:", "TXTFARBE", 0, 149, 9, 52, 9});
        d.items.push_back({124, "FIXEDTEXT", "Legendenname:", "TXTLEGNAME", 0, 237, 9, 53, 9});
        d.items.push_back({116, "PUSHBUTTON", "Neu", "PSHNEU", WS_TABSTOP, 306, 54, 53, 12});
        d.items.push_back({117, "PUSHBUTTON", "Speichern", "PSHSPEICHERN", WS_TABSTOP, 306, 73, 53, 12});
        d.items.push_back({118, "PUSHBUTTON", "Löschen"_cp, "PSHLOESCHEN", WS_TABSTOP, 306, 96, 53, 12});
        d.items.push_back({119, "PUSHBUTTON", "Ende", "PSHENDE", WS_TABSTOP, 306, 118, 53, 12});
        return d;
    }();
    return t;
}


// A day.month.year text as a date; empty when it denotes none.
Date date_of(const std::string& text) {
    int d = 0, m = 0, y = 0;
    char rest = 0;
    // The fourth item catches anything after the year: "12.5.2020x" yields 4 and is refused,
    // "12.5" yields 2. A trailing blank counts too, since %c doesn't skip spaces.
    if (std::sscanf(text.c_str(), "%d.%d.%d%c", &d, &m, &y, &rest) != 3) return {};
    return Date::from_ymd(y, m, d);
}

std::string text_of(const Date& d) {
    if (d.empty()) return {};
    char buf[16];
    // Pads to the form of the mask, so 5 March 2020 becomes "05.03.2020". That is ten characters
    // and the end mark, within the 16 of the buffer.
    std::snprintf(buf, sizeof buf, "%02d.%02d.%04d", d.day(), d.month(), d.year());
    return buf;
}

// An edit the user hasn't filled still holds the mask characters, so the bare mask counts as empty
// like an empty text.
bool empty_mask(const std::string& text) { return text.empty() || text == SLEDATE::TEMPLATE; }

} // namespace

DLGLEGDAT_FM::DLGLEGDAT_FM(ObjectPtr owner) : LegendDialog(owner, "DLGLEGDAT_FM") {
    KV_ROUTINE("DLGLEGDAT_FM:INIT");
    register_legend_date_dialogs();
    CAPTION("Legende: Zeitzuordnung");
    const DIALOGTEMPLATE& t = legdat_template();
    all_ = build_from_template(*this, t);
    name_ = built_as<COMBOBOX>(all_, 115);
    auto courier = std::make_shared<FONT>(0, 9, "Courier New");
    for (int n = 1; n <= kRows; ++n) {
        const unsigned i = static_cast<unsigned>(n - 1);
        // The date edits take the places of the template's plain edits.
        von_[i] = make_from_item<SLEDATE>(*this, t, 100 + 2 * i, long(WS_TABSTOP), make_hyperlabel("SLEDVON" + std::to_string(n), ""));
        bis_[i] = make_from_item<SLEDATE>(*this, t, 101 + 2 * i, long(WS_TABSTOP), make_hyperlabel("SLEDBIS" + std::to_string(n), ""));
        for (auto* e : {von_[i].get(), bis_[i].get()})
            if (e) e->FONT(courier);
        farbe_[i] = built_as<COMBOBOX>(all_, 110 + i);
    }
}

DLGLEGDAT::DLGLEGDAT(ObjectPtr owner, ObjectPtr evaluation) : DLGLEGDAT_FM(owner), evaluation_(evaluation) {
    KV_ROUTINE("DLGLEGDAT:INIT");
    auto ini = legend_ini();
    const std::string ini_name = ini ? ini->GETSTRING("Setup", "LegendeDatum") : std::string();
    // The lists are filled before open_named, so that the entries exist when the stored legend
    // selects its colours.
    for (int n = 1; n <= kRows; ++n)
        if (CMBFA(n))
            for (const Colour& c : colours()) CMBFA(n)->ADDITEM(c.text, Usual(static_cast<double>(c.number)));
    open_named(ini_name);
}

std::shared_ptr<LegendServer> DLGLEGDAT::open_legends(bool exclusive) { return open_table<DBLEGDAT>(exclusive); }

void DLGLEGDAT::load(LegendServer& t, const std::string& name) {
    rows_.clear();
    for (long rec : t.legend_rows(name)) {
        // Rows beyond the fifth have no controls and are left out; a record that can't be reached
        // ends the reading.
        if (rows_.size() >= static_cast<std::size_t>(kRows) || !t.GOTO(rec)) break;
        Row r;
        r.von = text_of(t.FIELDGET(Usual("DAT_VON")).date());
        r.bis = text_of(t.FIELDGET(Usual("DAT_BIS")).date());
        r.farbe = static_cast<long>(t.FIELDGET(Usual("SYM_FARB")).num());
        r.name = TRIM(t.FIELDGET(Usual("LEG_GRUP")).str());
        rows_.push_back(r);
    }
    t.clear_scope();
}

void DLGLEGDAT::clear_rows() {
    for (int n = 1; n <= kRows; ++n) {
        if (SLEDVON(n)) SLEDVON(n)->TEXTVALUE(SLEDATE::TEMPLATE);
        if (SLEDBIS(n)) SLEDBIS(n)->TEXTVALUE(SLEDATE::TEMPLATE);
        if (CMBFA(n)) CMBFA(n)->CURRENTITEMNO(static_cast<long>(colours().size()));
    }
}

void DLGLEGDAT::show_legend() {
    // Clearing first leaves the rows the legend doesn't use blank and gives a missing date its
    // mask.
    clear_rows();
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const int n = static_cast<int>(i) + 1;
        if (!rows_[i].von.empty()) SLEDVON(n)->TEXTVALUE(rows_[i].von);
        if (!rows_[i].bis.empty()) SLEDBIS(n)->TEXTVALUE(rows_[i].bis);
        // Starts at the blank entry, which remains when the stored number isn't offered. Number 14
        // is found at index 7 and selects entry 8; number 9 is not found and leaves entry 9, the
        // blank one.
        long entry = static_cast<long>(colours().size());
        for (std::size_t c = 0; c < colours().size(); ++c)
            if (colours()[c].number == rows_[i].farbe) entry = static_cast<long>(c) + 1;
        CMBFA(n)->CURRENTITEMNO(entry);
    }
}

void DLGLEGDAT::LISTBOXSELECT(CONTROLEVENT& e) {
    KV_ROUTINE("DLGLEGDAT:LISTBOXSELECT");
    DLGLEGDAT_FM::LISTBOXSELECT(e);
    if (e.CONTROL() == name_.get()) show_chosen();
}

void DLGLEGDAT::EDITFOCUSCHANGE(CONTROLEVENT& e) {
    // Dates are checked when an edit loses the focus, not at each key. The result isn't needed
    // here, as DATUMVALID itself beeps and takes the focus back.
    if (e.NOTIFICATION() == EN_KILLFOCUS)
        for (int n = 1; n <= kRows; ++n)
            for (SLEDATE* f : {SLEDVON(n), SLEDBIS(n)})
                if (f && e.CONTROL() == f) DATUMVALID(*f);
    DLGLEGDAT_FM::EDITFOCUSCHANGE(e);
}

bool DLGLEGDAT::DATUMVALID(SLEDATE& field) {
    KV_ROUTINE("DLGLEGDAT:DATUMVALID");
    const std::string text = field.TEXTVALUE();
    if (empty_mask(text) || !date_of(text).empty()) return true;
    BEEP__();
    field.SETFOCUS();
    return false;
}

void DLGLEGDAT::PSHNEU() {
    KV_ROUTINE("DLGLEGDAT:PSHNEU");
    start_new();
}

void DLGLEGDAT::PSHSPEICHERN() {
    KV_ROUTINE("DLGLEGDAT:PSHSPEICHERN");
    save_legend();
}

// Works in two passes: the controls are gathered into rows_, then each row is appended under the
// given name. Skipped rows leave no gap, so a legend entered in rows 1 and 3 becomes two records.
void DLGLEGDAT::write_rows(LegendServer& t, const std::string& name) {
    rows_.clear();
    for (int n = 1; n <= kRows; ++n) {
        const long colour = CMBFA(n) ? static_cast<long>(CMBFA(n)->VALUE().num()) : kNoColour;
        const std::string von = SLEDVON(n)->TEXTVALUE(), bis = SLEDBIS(n)->TEXTVALUE();
        // One date is enough for a row. It is skipped when both are missing or no colour is
        // chosen, which is the blank entry's 15 or the value 0.
        if (colour == kNoColour || colour == 0 || (empty_mask(von) && empty_mask(bis))) continue;
        rows_.push_back({empty_mask(von) ? std::string() : von, empty_mask(bis) ? std::string() : bis, colour, name});
    }
    for (const Row& r : rows_) {
        // A failed append ends the writing; rows before it were each committed and remain in the
        // table.
        if (!t.APPEND()) break;
        // For an empty text sscanf finds no numbers, so date_of gives the empty date and an open
        // end is stored as such.
        t.FIELDPUT(Usual("DAT_VON"), Usual(date_of(r.von)));
        t.FIELDPUT(Usual("DAT_BIS"), Usual(date_of(r.bis)));
        t.FIELDPUT(Usual("SYM_FARB"), Usual(static_cast<double>(r.farbe)));
        t.FIELDPUT(Usual("LEG_GRUP"), Usual(r.name));
        t.COMMIT();
    }
}

void DLGLEGDAT::PSHLOESCHEN() {
    KV_ROUTINE("DLGLEGDAT:PSHLOESCHEN");
    delete_shown();
}

void DLGLEGDAT::PSHENDE() {
    KV_ROUTINE("DLGLEGDAT:PSHENDE");
    // The evaluation window is held weakly, so lock() gives null here once it has gone.
    end_with("LegendeDatum", evaluation_.lock(), "CLEGDATUM");
}

void DLGLEGDAT::ENDDIALOG(long result) {
    KV_ROUTINE("DLGLEGDAT:ENDDIALOG");
    rows_.clear();
    evaluation_.reset();
    DLGLEGDAT_FM::ENDDIALOG(result);
}

// Makes both classes known to the runtime, so that the dialog can be created and its methods
// called by name. The base constructor calls this for each dialog; the flag lets the definitions
// run once.
void register_legend_date_dialogs() {
    static bool done = false;
    if (done) return;
    done = true;
    define_class("DLGLEGDAT_FM", "APPDIALOGWINDOW");
    define_class("DLGLEGDAT", "DLGLEGDAT_FM")
        .factory([](const Array& a) -> ObjectPtr {
            // Gives null for an argument that is missing or not an object.
            auto obj = [&](std::size_t i) { return i < a.size() && a[i].is_object() ? a[i].object() : nullptr; };
            // Opened alone (by class name) the owner is the evaluation window too.
            return std::make_shared<DLGLEGDAT>(obj(0), a.size() > 1 ? obj(1) : obj(0));
        })
        .method<DLGLEGDAT>("PSHNEU", [](DLGLEGDAT& d, const Array&) { d.PSHNEU(); })
        .method<DLGLEGDAT>("PSHSPEICHERN", [](DLGLEGDAT& d, const Array&) { d.PSHSPEICHERN(); })
        .method<DLGLEGDAT>("PSHLOESCHEN", [](DLGLEGDAT& d, const Array&) { d.PSHLOESCHEN(); })
        .method<DLGLEGDAT>("PSHENDE", [](DLGLEGDAT& d, const Array&) { d.PSHENDE(); })
        .method<DLGLEGDAT>("ENDDIALOG", [](DLGLEGDAT& d, const Array&) { d.ENDDIALOG(); });
}

} // namespace kv
