// The nest card: its designer (template "DTANEST_FM") and its behaviour.
#include "records/dtanest.h"

#include <QWidget>
#include <mutex>

#include "controls/slestandard.h"
#include "data/dbnest.h"
#include "data/designerfieldspec.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dataserver.h"

namespace kv {

namespace {

// One labelled edit of the card. The field name serves as control name, as key for card_edit and
// as key for the field specification.
struct CardEdit {
    const char* field;
    std::string label;       // the fixed text
    std::string caption;     // the label record's caption
    std::string description;
};

// Built on the first call and kept until the program ends, so references and pointers into it stay
// valid. The order of the entries fixes position, control ids and tab order on the card.
const std::vector<CardEdit>& card_edits() {
    static const std::vector<CardEdit> e = [] {
        std::vector<CardEdit> v{
            {"HORSTNR", "Horstnummer:", "Horstnr:", "Eingabe Horstnummer"},
            {"STANDORT", "Standort:", "Standort:", "Eingabe des Standort"},
            {"BAUMART", "Baumart:", "Baumart:", "Eingabe der Baumart"},
            {"BAUMHOEHE", "Baumhöhe:"_cp, "Baumhoehe:", "Eingabe der Baumhöhe"_cp},
            {"HORSTHOEHE", "Horsthöhe:"_cp, "Horsthoehe:", "Eingabe der Horsthöhe"_cp},
            {"DATUM1", "Datum1:", "Datum1:", "Datum der ersten Kontrolle"},
            {"BEFUND1", "Befund1:", "Befund1:", "Befund der ersten Kontrolle"},
            {"DATUM2", "Datum2:", "Datum2:", "Datum der zweiten Kontrolle"},
            {"BEFUND2", "Befund2:", "Befund2:", "Befund der zweiten Kontrolle"},
            {"DATUM3", "Datum3:", "Datum3:", "Datum der dritten Kontrolle"},
            {"BEFUND3", "Befund3:", "Befund3:", "Befund der dritten Kontrolle"},
            {"VOLLGELEGE", "Vollgelege:", "Vollgelege:", ""},
            {"GESCHLUEPF", "Geschlüpft:"_cp, "Geschluepf:", ""},
            {"AUSGEFLOG", "Ausgeflogen:", "Ausgeflog:", ""},
            {"EI", "Ei:", "Ei:", ""},
            {"NAHRUNG", "Nahrung:", "Nahrung:", "Eingabe der festgestellten Nahrung"},
            {"R_MAENL", "Ring Männl:"_cp, "R Maenl:", "Ringnummer Männchen"_cp},
            {"R_WEIBL", "Ring Weibl:", "R Weibl:", "Ringnummer Weibchen"},
        };
        static const char* const imm[] = {"R_IMM1", "ALTER_IMM1", "R_IMM2", "ALTER_IMM2", "R_IMM3",
                                          "ALTER_IMM3", "R_IMM4", "ALTER_IMM4", "R_IMM5", "ALTER_IMM5"};
        // Ring and age alternate, two entries to a number: index 4 gives "Ring Imm3:", index 5
        // gives "Alter Imm3:". The names in the array must keep this alternation.
        for (int i = 0; i < 10; ++i) {
            const std::string n = std::to_string(i / 2 + 1);
            if (i % 2 == 0) v.push_back({imm[i], "Ring Imm" + n + ":", "R Imm" + n + ":", ""});
            else v.push_back({imm[i], "Alter Imm" + n + ":", "Alter Imm" + n + ":", ""});
        }
        return v;
    }();
    return e;
}

// Two columns of fourteen rows, then the reference number and "&Zurück".
DIALOGTEMPLATE card_template() {
    DIALOGTEMPLATE t{"DTANEST_FM", 330, 232, {}};
    // Each entry takes two ids, so the 28 entries use 100 to 155 and the fixed items below start
    // at 156. A further entry would collide with those ids and, at column 1, row 0, cover the
    // fifteenth edit.
    unsigned id = 100;
    for (std::size_t i = 0; i < card_edits().size(); ++i) {
        const CardEdit& e = card_edits()[i];
        const int col = i < 14 ? 0 : 1;
        const int row = static_cast<int>(i % 14);
        // Entry 17 lands in column 1, row 3, at x 168 and y 48. The last row starts at y 188 and
        // its edit ends at 200, just above the button at 208.
        const int x = col == 0 ? 6 : 168, y = 6 + row * 14;
        t.items.push_back({id++, "FIXEDTEXT", e.label, std::string("SC_") + e.field, 0, x, y + 2, 50, 10});
        t.items.push_back({id++, "SLESTANDARD", "", e.field, 0, x + 52, y, 100, 12});
    }
    t.items.push_back({156, "FIXEDTEXT", "Referenznr:", "SC_REFNR", 0, 6, 210, 50, 10});
    t.items.push_back({157, "PUSHBUTTON", "&Zurück"_cp, "PSHZURUECK", 0, 258, 208, 64, 14});
    // Starts empty; ODCTXTREFNR hands this control out so that the reference number can be set
    // from outside.
    t.items.push_back({158, "FIXEDTEXT", "", "TXTREFNR", 0, 58, 210, 60, 10});
    return t;
}

// Null when the table defines no such field; the constructor then leaves the edit without a
// specification.
FieldSpecPtr card_spec(const std::string& field) {
    for (const FieldSpecDef* d : DBNEST_FM::field_spec_defs())
        if (d->field == field) return make_field_spec(*d);
    return nullptr;
}

const CardEdit* card_edit(const std::string& field) {
    for (const CardEdit& e : card_edits())
        if (field == e.field) return &e;
    return nullptr;
}

// A missing argument becomes an empty value, so the registered methods can be called with fewer
// arguments.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

} // namespace

// Creates the controls in template order, which also becomes the tab order. Edits are built here,
// because they need their label and field specification; the other items come from
// control_from_row.
DTANEST_FM::DTANEST_FM(ObjectPtr owner, unsigned control_id) : DTAWINDOW(std::move(owner), "DTANEST_FM", control_id) {
    KV_ROUTINE("DTANEST_FM:INIT");
    const DIALOGTEMPLATE t = card_template();
    take_template_size(*this, t);
    QWidget* previous = nullptr;
    for (const TEMPLATEITEM& row : t.items) {
        ControlPtr c;
        if (row.cls == "SLESTANDARD") {
            const CardEdit* e = card_edit(row.name);
            auto [origin, size] = item_placement(*this, row);
            auto s = std::make_shared<SLESTANDARD>(
                this, row.id, origin, size, 0,
                make_hyperlabel(row.name, e ? e->caption : std::string(), e ? e->description : std::string(), "Nestkarte"));
            if (FieldSpecPtr fs = card_spec(row.name)) s->FIELDSPEC(fs);
            // Insert switches the typing mode, as in the entry form's edits.
            s->OVERWRITE(OVERWRITE_ONKEY);
            c = s;
        } else {
            c = control_from_row(*this, row);
            if (c && row.cls == "PUSHBUTTON") c->HYPERLABEL(make_hyperlabel(row.name, row.text, "", "Nestkarte"));
        }
        // An item without a window is left out of both the list and the tab chain. The chain then
        // links its neighbours, since previous still holds the last control that had one.
        if (!c || !c->HANDLE()) continue;
        if (previous) QWidget::setTabOrder(previous, c->HANDLE());
        previous = c->HANDLE();
        all_.push_back(std::move(c));
    }
    HYPERLABEL(make_hyperlabel("DTANEST_FM", "", "", "Nestkarte"));
    CAPTION("");
}

DTANEST::DTANEST(ObjectPtr owner, unsigned control_id) : DTANEST_FM(std::move(owner), control_id) {}

// Shares ownership of the control with the caller; null when the card has no such control.
ObjectPtr DTANEST::ODCTXTREFNR() const {
    CONTROL* c = control("TXTREFNR");
    return c ? c->shared_from_this() : nullptr;
}

DTANEST& DTANEST::INIT(const Usual& server) {
    KV_ROUTINE("DTANEST:INIT");
    // From here on DISPATCH turns a close of the visible card into a return to the entry form,
    // until LCLOSE is set to true.
    lclose_ = false;
    // No Close: the card goes only with the entry form.
    window_menu().delete_by_position(6);
    refresh_window_menu();
    // A server passed in wins. Otherwise the owner's OARTNEU form is asked for its NEST server,
    // each step being checked first. If none turns up, the card stays unbound and no error is
    // raised.
    DataServerPtr s = server.as<DATASERVER>();
    if (!s) {
        ObjectPtr shell = OWNER();
        const Usual form = shell && has_access(*shell, "OARTNEU") ? ivar_get(*shell, "OARTNEU") : Usual();
        if (form.is_object() && form.object() && has_method(*form.object(), "GETSERVER"))
            s = send(*form.object(), "GETSERVER", {Usual(Symbol("NEST"))}).as<DATASERVER>();
    }
    if (s) USE(s);
    return *this;
}

// The card is hidden, not destroyed, so the same window can be shown again. It is set read-only
// before it disappears.
DTANEST& DTANEST::PSHZURUECK() {
    KV_ROUTINE("DTANEST:PSHZURUECK");
    auto keep = weak_from_this().lock();
    SETREADONLY();
    HIDE();
    ObjectPtr shell = OWNER();
    const Usual form = shell && has_access(*shell, "OARTNEU") ? ivar_get(*shell, "OARTNEU") : Usual();
    if (form.is_object() && form.object()) {
        // The form must be visible before the focus goes back to its OLDCONTROL, as a hidden
        // window cannot take the keyboard.
        try_send(*form.object(), "SHOW", {});
        const Usual last = has_access(*form.object(), "OLDCONTROL") ? ivar_get(*form.object(), "OLDCONTROL") : Usual();
        if (last.is_object() && last.object()) try_send(*last.object(), "SETFOCUS", {});
    }
    return *this;
}

long DTANEST::DISPATCH(EVENT& e) {
    // Windows uses the low four bits of the system command internally, so they are masked off:
    // 0xF063 still counts as SC_CLOSE, 0xF060.
    const bool close = e.MESSAGE() == WM_CLOSE || (e.MESSAGE() == WM_SYSCOMMAND && (e.WPARAM() & 0xFFF0u) == SC_CLOSE);
    // The entry form's own end lets the card close; until then a close is
    // the user's way back to the form, the same as Alt+F4 on the card.
    if (close && !lclose_ && is_visible()) {
        // The event ends here. Passed on to the base class, it could close the card instead of
        // just hiding it. A card already hidden does not come this way.
        PSHZURUECK();
        return EVENTRETURNVALUE;
    }
    return DTANEST_FM::DISPATCH(e);
}

void register_nest_card_classes() {
    // Further calls do nothing, so the classes are defined once however often registration is
    // requested.
    static std::once_flag once;
    std::call_once(once, [] {
        define_class("DTANEST_FM", "DTAWINDOW");
        define_class("DTANEST", "DTANEST_FM")
            .factory([](const Array& a) -> ObjectPtr {
                // Arguments are owner, control id and server, in that order. Without a server,
                // INIT looks for one through the owner.
                auto card = make_form<DTANEST>(arg(a, 0).object(), static_cast<unsigned>(arg(a, 1).integer()));
                card->INIT(arg(a, 2));
                return card;
            })
            .access<DTANEST>("LAPPEND", [](DTANEST& c, const Array&) { return Usual(c.LAPPEND()); })
            .assign<DTANEST>("LAPPEND", [](DTANEST& c, const Array& a) { c.LAPPEND(arg(a, 0).logic()); })
            .assign<DTANEST>("LCLOSE", [](DTANEST& c, const Array& a) { c.LCLOSE(arg(a, 0).logic()); })
            .access<DTANEST>("ODCTXTREFNR", [](DTANEST& c, const Array&) { return Usual(c.ODCTXTREFNR()); })
            .method<DTANEST>("PSHZURUECK", [](DTANEST& c, const Array&) { c.PSHZURUECK(); });
    });
}

} // namespace kv
