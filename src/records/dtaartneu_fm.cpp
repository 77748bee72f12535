// The entry form's designer: the template "DTAARTNEU_FM" (creation order =
// tab order) and each edit's label, field spec, limit, picture and mode.
#include <QWidget>
#include <algorithm>

#include "controls/mlestandard.h"
#include "controls/slestandard.h"
#include "data/dbartref.h"
#include "data/dbmelvos.h"
#include "data/designerfieldspec.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "records/dtaartneu.h"
#include "records/entrymenus.h"

namespace kv {

namespace {

// One edit's settings: label record, where its field spec comes from
// ('M' the find records, 'A' the species list, 'T' a text of any length for
// a code field, whose check turns a description into the code; 0 none),
// limit, picture.
struct EditSpec {
    // Has to equal the name of the template row it belongs to, since make_edit finds its settings
    // by that name. For the 'A' and 'T' sources it also becomes the name of the field spec.
    const char* name;
    std::string caption;
    std::string description;
    char spec_from;
    // Null for the 'T' and 0 sources: spec_of returns for both before it reads this member. A row
    // with source 'M' or 'A' has to name a field.
    const char* spec_field;
    // The code fields with source 'T' keep 0 here, so that a whole description can be typed where
    // only a short code is stored.
    long limit;          // 0: none
    bool overwrite;
    std::string picture; // set on the edit itself (empty: the field spec's)
    // Set for the fields the user reads but does not type into, such as IMPORT, ART, SLEWISS and
    // SLERL.
    bool read_only;
};

// A picture for n characters that treats the first one differently from the rest: bang(35) gives
// "!" and 34 times "X", as long as the limit of ORTSNAME. n has to be at least 1, because 0 would
// turn into a huge unsigned count.
std::string bang(long n) { return "!" + std::string(static_cast<std::size_t>(n - 1), 'X'); }

// The order of these rows has no effect on the form: controls are created in template order, and a
// row here is only looked up by name. An edit added to the template needs a row here to get a
// label text, a field spec or a limit.
const std::vector<EditSpec>& edit_specs() {
    // Built on the first call and constant afterwards, so the pointers that edit_spec hands out
    // stay valid for the whole run.
    static const std::vector<EditSpec> s{
        {"SLEARTBEZ", "Art:", "Name der Art", 'A', "ART", 28, true, "", false},
        {"ANZAHL", "Anzahl:", "Gesamtanzahl aller Individuen einer Beobachtung", 'M', "ANZAHL", 6, true, "", false},
        {"MAENNL", "Männl.:"_cp, "Anzahl der männlichen Individuen"_cp, 'M', "MAENNL", 4, true, "", false},
        {"WEIBL", "Weibl.:", "Anzahl der weiblichen Individuen", 'M', "WEIBL", 4, true, "", false},
        {"ADULT", "Adult:", "Anzahl der adulten Tiere", 'M', "ADULT", 4, true, "", false},
        {"IMMAT", "Immat.:", "Anzahl der immaturen Tiere", 'M', "IMMAT", 4, true, "", false},
        {"ANZSPEZ", "", "", 'T', nullptr, 0, true, "", false},
        {"VERH", "", "", 'T', nullptr, 0, true, "", false},
        {"DATUM", "Datum:", "Datum der Beobachtung", 'M', "DATUM", 21, true, "", false},
        {"UHRZEIT", "Uhrzeit:", "Uhrzeit der Beobachtung", 'M', "UHRZEIT", 9, true, "", false},
        {"BEOBACHT", "Melder:", "Name des Beobachters", 'M', "BEOBACHT", 6, true, "!XX!XX", false},
        {"ORTSNAME", "Ortsname:", "Ort (Dorf, Stadt oder Stadtteil) nahe dem Beobachtungspunkt", 'M', "ORTSNAME", 35,
         true, bang(35), false},
        {"ORTLOKAL", "Beo-Ort.:", "Eingabe des genauen Beobachtungsort", 'M', "ORTLOKAL", 50, true, bang(50), false},
        {"KREIS", "", "", 'T', nullptr, 0, true, "!!!", false},
        {"HOEHE", "Höhe:"_cp, "Höhe des Beobachtungsort"_cp, 'M', "HOEHE", 4, true, "", false},
        {"SCHU_GEB", "", "", 'T', nullptr, 0, true, "", false},
        {"BIOTOP", "", "", 'T', nullptr, 0, true, "", false},
        {"GK_R", "GK-R:", "Gauß-Krüger Rechtswert des Beobachtungsort"_cp, 'M', "GK_R", 7, true, "", false},
        {"GK_H", "GK-H:", "Gauß-Krüger Hochwert des Beobachtungsort"_cp, 'M', "GK_H", 7, true, "", false},
        {"QUADR", "Quadrant:", "Quadrant in dem der Beobachtungsort liegt", 'M', "QUADR", 7, true, "", false},
        {"TOLERANZ", "Toleranz", "Toleranz für den Beobachtungspunkt"_cp, 'M', "TOLERANZ", 1, true, "", false},
        {"NACHWEIS", "", "", 'T', nullptr, 0, true, "", false},
        {"QUELLE", "", "", 'T', nullptr, 0, true, "", false},
        {"JAHRESBER", "", "Jahresbericht", 'M', "JAHRESBER", 0, true, "", false},
        {"IMPORT", "", "Import aus Fremddateien", 'M', "IMPORT", 0, true, "", true},
        {"KOMMENT", "Kommentar:", "Sonstige Informationen zur Beobachtung", 'M', "KOMMENT", 0, false, "", false},
        {"ART", "Abkürzung:"_cp, "Abkürzung für die Art"_cp, 'M', "ART", 4, false, "", true},
        {"SLEWISS", "", "Wissenschaftlicher Artname", 0, nullptr, 32, false, "", true},
        {"SLERL", "", "Kategorie der Roten Liste", 'A', "RL_KR", 0, false, "", true},
        {"SPERR", "Sperrvermerk:", "Sperrvermerk", 'M', "SPERR", 3, true, "", false},
        {"LIT", "Literatur:", "Literaturnachweis", 'M', "LIT", 6, true, "", false},
    };
    return s;
}

// Compares the text of the names, upper and lower case distinct, and returns the first match.
const EditSpec* edit_spec(const std::string& name) {
    for (const EditSpec& e : edit_specs())
        if (name == e.name) return &e;
    // Null is a normal answer: make_edit then creates a plain edit with an empty label and none of
    // the settings.
    return nullptr;
}

// The template in dialog units (top-left origin): the species row, the
// counts, date and observer, the place, codes, comment, buttons on the right.
const DIALOGTEMPLATE& entry_template() {
    // Each row holds the id, class, caption, name and style, then x, y, width and height:
    // SLEARTBEZ stands at 50, 6 and is 120 wide and 12 high. The order of rows matters as well. A
    // label belongs to the field or button in the very next row, so a row put between the two
    // parts them when the constructor sets up the tab order.
    static const DIALOGTEMPLATE t{
        "DTAARTNEU_FM",
        392,
        214,
        {
            {100, "FIXEDTEXT", " Art:", "SC_ART", 0, 6, 8, 42, 10},
            {101, "SLESTANDARD", "", "SLEARTBEZ", 0, 50, 6, 120, 12},
            {102, "FIXEDTEXT", "Anzahl:", "SC_ANZAHL", 0, 6, 22, 42, 10},
            {103, "SLESTANDARD", "", "ANZAHL", 0, 50, 20, 32, 12},
            {104, "FIXEDTEXT", "Männl.:"_cp, "SC_MAENNL", 0, 88, 22, 30, 10},
            {105, "SLESTANDARD", "", "MAENNL", 0, 120, 20, 24, 12},
            {106, "FIXEDTEXT", "Weibl.:", "SC_WEIBL", 0, 150, 22, 28, 10},
            {107, "SLESTANDARD", "", "WEIBL", 0, 180, 20, 24, 12},
            {108, "FIXEDTEXT", "AD:", "SC_ADULT", 0, 210, 22, 18, 10},
            {109, "SLESTANDARD", "", "ADULT", 0, 230, 20, 24, 12},
            {110, "FIXEDTEXT", "IMM:", "SC_IMMAT", 0, 260, 22, 20, 10},
            {111, "SLESTANDARD", "", "IMMAT", 0, 282, 20, 24, 12},
            {112, "FIXEDTEXT", "Anzspez.:", "SC_ANZSPEZ", 0, 6, 36, 42, 10},
            {113, "SLESTANDARD", "", "ANZSPEZ", 0, 50, 34, 32, 12},
            {114, "FIXEDTEXT", "Verh.:", "SC_VERH", 0, 88, 36, 30, 10},
            {115, "SLESTANDARD", "", "VERH", 0, 120, 34, 32, 12},
            {116, "FIXEDTEXT", "Datum:", "SC_DATUM", 0, 6, 50, 42, 10},
            {117, "SLESTANDARD", "", "DATUM", 0, 50, 48, 94, 12},
            {118, "FIXEDTEXT", "Uhr:", "SC_UHRZEIT", 0, 150, 50, 20, 10},
            {119, "SLESTANDARD", "", "UHRZEIT", 0, 172, 48, 40, 12},
            {120, "FIXEDTEXT", "Melder:", "SC_BEOBACHT", 0, 218, 50, 32, 10},
            {121, "SLESTANDARD", "", "BEOBACHT", 0, 252, 48, 40, 12},
            {122, "FIXEDTEXT", "Ortsname:", "SC_ORTSNAME", 0, 6, 64, 42, 10},
            {123, "SLESTANDARD", "", "ORTSNAME", 0, 50, 62, 140, 12},
            {124, "FIXEDTEXT", "Beo-Ort:", "SC_ORTLOKAL", 0, 6, 78, 42, 10},
            {125, "SLESTANDARD", "", "ORTLOKAL", 0, 50, 76, 200, 12},
            {126, "FIXEDTEXT", "Kreis:", "SC_KREIS", 0, 6, 92, 42, 10},
            {127, "SLESTANDARD", "", "KREIS", 0, 50, 90, 24, 12},
            {128, "FIXEDTEXT", "Höhe:"_cp, "SC_HOEHE", 0, 80, 92, 24, 10},
            {129, "SLESTANDARD", "", "HOEHE", 0, 106, 90, 26, 12},
            {130, "FIXEDTEXT", "SchuGeb:", "SC_SCHU_GEB", 0, 138, 92, 34, 10},
            {131, "SLESTANDARD", "", "SCHU_GEB", 0, 174, 90, 50, 12},
            {132, "FIXEDTEXT", "Biotop:", "SC_BIOTOP", 0, 230, 92, 28, 10},
            {133, "SLESTANDARD", "", "BIOTOP", 0, 260, 90, 46, 12},
            {134, "FIXEDTEXT", "Gk-R:", "SC_GK_R", 0, 6, 106, 42, 10},
            {135, "SLESTANDARD", "", "GK_R", 0, 50, 104, 40, 12},
            {136, "FIXEDTEXT", "Gk-H:", "SC_GK_H", 0, 96, 106, 22, 10},
            {137, "SLESTANDARD", "", "GK_H", 0, 120, 104, 40, 12},
            {138, "FIXEDTEXT", "Quadrant:", "SC_QUADR", 0, 166, 106, 36, 10},
            {139, "SLESTANDARD", "", "QUADR", 0, 204, 104, 40, 12},
            {140, "FIXEDTEXT", "Toleranz:", "SC_TOLERANZ", 0, 250, 106, 36, 10},
            {141, "SLESTANDARD", "", "TOLERANZ", 0, 288, 104, 16, 12},
            {142, "FIXEDTEXT", " Nachweis:", "SC_NACHWEIS", 0, 6, 120, 42, 10},
            {143, "SLESTANDARD", "", "NACHWEIS", 0, 50, 118, 34, 12},
            {144, "FIXEDTEXT", "  Quelle:", "SC_QUELLE", 0, 90, 120, 34, 10},
            {145, "SLESTANDARD", "", "QUELLE", 0, 126, 118, 20, 12},
            {146, "FIXEDTEXT", "Jahresbericht:", "SC_JAHRESBER", 0, 152, 120, 54, 10},
            {147, "SLESTANDARD", "", "JAHRESBER", 0, 208, 118, 14, 12},
            {148, "FIXEDTEXT", "Import:", "SC_IMPORT", 0, 228, 120, 30, 10},
            {149, "SLESTANDARD", "", "IMPORT", 0, 260, 118, 14, 12},
            {150, "FIXEDTEXT", " Sonstiges:", "SC_KOMMENT", 0, 6, 150, 42, 10},
            {151, "MLESTANDARD", "", "KOMMENT", 0, 50, 148, 256, 28},
            {152, "PUSHBUTTON", "&Neu", "PSHNEU", 0, 320, 8, 64, 14},
            {153, "SLESTANDARD", "", "ART", 0, 232, 6, 30, 12},
            {154, "PUSHBUTTON", "&Ändern"_cp, "PSHAENDERN", 0, 320, 26, 64, 14},
            {155, "GROUPBOX", "", "THEGROUPBOX1", 0, 2, 0, 310, 180},
            {156, "PUSHBUTTON", "&Koordinaten", "PSHKARTEN", 0, 320, 98, 64, 14},
            {157, "PUSHBUTTON", "&Ende", "PSHENDE", 0, 320, 160, 64, 14},
            {158, "FIXEDTEXT", "Satznummer:", "TXTSATZNUM", 0, 6, 190, 44, 10},
            {159, "FIXEDTEXT", "", "SATZNUM", 0, 52, 190, 50, 10},
            {160, "PUSHBUTTON", "&Speichern", "PSHSPEICHERN", 0, 320, 44, 64, 14},
            {161, "PUSHBUTTON", "&Löschen"_cp, "PSHLOESCHEN", 0, 320, 62, 64, 14},
            {162, "PUSHBUTTON", "&Brutvogel", "PSHBRUTVOGEL", 0, 320, 116, 64, 14},
            {163, "PUSHBUTTON", "....", "PSHGEMEINDE", 0, 194, 62, 20, 12},
            {164, "GROUPBOX", "", "FRM1", 0, 316, 0, 72, 180},
            {165, "FIXEDTEXT", "Abk.:", "TXTABK", 0, 204, 8, 26, 10},
            {166, "FIXEDTEXT", "Wiss.:", "TXTWISS", 0, 110, 190, 26, 10},
            {167, "SLESTANDARD", "", "SLEWISS", 0, 138, 188, 120, 12},
            {168, "FIXEDTEXT", "RL:", "TXTRL", 0, 264, 190, 16, 10},
            {169, "SLESTANDARD", "", "SLERL", 0, 282, 188, 16, 12},
            {170, "GROUPBOX", "", "FRM2", 0, 2, 182, 310, 22},
            {171, "GROUPBOX", "", "FRM3", 0, 2, 44, 310, 2},
            {172, "GROUPBOX", "", "FRM4", 0, 2, 86, 310, 2},
            {173, "GROUPBOX", "", "FRM5", 0, 2, 144, 310, 2},
            {174, "FIXEDTEXT", "Sperrvermerk:", "SC_SPERR", 0, 6, 134, 52, 10},
            {175, "SLESTANDARD", "", "SPERR", 0, 60, 132, 24, 12},
            {176, "FIXEDTEXT", "Literatur:", "SC_LIT", 0, 90, 134, 38, 10},
            {177, "SLESTANDARD", "", "LIT", 0, 130, 132, 36, 12},
        }};
    return t;
}

// Chooses the field spec by its source and gives null when there is none, in which case the edit
// is left without one. The type, length and picture come from the same definitions the data
// servers' field specs are described by, so a change there reaches the form too.
FieldSpecPtr spec_of(const EditSpec& e) {
    // The case of SLEWISS, which shows a text that is neither a field of the find record nor a
    // code.
    if (!e.spec_from) return nullptr;
    // Not the record field's: its width would refuse a description before the check.
    if (e.spec_from == 'T') return std::make_shared<FIELDSPEC>(std::string_view(e.name), "C", 0, 0);
    // 'T' and 0 have returned by now, so whatever is not 'A' is looked up among the find record's
    // fields.
    const auto& defs = e.spec_from == 'A' ? DBARTREF_FM::field_spec_defs() : DBMELVOS_FM::field_spec_defs();
    for (const FieldSpecDef* d : defs) {
        if (d->field != e.spec_field) continue;
        // The species name's field spec must not bind the edit to the find record's ART.
        if (e.spec_from == 'A') {
            // The new spec carries the edit's own name with the type, length and decimals of the
            // species list's field: SLEARTBEZ gets those of ART, SLERL those of RL_KR. The picture
            // is not part of this constructor and is set separately.
            auto fs = std::make_shared<FIELDSPEC>(std::string_view(e.name), d->type, d->length, d->decimals);
            fs->PICTURE(d->picture);
            return fs;
        }
        // Here the spec keeps the record field's own name. In each 'M' row the edit is named
        // exactly like its field, which is what ties the two together.
        return make_field_spec(*d);
    }
    // A field name that the definitions do not have raises no error; the edit merely comes without
    // a spec.
    return nullptr;
}

// Creates one edit of the template with its settings.
ControlPtr make_edit(WINDOW& w, const TEMPLATEITEM& row) {
    // May be null, so each use of e below is guarded or comes after the early return.
    const EditSpec* e = edit_spec(row.name);
    auto [origin, size] = item_placement(w, row);
    HyperLabelPtr hl = make_hyperlabel(row.name, e ? e->caption : std::string(), e ? e->description : std::string(),
                                       "Struktur");
    // The multi-line edit takes only the label and the field spec from its settings. Limit,
    // picture, overwrite and read-only are not applied on this path, and the KOMMENT row sets none
    // of them; values entered there would have no effect.
    if (row.cls == "MLESTANDARD") {
        auto m = std::make_shared<MLESTANDARD>(&w, row.id, origin, size, 0, hl);
        if (e)
            if (FieldSpecPtr fs = spec_of(*e)) m->FIELDSPEC(fs);
        return m;
    }
    auto s = std::make_shared<SLESTANDARD>(&w, row.id, origin, size, 0, hl);
    if (!e) return s;
    // The field spec goes in first and the row's own limit and picture after it, so that the
    // special values have the last word: BEOBACHT ends with "!XX!XX" whatever its field spec
    // brings along.
    if (FieldSpecPtr fs = spec_of(*e)) s->FIELDSPEC(fs);
    if (e->limit > 0) s->TEXTLIMIT(e->limit);
    if (!e->picture.empty()) s->PICTURE(e->picture);
    if (e->overwrite) s->OVERWRITE(1);
    if (e->read_only) s->READONLY(true);
    return s;
}

} // namespace

// Works in three passes: create all controls in template order, sort the fields and buttons into
// reading order, then place each with its label in that order. Menus, the button's description and
// the frames follow once all controls exist.
DTAARTNEU_FM::DTAARTNEU_FM(ObjectPtr owner, unsigned control_id)
    : DTAWINDOW(std::move(owner), "DTAARTNEU_FM", control_id) {
    KV_ROUTINE("DTAARTNEU_FM:INIT");
    const DIALOGTEMPLATE& t = entry_template();
    take_template_size(*this, t);
    QWidget* previous = nullptr;
    // Collected here and lowered at the end, because the frames are created among the fields and
    // THEGROUPBOX1 covers most of them.
    std::vector<QWidget*> boxes;
    // The fields and buttons with their template rows and the label just before each.
    struct Stop {
        // Points into the static template, so it outlives the sort; the two controls are kept
        // alive by all_.
        const TEMPLATEITEM* row;
        CONTROL* control;
        CONTROL* label;
    };
    std::vector<Stop> stops;
    CONTROL* last_label = nullptr;
    for (const TEMPLATEITEM& row : t.items) {
        const bool edit = row.cls == "SLESTANDARD" || row.cls == "MLESTANDARD";
        ControlPtr c = edit ? make_edit(*this, row) : control_from_row(*this, row);
        // A row whose control or window could not be made is left out, and the tab chain links its
        // neighbours directly.
        if (!c || !c->HANDLE()) continue;
        if (row.cls == "GROUPBOX") boxes.push_back(c->HANDLE());
        // Links all controls in creation order first, including labels and frames. The sorted pass
        // further down then places the fields and buttons anew.
        if (previous) QWidget::setTabOrder(previous, c->HANDLE());
        previous = c->HANDLE();
        // Filled in creation order and not touched by the sort, so edits() lists ART after KOMMENT
        // although Tab reaches it right after SLEARTBEZ.
        if (edit) edits_.push_back(c.get());
        if (edit || row.cls == "PUSHBUTTON") stops.push_back({&row, c.get(), last_label});
        // Any row other than a text clears the label. ART follows the button "&Neu" in the
        // template and therefore gets none.
        last_label = row.cls == "FIXEDTEXT" ? c.get() : nullptr;
        // Has to stay the last use of c in the loop, since the move leaves it empty. all_ holds
        // the owning pointer; edits_ and stops hold plain ones.
        all_.push_back(std::move(c));
    }
    // Tab walks the fields in reading order, row by row, then the buttons
    // down their column beside the fields, each label kept before its field.
    constexpr int kButtonColumn = 316;
    // Labels are not sorted by their own position: they sit 2 units lower than their fields, so
    // SC_ART at y 8 would come after SLEARTBEZ at y 6. They travel with their field instead.
    std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
        const bool ab = a.row->x >= kButtonColumn, bb = b.row->x >= kButtonColumn;
        // TRUE when only b is in the button column, which puts the fields first. The buttons there
        // start at x 320; PSHGEMEINDE at x 194 counts as a field and follows ORTSNAME.
        if (ab != bb) return bb;
        // Fields share a row only with exactly the same y. SPERR and LIT at y 132 thus come before
        // KOMMENT at y 148, though they are created last; a field shifted by one unit would leave
        // its row.
        if (a.row->y != b.row->y) return a.row->y < b.row->y;
        return a.row->x < b.row->x;
    });
    // Null for the first placement, then the control placed last, so that each one is put directly
    // behind its predecessor.
    const CONTROL* after = nullptr;
    for (const Stop& st : stops) {
        if (st.label) {
            place_control(*st.label, after);
            after = st.label;
        }
        place_control(*st.control, after);
        after = st.control;
    }
    // The three fields with a context menu of their own.
    if (CONTROL* c = control("ORTSNAME")) c->CONTEXTMENU(std::make_shared<MENORTREF>());
    if (CONTROL* c = control("BEOBACHT")) c->CONTEXTMENU(std::make_shared<MENADRREF>());
    if (CONTROL* c = control("LIT")) c->CONTEXTMENU(std::make_shared<MENLITREF>());
    // "...." says what it does in the status bar and to a screen reader.
    if (CONTROL* c = control("PSHGEMEINDE"))
        c->HYPERLABEL(make_hyperlabel("PSHGEMEINDE", "....", "Karte an der Gemeinde öffnen"_cp, "Struktur"));
    // The frames lie behind the fields, so that they never take a click.
    for (QWidget* b : boxes) b->lower();
    HYPERLABEL(make_hyperlabel("DTAARTNEU_FM", "", "", "Datensatz"));
    CAPTION("");
}

} // namespace kv
