/*
 * Lays out a dialog from a table of rows and fills its edits from the same table, so layout and
 * data cannot drift apart. The RecordDisplay constructor creates the controls; the concrete
 * classes then call fill, which finds each edit by the name in its row. The _FM classes stop after
 * the layout and leave the edits empty. Dialogs made by name take the same path through a factory,
 * which calls finish_construction as well.
 */
#include "refs/recorddisplay.h"

#include <QLineEdit>
#include <mutex>

#include "platform/gui/control.h"
#include "platform/gui/dialogtemplate.h"
#include "platform/gui/event.h"
#include "platform/gui/singlelineedit.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dataserver.h"

namespace kv {

namespace {

// Seven rows with two controls each use the ids 100 to 113, so 114 is the first free one. An
// eighth row would take 114 itself, and this constant would have to move.
constexpr unsigned kOkId = 114;

// Seven label and edit rows and "OK" under them; the edits are read-only and scroll sideways.
DIALOGTEMPLATE display_template(const std::string& name, const std::vector<DisplayRow>& rows) {
    DIALOGTEMPLATE t{name, 262, 150, {}};
    int y = 8;
    unsigned id = 100;
    for (const DisplayRow& r : rows) {
        // The label is 10 high and starts 2 lower than its edit, which is 12 high, so both end on
        // the same line.
        t.items.push_back({id++, "FIXEDTEXT", r.text, r.label, 0, 6, y + 2, 62, 10});
        t.items.push_back({id++, "SINGLELINEEDIT", "", r.edit, WS_TABSTOP | WS_BORDER | ES_READONLY | ES_AUTOHSCROLL, 70,
                           y, 186, 12});
        y += 16;
    }
    // After seven rows y is 8 + 7 * 16 = 120, so the button runs from 124 to 138 inside the height
    // of 150. An x of 106 and a width of 50 centre it in the width of 262.
    t.items.push_back({kOkId, "PUSHBUTTON", "OK", "PSHOK", WS_TABSTOP, 106, y + 4, 50, 14});
    return t;
}

// A value that is no string shows as empty text.
std::string text_of(const Usual& v) { return v.is_string() ? v.str() : std::string(); }

// The null field of SLEORT marks the town line, which fill puts together from PLZ and ORT. Any
// other row must name a field.
const std::vector<DisplayRow>& address_rows() {
    static const std::vector<DisplayRow> rows = {
        {"TXTANREDE", "Anrede:", "SLEANREDE", "ANREDE"},      {"TXTVORNAME", "Vorname:", "SLEVORNAME", "VORNAME"},
        {"TXTNAME", "Name:", "SLENAME", "NNAME"},             {"TXTSTRASSE", "Strasse:", "SLESTRASSE", "STRASSE"},
        {"TXTORT", "Ort:", "SLEORT", nullptr},                {"TXTTEL", "Tel.:", "SLETEL", "TEL"},
        {"TXTFIRMA", "Institution:", "SLEFIRMA", "FIRMA"}};
    return rows;
}

const std::vector<DisplayRow>& literature_rows() {
    static const std::vector<DisplayRow> rows = {
        {"TXTAUTOR", "Autor:", "SLEAUTOR", "AUTOR"},
        {"TXTTTEL", "Titel:", "SLETITEL", "TITEL"},
        {"TXTZEITSCHR", "Zeitschrift:", "SLEZEITSCHR", "ZEITSCHR"},
        {"TXTJAHR", "Jahr:", "SLEJAHR", "JAHR"},
        {"TXTVERLAG", "Verlag:", "SLEVERLAG", "VERLAG"},
        {"TXTERSCHORT", "Erscheinungsort:", "SLEERSCHORT", "ERSCHORT"},
        {"TXTSEITEN", "Seiten:", "SLESEITEN", "SEITEN"}};
    return rows;
}

// A missing argument becomes an empty value, so callers need not check the size of the list.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

} // namespace

RecordDisplay::RecordDisplay(ObjectPtr owner, const std::string& resource, const std::string& caption,
                             const std::vector<DisplayRow>& rows)
    : DIALOGWINDOW(std::move(owner), resource, true) {
    // Makes sure the classes are defined even when a dialog is built directly and not by name;
    // repeated calls cost next to nothing.
    register_record_display_classes();
    HYPERLABEL(make_hyperlabel(resource, caption));
    all_ = build_from_template(*this, display_template(resource, rows));
    // As the default button, "OK" also answers the Return key.
    if (auto* ok = dynamic_cast<PUSHBUTTON*>(control_by_id(kOkId))) ok->set_default(true);
    CAPTION(caption);
}

// Null also comes back when the name belongs to another kind of control, such as a label.
SINGLELINEEDIT* RecordDisplay::edit(const std::string& name) const {
    return dynamic_cast<SINGLELINEEDIT*>(control_by_name(name));
}

void RecordDisplay::fill(DATASERVER& server, const std::vector<DisplayRow>& rows) {
    for (const DisplayRow& r : rows) {
        SINGLELINEEDIT* e = edit(r.edit);
        // A row whose edit was not created is passed over; the others are still filled.
        if (!e) continue;
        // The blanks that fill a field out to its width are no part of what it shows.
        if (r.field) {
            e->TEXTVALUE(RTRIM(text_of(server.FIELDGET(Usual(r.field)))));
        } else {
            // The town line: the postcode without its trailing blanks, one blank, the town.
            e->TEXTVALUE(RTRIM(text_of(server.FIELDGET(Usual("PLZ")))) + " " +
                         RTRIM(text_of(server.FIELDGET(Usual("ORT")))));
        }
        // The start of a long value shows first.
        if (QWidget* w = e->HANDLE(); auto* line = qobject_cast<QLineEdit*>(w)) line->setCursorPosition(0);
    }
}

void RecordDisplay::PSHOK() { ENDDIALOG(1); }

// A command sent by a control carries that control in LPARAM, so the zero and the missing control
// single out the cancel command of the keyboard. Everything else goes to the base class.
long RecordDisplay::DISPATCH(EVENT& e) {
    // Escape closes the display as its "OK" does.
    if (e.MESSAGE() == WM_COMMAND && !e.control && e.LPARAM() == 0 && e.WPARAM() == IDCANCEL) {
        // Result 0 sets Escape apart from PSHOK, which ends with 1.
        ENDDIALOG(0);
        return EVENTRETURNVALUE;
    }
    return DIALOGWINDOW::DISPATCH(e);
}

DLGADRANZEIGE_FM::DLGADRANZEIGE_FM(ObjectPtr owner)
    : RecordDisplay(std::move(owner), "dlgAdrAnzeige_fm", "Beobachter oder Erfasser Adresse", address_rows()) {}

// The edits exist once the base constructor is done, so fill can run here. The server is read in
// this call only and no reference to it is kept.
DLGADRANZEIGE::DLGADRANZEIGE(ObjectPtr owner, DATASERVER& server) : DLGADRANZEIGE_FM(std::move(owner)) {
    KV_ROUTINE("DLGADRANZEIGE:INIT");
    fill(server, address_rows());
}

DLGLITANZEIGE_FM::DLGLITANZEIGE_FM(ObjectPtr owner)
    : RecordDisplay(std::move(owner), "dlgLitAnzeige_fm", "Literaturquelle", literature_rows()) {}

DLGLITANZEIGE::DLGLITANZEIGE(ObjectPtr owner, DATASERVER& server) : DLGLITANZEIGE_FM(std::move(owner)) {
    KV_ROUTINE("DLGLITANZEIGE:INIT");
    fill(server, literature_rows());
}

void register_record_display_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        // PSHOK is defined on the _FM class, the parent that DLGADRANZEIGE names below.
        define_class("DLGADRANZEIGE_FM", "DIALOGWINDOW")
            .method<RecordDisplay>("PSHOK", [](RecordDisplay& d, const Array&) { d.PSHOK(); });
        define_class("DLGLITANZEIGE_FM", "DIALOGWINDOW")
            .method<RecordDisplay>("PSHOK", [](RecordDisplay& d, const Array&) { d.PSHOK(); });
        // Gives null when the second argument is no DATASERVER, and the factory then returns null
        // instead of a dialog. The factories capture this lambda by copy because they outlive the
        // block it is declared in.
        auto server_arg = [](const Array& a) { return std::dynamic_pointer_cast<DATASERVER>(arg(a, 1).object()); };
        define_class("DLGADRANZEIGE", "DLGADRANZEIGE_FM").factory([server_arg](const Array& a) -> ObjectPtr {
            auto s = server_arg(a);
            if (!s) return nullptr;
            auto d = std::make_shared<DLGADRANZEIGE>(arg(a, 0).object(), *s);
            // Called after make_shared has returned, when the most derived constructor is finished
            // and a shared_ptr owns the dialog.
            d->finish_construction();
            return d;
        });
        define_class("DLGLITANZEIGE", "DLGLITANZEIGE_FM").factory([server_arg](const Array& a) -> ObjectPtr {
            auto s = server_arg(a);
            if (!s) return nullptr;
            auto d = std::make_shared<DLGLITANZEIGE>(arg(a, 0).object(), *s);
            d->finish_construction();
            return d;
        });
    });
}

} // namespace kv
