// The complex search's designer: the template "DLGKOMPLEX_FM" in dialog
// units, built in id order (the tab order).
#include <QFont>
#include <QWidget>
#include <algorithm>

#include "controls/sledate.h"
#include "controls/slemaske.h"
#include "controls/slestandard.h"
#include "data/dbmelvos.h"
#include "data/designerfieldspec.h"
#include "platform/gui/drawing.h"
#include "platform/gui/radiobuttongroup.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "search/dlgkomplex.h"

namespace kv {

namespace {

// Decides which control class the constructor creates for a row. Text and Number lead to the same
// edit class, and Text, Number, Operator and Date together are the kinds that get the Courier font
// and a place in edits_.
enum class Kind { Label, Text, Number, Operator, Date, Box, Button };

// One control of the dialog. The id is both the control's id and the sort key of the table, so it
// must be unique: std::sort keeps no order between equal keys, and two rows with one id could swap
// places in the tab order.
struct Row {
    unsigned id;
    Kind kind;
    const char* name;
    std::string text;       // a label's or button's caption
    // Dialog units, not pixels; the constructor converts them with template_rect.
    int x, y, w, h;
    const char* spec;       // the find-record field whose spec an edit takes (nullptr: none)
};

// The table is built and sorted once, on the first call, and lives until the program ends, so the
// returned reference stays valid for each later dialog.
const std::vector<Row>& rows() {
    static const std::vector<Row> r = [] {
        std::vector<Row> v{
            // Text criteria: label, edit, negation box.
            {100, Kind::Label, "SC_ART", "Art:", 42, 22, 16, 11, nullptr},
            {101, Kind::Text, "ART", "", 66, 19, 92, 11, "ART"},
            {162, Kind::Box, "CHKART", "", 164, 20, 12, 11, nullptr},
            {102, Kind::Label, "SC_ARTCODE", "Artcode:", 200, 22, 34, 11, nullptr},
            {103, Kind::Text, "ARTCODE", "", 242, 19, 50, 11, "ARTCODE"},
            {161, Kind::Box, "CHKARTCODE", "", 296, 19, 12, 11, nullptr},
            {104, Kind::Label, "SC_RL_KAT", "Rl Kat:", 341, 22, 28, 11, nullptr},
            {105, Kind::Text, "RL_KAT", "", 373, 19, 26, 11, "RL_KAT"},
            {163, Kind::Box, "CHKRL", "", 405, 19, 12, 11, nullptr},
            {110, Kind::Label, "SC_ORTSNAME", "Ortsname:", 21, 61, 40, 11, nullptr},
            {111, Kind::Text, "ORTSNAME", "", 66, 59, 214, 11, "ORTSNAME"},
            {166, Kind::Box, "CHKORTSNAME", "", 287, 60, 12, 11, nullptr},
            {112, Kind::Label, "SC_ORTLOKAL", "Beo-Ort:", 26, 81, 34, 11, nullptr},
            {113, Kind::Text, "ORTLOKAL", "", 66, 78, 240, 11, "ORTLOKAL"},
            {167, Kind::Box, "CHKORTLOKAL", "", 309, 78, 12, 11, nullptr},
            {114, Kind::Label, "SC_KREIS", "Kreis:", 34, 100, 24, 11, nullptr},
            {115, Kind::Text, "KREIS", "", 66, 98, 43, 11, "KREIS"},
            {169, Kind::Box, "CHKKREIS", "", 114, 98, 12, 11, nullptr},
            {116, Kind::Label, "SC_SCHU_GEB", "SchuGeb:", 173, 100, 42, 11, nullptr},
            {117, Kind::Text, "SCHU_GEB", "", 221, 98, 85, 11, "SCHU_GEB"},
            {171, Kind::Box, "CHKSCHUGEB", "", 309, 98, 12, 11, nullptr},
            {118, Kind::Label, "SC_BIOTOP", "Biotop:", 341, 61, 29, 11, nullptr},
            {119, Kind::Text, "BIOTOP", "", 373, 59, 73, 11, "BIOTOP"},
            {165, Kind::Box, "CHKBIOTOP", "", 453, 59, 12, 11, nullptr},
            {120, Kind::Label, "SC_ANZSPEZ", "Anzspez:", 336, 81, 36, 11, nullptr},
            {121, Kind::Text, "ANZSPEZ", "", 373, 78, 43, 11, "ANZSPEZ"},
            {168, Kind::Box, "CHKANZSPEZ", "", 421, 81, 12, 10, nullptr},
            {122, Kind::Label, "SC_VERH", "Verh:", 348, 100, 22, 11, nullptr},
            {123, Kind::Text, "VERH", "", 373, 98, 43, 11, "VERH"},
            {170, Kind::Box, "CHKVERH", "", 421, 98, 12, 11, nullptr},
            {124, Kind::Label, "SC_NACHWEIS", "Nachweis:", 330, 120, 42, 11, nullptr},
            {125, Kind::Text, "NACHWEIS", "", 373, 118, 43, 11, "NACHWEIS"},
            {172, Kind::Box, "CHKNACHWEIS", "", 421, 118, 12, 11, nullptr},
            {126, Kind::Label, "SC_QUELLE", "Quelle:", 341, 140, 29, 11, nullptr},
            {127, Kind::Text, "QUELLE", "", 373, 137, 43, 11, "QUELLE"},
            {175, Kind::Box, "CHKQUELLE", "", 421, 137, 12, 11, nullptr},
            {128, Kind::Label, "SC_QUADR", "Quadrant:", 21, 120, 41, 11, nullptr},
            {129, Kind::Text, "QUADR", "", 66, 118, 64, 11, "QUADR"},
            {173, Kind::Box, "CHKQUADR", "", 136, 118, 12, 11, nullptr},
            {130, Kind::Label, "SC_TOLERANZ", "Toleranz:", 176, 140, 37, 9, nullptr},
            {131, Kind::Text, "TOLERANZ", "", 221, 137, 26, 11, "TOLERANZ"},
            {174, Kind::Box, "CHKTOLERANZ", "", 250, 137, 12, 11, nullptr},
            {150, Kind::Label, "SC_IMPORT", "Import:", 184, 199, 29, 10, nullptr},
            {151, Kind::Text, "IMPORT", "", 221, 196, 34, 11, nullptr},
            {179, Kind::Box, "CHKIMPORT", "", 258, 196, 12, 11, nullptr},
            {152, Kind::Label, "SC_JAHRESBER", "Jahresbericht:", 160, 219, 50, 10, nullptr},
            {153, Kind::Text, "JAHRESBER", "", 221, 216, 34, 11, nullptr},
            {181, Kind::Box, "CHKJAHRESBER", "", 258, 216, 11, 11, nullptr},
            {154, Kind::Label, "SC_BEOBACHT", "Beobachter:", 13, 238, 41, 11, nullptr},
            {155, Kind::Text, "BEOBACHT", "", 66, 236, 64, 11, "BEOBACHT"},
            {185, Kind::Box, "CHKBEOBACHT", "", 136, 236, 12, 11, nullptr},
            {156, Kind::Label, "SC_UHRZEIT", "Uhrzeit:", 181, 241, 32, 11, nullptr},
            {157, Kind::Text, "UHRZEIT", "", 221, 238, 79, 11, "UHRZEIT"},
            {184, Kind::Box, "CHKUHRZEIT", "", 304, 238, 12, 11, nullptr},
            // The literature number takes the observer's spec: same width, same template.
            {191, Kind::Label, "SC_LIT", "Literatur:", 178, 160, 32, 11, nullptr},
            {193, Kind::Text, "LIT", "", 221, 157, 62, 11, "BEOBACHT"},
            {192, Kind::Box, "CHKLIT", "", 288, 157, 10, 11, nullptr},
            {188, Kind::Label, "SC_SPERR", "Sperrvermerk:", 160, 179, 48, 10, nullptr},
            {189, Kind::Text, "SPERR", "", 221, 177, 34, 11, nullptr},
            {190, Kind::Box, "CHKSPERR", "", 258, 177, 12, 11, nullptr},
            // Numeric criteria: label, operator, value, negation box.
            {132, Kind::Label, "SC_HOEHE", "Höhe:"_cp, 186, 120, 26, 11, nullptr},
            {133, Kind::Operator, "SLEHOEHEVORZ", "", 221, 118, 11, 11, nullptr},
            {134, Kind::Number, "HOEHE", "", 237, 118, 49, 11, "HOEHE"},
            {177, Kind::Box, "CHKHOEHE", "", 290, 118, 12, 11, nullptr},
            {135, Kind::Label, "SC_ANZAHL", "Anzahl:", 28, 139, 30, 11, nullptr},
            {136, Kind::Operator, "SLEANZAHLVORZ", "", 66, 137, 11, 11, nullptr},
            {137, Kind::Number, "ANZAHL", "", 82, 137, 48, 11, "ANZAHL"},
            {176, Kind::Box, "CHKANZAHL", "", 136, 137, 12, 11, nullptr},
            {138, Kind::Label, "SC_MAENNL", "Männl:"_cp, 29, 160, 28, 11, nullptr},
            {139, Kind::Operator, "SLEMAENNLVORZ", "", 66, 157, 11, 11, nullptr},
            {140, Kind::Number, "MAENNL", "", 82, 157, 48, 11, "MAENNL"},
            {178, Kind::Box, "CHKMAENNL", "", 136, 157, 12, 11, nullptr},
            {141, Kind::Label, "SC_WEIBL", "Weibl:", 32, 179, 26, 11, nullptr},
            {142, Kind::Operator, "SLEWEIBLVORZ", "", 66, 177, 11, 11, nullptr},
            {143, Kind::Number, "WEIBL", "", 82, 177, 48, 11, "WEIBL"},
            {180, Kind::Box, "CHKWEIBL", "", 136, 177, 12, 11, nullptr},
            {144, Kind::Label, "SC_ADULT", "Adult:", 34, 199, 24, 11, nullptr},
            {145, Kind::Operator, "SLEADULTVORZ", "", 66, 196, 11, 11, nullptr},
            {146, Kind::Number, "ADULT", "", 82, 196, 48, 11, "ADULT"},
            {182, Kind::Box, "CHKADULT", "", 136, 196, 12, 11, nullptr},
            {147, Kind::Label, "SC_IMMAT", "Immat:", 32, 219, 27, 11, nullptr},
            {148, Kind::Operator, "SLEIMMATVORZ", "", 66, 216, 11, 11, nullptr},
            {149, Kind::Number, "IMMAT", "", 82, 216, 48, 11, "IMMAT"},
            {183, Kind::Box, "CHKIMMAT", "", 136, 216, 12, 11, nullptr},
            // The date range.
            {106, Kind::Label, "SC_DATUMVON", "Datum von:", 16, 39, 47, 11, nullptr},
            {107, Kind::Date, "SLEDATUMVON", "", 66, 39, 58, 11, nullptr},
            {108, Kind::Label, "SC_DATUMBIS", "bis:", 141, 41, 18, 10, nullptr},
            {109, Kind::Date, "SLEDATUMBIS", "", 162, 39, 58, 11, nullptr},
            {164, Kind::Box, "CHKDATUM", "", 226, 39, 12, 11, nullptr},
            // Buttons.
            {187, Kind::Button, "PSHFLAECHE", "Koordinatenfenster", 365, 160, 97, 13, nullptr},
            {159, Kind::Button, "PSHSUCHE", "Suche", 366, 179, 97, 13, nullptr},
            {160, Kind::Button, "PSHERGEBNIS", "Ergebnis anzeigen", 366, 198, 97, 13, nullptr},
            {186, Kind::Button, "PSHKOPIE", "Datensätze bearbeiten"_cp, 365, 219, 97, 12, nullptr},
            {158, Kind::Button, "PSHABBRECHEN", "Abbrechen", 365, 241, 97, 13, nullptr},
        };
        // The rows above are grouped by criterion for reading, and this sort alone fixes the order
        // of creation. The date range 106 to 109, listed near the end, moves in between RL_KAT
        // (105) and SC_ORTSNAME (110). The ids also put the negation boxes 161 to 185 behind the
        // edits up to 157 and the buttons 158 to 160, and CHKLIT (192) before its own edit LIT
        // (193). Changing an id therefore moves the control in the tab order.
        std::sort(v.begin(), v.end(), [](const Row& a, const Row& b) { return a.id < b.id; });
        return v;
    }();
    return r;
}

// Looks the field up among the definitions of DBMELVOS_FM and makes a spec from the first match.
// It returns null both for a row without a field and for a name that is not found, so a misspelt
// spec name in the table raises no error: the edit just gets neither a field spec nor a text
// limit.
FieldSpecPtr spec_of(const char* field) {
    if (!field) return nullptr;
    for (const FieldSpecDef* d : DBMELVOS_FM::field_spec_defs())
        if (d->field == field) return make_field_spec(*d);
    return nullptr;
}

} // namespace

// Creates the controls in a single pass over the sorted rows. Font and template size are set
// before the first rectangle is computed; keep that order. Each control that gets a window is
// linked into the tab order and kept in all_, and the edits are listed in edits_ as well.
DLGKOMPLEX_FM::DLGKOMPLEX_FM(ObjectPtr owner) : APPDIALOGWINDOW(std::move(owner), "DLGKOMPLEX_FM", true) {
    KV_ROUTINE("DLGKOMPLEX_FM:INIT");
    if (QWidget* w = HANDLE()) {
        QFont f(QStringLiteral("MS Shell Dlg"));
        f.setPointSize(8);
        f.setStyleHint(QFont::SansSerif);
        w->setFont(f);
    }
    // Width and height of the whole template in dialog units; a new row has to fit inside. At
    // present CHKBIOTOP reaches furthest right, 453 + 12 = 465 of 471, and PSHABBRECHEN furthest
    // down, 241 + 13 = 254 of 267.
    set_template_size(471, 267);
    // One font object shared by all edits of the dialog.
    auto courier = std::make_shared<FONT>(0, 10, "Courier");
    // The window of the last control that was really created, null until there is one. A row that
    // is skipped below leaves it unchanged, so the tab chain closes over the gap.
    QWidget* previous = nullptr;
    for (const Row& r : rows()) {
        // Gives the origin and the size of the control, converted from the row's dialog units.
        auto [o, s] = template_rect(r.x, r.y, r.w, r.h);
        // Labels and "Datensätze bearbeiten" carry no help context.
        const bool helped = r.kind != Kind::Label && r.id != 186;
        // Edits and boxes have an empty text in the table, so their hyperlabel carries the name
        // and the help context but no caption.
        HyperLabelPtr hl = make_hyperlabel(r.name, r.text, "", helped ? "KomplexSuche" : "");
        ControlPtr c;
        switch (r.kind) {
        case Kind::Label:
            c = std::make_shared<FIXEDTEXT>(this, r.id, o, s, r.text, SS_LEFT, hl);
            break;
        case Kind::Button:
            c = std::make_shared<PUSHBUTTON>(this, r.id, o, s, r.text, hl);
            break;
        case Kind::Box:
            // The box has no caption of its own, as the criterion's label stands in front of the
            // edit.
            c = std::make_shared<CHECKBOX>(this, r.id, o, s, "", 0, hl);
            // Read by its criterion's label; what it does is told beside.
            if (c->HANDLE()) c->HANDLE()->setAccessibleDescription(QStringLiteral("Bedingung verneinen"));
            break;
        // Text and Number differ in nothing here but the field spec their row names.
        case Kind::Text: case Kind::Number: {
            auto e = std::make_shared<SLESTANDARD>(this, r.id, o, s, long(WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL), hl);
            // IMPORT, JAHRESBER and SPERR name no field, so they skip this block and keep the
            // edit's own text limit.
            if (FieldSpecPtr fs = spec_of(r.spec)) {
                e->FIELDSPEC(fs);
                // The edit accepts no more characters than the field is long, so a search value
                // cannot outgrow the field it is compared with.
                e->TEXTLIMIT(fs->LENGTH());
            }
            c = e;
            break;
        }
        case Kind::Operator: {
            auto e = std::make_shared<SLEMASKE>(this, r.id, o, s, long(WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL), hl);
            // An operator is a single character; a two-character one such as >= does not fit.
            e->TEXTLIMIT(1);
            c = e;
            break;
        }
        case Kind::Date:
            c = std::make_shared<SLEDATE>(this, r.id, o, s, long(WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL), hl);
            break;
        }
        // A control without a window is dropped altogether: it enters neither edits_ nor all_ nor
        // the tab order. The code below relies on this test, as it uses HANDLE() without checking
        // it again.
        if (!c || !c->HANDLE()) continue;
        // Leaves the four edit kinds: Text, Number, Operator and Date. A new kind that is not an
        // edit must be excluded here too, or it would be listed among the edits.
        if (r.kind != Kind::Label && r.kind != Kind::Button && r.kind != Kind::Box) {
            c->FONT(courier);
            // edits_ holds plain pointers into objects that all_ keeps alive, so an entry must not
            // be removed from all_ while edits_ still names it. The pointer is taken here because
            // c is empty once it has been moved into all_ below.
            edits_.push_back(c.get());
        }
        // Qt puts the second widget behind the first, so the chain has to be linked pair by pair
        // from front to back: 100 to 101, 101 to 102 and so on. Labels are links of the chain like
        // the other controls.
        if (previous) QWidget::setTabOrder(previous, c->HANDLE());
        // Must come before the move in the next line, which empties c.
        previous = c->HANDLE();
        all_.push_back(std::move(c));
    }
    CAPTION("Komplexe Suche");
    // The dialog itself gets the same help context as its controls, so help is also found for
    // those that carry none.
    HYPERLABEL(make_hyperlabel("DLGKOMPLEX_FM", "Komplexe Suche", "", "KomplexSuche"));
}

} // namespace kv
