/*
 * Builds six small choice dialogs from fixed templates and hands their answers on.
 * OptionDialogForm creates the controls, the _FM class picks them out by template id, and the
 * final class fills them with values. On OK, PSHOK reads the choice, writes it to the owner
 * through put_owner or keeps it in the dialog, and ends with 1; Escape ends with 0. An OK without
 * a radio choice also ends with 1, so the result alone does not tell whether a value was written.
 */
#include "maps/optiondialogs.h"

#include <QWidget>
#include <mutex>

#include "core/globals.h"
#include "core/inifile.h"
#include "core/menuhelpers.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"

namespace kv {

const std::vector<std::pair<std::string, long>>& map_colour_list() {
    // Built once and handed out by reference. Position and number part ways near the end: "Weiß"
    // is the eighth entry but has number 14, so the number has to be read from the entry and not
    // from its position.
    static const std::vector<std::pair<std::string, long>> list{
        {"Rot", 1},     {"Gelb", 2},    {"Grün"_cp, 3},   {"Cyan", 4},
        {"Blau", 5},    {"Magenta", 6}, {"Schwarz", 7}, {"Weiß"_cp, 14},
        {std::string(14, ' '), 15}};
    return list;
}

namespace {

// The ids must match those the form's constructor passes to item(), and the name "PSHOK" is the
// one the base constructor looks up and the registration uses. Both hold for the other templates
// as well.
const DIALOGTEMPLATE& ausmod_template() {
    static const DIALOGTEMPLATE t{"DLGAUSMOD",
                                  126,
                                  79,
                                  {
                                      {101, "RADIOBUTTON", "Anzahl", "RDBANZAHL", WS_TABSTOP | WS_GROUP, 16, 16, 90, 12},
                                      {102, "RADIOBUTTON", "Anzahl  +  Datum", "RDBANZAHLDAT", 0, 16, 32, 90, 12},
                                      {103, "PUSHBUTTON", "OK", "PSHOK", WS_TABSTOP, 38, 58, 50, 14},
                                      {100, "RADIOBUTTONGROUP", "", "RBGMODUS", 0, 8, 6, 110, 44},
                                  }};
    return t;
}

const DIALOGTEMPLATE& ausquadr_template() {
    static const DIALOGTEMPLATE t{"DLGAUSQUADR",
                                  184,
                                  99,
                                  {
                                      {101, "RADIOBUTTON", "MTB", "RDBMTB", WS_TABSTOP | WS_GROUP, 16, 16, 60, 12},
                                      {102, "RADIOBUTTON", "MTBQ", "RDBMTBQ", 0, 16, 32, 60, 12},
                                      {103, "RADIOBUTTON", "MTBQ4", "RDBMTBQ4", 0, 16, 48, 60, 12},
                                      {106, "FIXEDTEXT", "Farbe:", "TXTFARBE", 0, 98, 8, 40, 10},
                                      {105, "COMBOBOX", "", "CMBFA1", CBS_DROPDOWNLIST, 98, 20, 78, 14},
                                      {104, "PUSHBUTTON", "OK", "PSHOK", WS_TABSTOP, 67, 78, 50, 14},
                                      {100, "RADIOBUTTONGROUP", "", "RBGQUADR", 0, 8, 6, 80, 62},
                                  }};
    return t;
}

const DIALOGTEMPLATE& symfarbe_template() {
    static const DIALOGTEMPLATE t{"DLGSYMFARBE",
                                  94,
                                  74,
                                  {
                                      {101, "COMBOBOX", "", "CMBFA1", CBS_DROPDOWNLIST, 10, 12, 74, 14},
                                      {100, "PUSHBUTTON", "OK", "PSHOK", WS_TABSTOP, 22, 50, 50, 14},
                                  }};
    return t;
}

// LBS_SORT asks for a sorted list, so the entries need not stand in the order of the layout file.
const DIALOGTEMPLATE& listkarte_template() {
    static const DIALOGTEMPLATE t{"DLGLISTKARTE",
                                  122,
                                  83,
                                  {
                                      {100, "LISTBOX", "", "LSTKARTE", LBS_NOTIFY | LBS_SORT, 8, 6, 106, 52},
                                      {101, "PUSHBUTTON", "Ok", "PSHOK", WS_TABSTOP, 36, 63, 50, 14},
                                  }};
    return t;
}

// "A 4" is listed before "A 3" although its id is the higher one; the form goes by id, so 103 is
// A3 and 104 is A4.
const DIALOGTEMPLATE& kartformat_template() {
    static const DIALOGTEMPLATE t{
        "DLGKARTFORMAT",
        250,
        126,
        {
            {100, "FIXEDTEXT", "Überschrift:"_cp, "TXTUEBER", 0, 8, 9, 50, 10},
            {101, "SINGLELINEEDIT", "", "SLEUEBER", WS_TABSTOP, 60, 7, 182, 12},
            {104, "RADIOBUTTON", "A 4", "RDBA4", WS_TABSTOP | WS_GROUP, 24, 38, 60, 12},
            {103, "RADIOBUTTON", "A 3", "RDBA3", 0, 150, 38, 60, 12},
            {105, "FIXEDTEXT",
             "Im Standarddruckertreiber ist entsprechend dem Kartenformat die Papiergröße einzustellen!"_cp,
             "TXTHINWEIS", 0, 8, 64, 234, 24},
            {106, "PUSHBUTTON", "OK", "PSHOK", WS_TABSTOP, 60, 100, 50, 14},
            {107, "PUSHBUTTON", "Abbrechen", "PSHABBRECHEN", WS_TABSTOP, 140, 100, 50, 14},
            {102, "RADIOBUTTONGROUP", "Kartenformat", "RBGKARTFORMAT", 0, 8, 26, 234, 30},
        }};
    return t;
}

const DIALOGTEMPLATE& meridian_template() {
    static const DIALOGTEMPLATE t{
        "DLGMERIDIAN",
        284,
        99,
        {
            {101, "RADIOBUTTON", "Original Koordinaten des Meridianstreifen (wird in KORVANverwendet)", "RDBORIGINAL",
             WS_TABSTOP | WS_GROUP, 16, 16, 256, 12},
            {102, "RADIOBUTTON", "Umrechnung auf den 3. Meridianstreifen (9° Ost)"_cp, "RDBDREI", 0, 16, 32, 256, 12},
            {103, "RADIOBUTTON", "Umrechnung auf den 4. Meridianstreifen (12° Ost)"_cp, "RDBVIER", 0, 16, 48, 256, 12},
            {104, "PUSHBUTTON", "OK", "PSHOK", WS_TABSTOP, 117, 76, 50, 14},
            {100, "RADIOBUTTONGROUP", "", "RBGSTREIFEN", 0, 8, 6, 268, 62},
        }};
    return t;
}

// Writes a value into the owner by an accessor name, when the owner has it.
void put_owner(const ObjectPtr& owner, const char* name, const Usual& value) {
    // Without an owner, or with one that lacks the accessor, the value is dropped silently and the
    // dialog still ends normally.
    if (owner && has_assign(*owner, name)) ivar_put(*owner, name, value);
}

} // namespace

OptionDialogForm::OptionDialogForm(ObjectPtr owner, const DIALOGTEMPLATE& t, const std::string& caption)
    : DIALOGWINDOW(owner, t.name + "_FM", true) {
    // The buttons' methods are known by name before the first click.
    register_option_dialogs();
    HYPERLABEL(make_hyperlabel(t.name, caption));
    CAPTION(caption);
    // Has to run before the body of a derived constructor, since item() searches all_ for the
    // controls created here.
    all_ = build_from_template(*this, t);
    // control_by_name gives a plain pointer; shared_from_this turns it into shared ownership. A
    // template without "PSHOK" leaves ok_ null.
    ok_ = std::dynamic_pointer_cast<PUSHBUTTON>(control_by_name("PSHOK") ? control_by_name("PSHOK")->shared_from_this() : nullptr);
    if (ok_) ok_->set_default(true);
    // Group frames lie behind their buttons, so clicks reach the buttons.
    for (const ControlPtr& c : all_)
        if (c && c->is_instance_of("RADIOBUTTONGROUP") && c->HANDLE()) c->HANDLE()->lower();
}

// Only an IDCANCEL command with no control behind it is taken here. A form that has a control with
// that id, and every other event, goes on to DIALOGWINDOW.
long OptionDialogForm::DISPATCH(EVENT& e) {
    // Escape closes as the close box does: nothing written.
    if (e.MESSAGE() == WM_COMMAND && !e.control && e.LPARAM() == 0 && e.WPARAM() == IDCANCEL &&
        !control_by_id(IDCANCEL)) {
        // 0 sets this end apart from the 1 that PSHOK gives.
        ENDDIALOG(0);
        return EVENTRETURNVALUE;
    }
    return DIALOGWINDOW::DISPATCH(e);
}

void OptionDialogForm::fill_group(RADIOBUTTONGROUP* group, const std::vector<std::pair<RADIOBUTTON*, Usual>>& rows) {
    if (!group) return;
    for (const auto& [b, v] : rows) {
        // A button the template did not yield is skipped, and the rest of the group still works.
        if (!b) continue;
        group->add_button(std::dynamic_pointer_cast<RADIOBUTTON>(b->shared_from_this()), v);
        // With no button pressed the group has no choice yet, which is why the PSHOK methods test
        // the type of VALUE() before they use it. A dialog that wants a default presses one
        // afterwards.
        b->PRESSED(false);
    }
}

void OptionDialogForm::fill_colours(COMBOBOX* box) {
    if (!box) return;
    // The colour number travels as the entry's value, and chosen_colour reads it back from there.
    for (const auto& [text, number] : map_colour_list()) box->ADDITEM(text, Usual(number));
    // Entries count from 1, so this is "Rot".
    box->CURRENTITEMNO(1);
}

long OptionDialogForm::chosen_colour(COMBOBOX* box) {
    // A position below 1 means nothing is chosen. The 0 answered then is no number of the colour
    // list, so it cannot be mistaken for a colour.
    if (!box || box->CURRENTITEMNO() < 1) return 0;
    return static_cast<long>(box->GETITEMVALUE(box->CURRENTITEMNO()).num());
}

// ---- DLGAUSMOD

DLGAUSMOD_FM::DLGAUSMOD_FM(ObjectPtr owner) : OptionDialogForm(owner, ausmod_template(), "Auswertungsmodus") {
    // Id 100 is the group frame and the others are its buttons. The group gets its values only in
    // the derived constructor, so the _FM form alone offers no usable choice.
    group_ = item<RADIOBUTTONGROUP>(100);
    anzahl_ = item<RADIOBUTTON>(101);
    anzahldat_ = item<RADIOBUTTON>(102);
}

DLGAUSMOD::DLGAUSMOD(ObjectPtr owner) : DLGAUSMOD_FM(owner) {
    KV_ROUTINE("DLGAUSMOD:INIT");
    WINCENTER(*this);
    // No button is pressed beforehand: the user has to choose, or OK leaves CMODUS as it was.
    fill_group(group_.get(), {{anzahl_.get(), Usual("AN")}, {anzahldat_.get(), Usual("AD")}});
}

void DLGAUSMOD::PSHOK() {
    KV_ROUTINE("DLGAUSMOD:PSHOK");
    const Usual v = group_ ? group_->VALUE() : Usual();
    // The values are the strings given in the constructor, "AN" or "AD"; anything else means no
    // choice.
    if (v.is_string()) put_owner(OWNER(), "CMODUS", v);
    ENDDIALOG(1);
}

// ---- DLGAUSQUADR

DLGAUSQUADR_FM::DLGAUSQUADR_FM(ObjectPtr owner) : OptionDialogForm(owner, ausquadr_template(), "Auswertungsmodus") {
    group_ = item<RADIOBUTTONGROUP>(100);
    mtb_ = item<RADIOBUTTON>(101);
    mtbq_ = item<RADIOBUTTON>(102);
    mtbq4_ = item<RADIOBUTTON>(103);
    colour_ = item<COMBOBOX>(105);
}

DLGAUSQUADR::DLGAUSQUADR(ObjectPtr owner) : DLGAUSQUADR_FM(owner) {
    KV_ROUTINE("DLGAUSQUADR:INIT");
    WINCENTER(*this);
    fill_group(group_.get(), {{mtb_.get(), Usual("M")}, {mtbq_.get(), Usual("Q")}, {mtbq4_.get(), Usual("V")}});
    // The colour starts on the first entry while the radio buttons start empty, so an untouched
    // dialog has a colour but no grid choice.
    fill_colours(colour_.get());
}

void DLGAUSQUADR::PSHOK() {
    KV_ROUTINE("DLGAUSQUADR:PSHOK");
    const Usual v = group_ ? group_->VALUE() : Usual();
    // The colour depends on the radio choice: without one neither CQUADR nor NFARBE is written,
    // even when the user has picked a colour. With "MTBQ" and "Gelb" the owner gets "Q" and 2.
    if (v.is_string()) {
        put_owner(OWNER(), "CQUADR", v);
        put_owner(OWNER(), "NFARBE", Usual(chosen_colour(colour_.get())));
    }
    ENDDIALOG(1);
}

// ---- DLGSYMFARBE

DLGSYMFARBE_FM::DLGSYMFARBE_FM(ObjectPtr owner) : OptionDialogForm(owner, symfarbe_template(), "Symbolfarbe") {
    colour_ = item<COMBOBOX>(101);
}

DLGSYMFARBE::DLGSYMFARBE(ObjectPtr owner) : DLGSYMFARBE_FM(owner) {
    KV_ROUTINE("DLGSYMFARBE:INIT");
    fill_colours(colour_.get());
}

void DLGSYMFARBE::PSHOK() {
    KV_ROUTINE("DLGSYMFARBE:PSHOK");
    // Needs no test for a choice, because the list starts on its first entry: OK at once writes 1
    // for "Rot".
    put_owner(OWNER(), "NFARBE", Usual(chosen_colour(colour_.get())));
    ENDDIALOG(1);
}

// ---- DLGLISTKARTE

DLGLISTKARTE_FM::DLGLISTKARTE_FM(ObjectPtr owner) : OptionDialogForm(owner, listkarte_template(), "Kartenauswahl") {
    list_ = item<LISTBOX>(100);
}

DLGLISTKARTE::DLGLISTKARTE() : DLGLISTKARTE_FM(nullptr) {
    KV_ROUTINE("DLGLISTKARTE:INIT");
    WINCENTER(*this);
    // When the global is unset or holds no INIFILE the list stays empty, and OK then yields an
    // empty CAUSWERT.
    if (auto ini = GETGLOBAL("OINIKART").as<INIFILE>(); ini && list_) {
        // Only the keys of the section are shown; the values are not kept, so a caller that needs
        // one must look it up by the key in CAUSWERT.
        for (const auto& [key, value] : ini->GETARRAY("Karten")) list_->ADDITEM(key);
    }
}

void DLGLISTKARTE::PSHOK() {
    KV_ROUTINE("DLGLISTKARTE:PSHOK");
    // Set anew on each OK, and empty without a selection. Since the dialog ends with 1 either way,
    // the caller has to test the text.
    causwert_ = list_ && list_->CURRENTITEMNO() > 0 ? list_->CURRENTITEM() : std::string();
    ENDDIALOG(1);
}

// ---- DLGKARTFORMAT

DLGKARTFORMAT_FM::DLGKARTFORMAT_FM(ObjectPtr owner)
    : OptionDialogForm(owner, kartformat_template(), "Einstellung des Kartenformats") {
    ueber_ = item<SINGLELINEEDIT>(101);
    group_ = item<RADIOBUTTONGROUP>(102);
    a3_ = item<RADIOBUTTON>(103);
    a4_ = item<RADIOBUTTON>(104);
    cancel_ = item<PUSHBUTTON>(107);
}

DLGKARTFORMAT::DLGKARTFORMAT(ObjectPtr owner) : DLGKARTFORMAT_FM(owner) {
    KV_ROUTINE("DLGKARTFORMAT:INIT");
    fill_group(group_.get(), {{a3_.get(), Usual("A3")}, {a4_.get(), Usual("A4")}});
    // A4 is pressed from the start, so OK without a further click gives "A4".
    if (group_ && a4_) group_->PRESS(a4_.get());
}

void DLGKARTFORMAT::PSHOK() {
    KV_ROUTINE("DLGKARTFORMAT:PSHOK");
    // The heading is taken as typed, empty included. Heading and format stay in the dialog, so the
    // caller must read them while the object still lives.
    cueber_ = ueber_ ? ueber_->TEXTVALUE() : std::string();
    const Usual v = group_ ? group_->VALUE() : Usual();
    if (v.is_string()) ckartformat_ = v.str();
    ENDDIALOG(1);
}

void DLGKARTFORMAT::PSHABBRECHEN() {
    KV_ROUTINE("DLGKARTFORMAT:PSHABBRECHEN");
    // Leaves CUEBER and CKARTFORMAT untouched; on a dialog not confirmed before, both are empty.
    ENDDIALOG(0);
}

long DLGKARTFORMAT::DISPATCH(EVENT& e) {
    // Escape is "Abbrechen" here.
    if (e.MESSAGE() == WM_COMMAND && !e.control && e.LPARAM() == 0 && e.WPARAM() == IDCANCEL) {
        // Goes through the button's own method, so that anything added to "Abbrechen" later holds
        // for Escape too. This test comes before the base class, which would otherwise end the
        // dialog by itself.
        PSHABBRECHEN();
        return EVENTRETURNVALUE;
    }
    return DLGKARTFORMAT_FM::DISPATCH(e);
}

// ---- DLGMERIDIAN

DLGMERIDIAN_FM::DLGMERIDIAN_FM(ObjectPtr owner)
    : OptionDialogForm(owner, meridian_template(), "Koordinatenkonvertierung") {
    group_ = item<RADIOBUTTONGROUP>(100);
    original_ = item<RADIOBUTTON>(101);
    drei_ = item<RADIOBUTTON>(102);
    vier_ = item<RADIOBUTTON>(103);
}

DLGMERIDIAN::DLGMERIDIAN(ObjectPtr owner) : DLGMERIDIAN_FM(owner) {
    KV_ROUTINE("DLGMERIDIAN:INIT");
    // The values are numbers here, unlike the strings of the other groups: 0 keeps the original
    // coordinates, 3 and 4 name the target strip.
    fill_group(group_.get(), {{original_.get(), Usual(0L)}, {drei_.get(), Usual(3L)}, {vier_.get(), Usual(4L)}});
    if (group_ && original_) group_->PRESS(original_.get());
}

void DLGMERIDIAN::PSHOK() {
    KV_ROUTINE("DLGMERIDIAN:PSHOK");
    const Usual v = group_ ? group_->VALUE() : Usual();
    // Tests the type and not the value, because 0 is a proper choice that must reach the owner.
    if (v.is_number()) put_owner(OWNER(), "NSTREIFEN", v);
    ENDDIALOG(1);
}

// ---- by name

namespace {
// The first argument counts as the owner when it is an object; with no arguments or another type
// the dialog is made without one.
ObjectPtr owner_of(const Array& a) { return !a.empty() && a[0].is_object() ? a[0].object() : nullptr; }
} // namespace

void register_option_dialogs() {
    static std::once_flag once;
    // Every form's constructor calls this function, so the definitions must run only once, also
    // when calls come from several threads.
    std::call_once(once, [] {
        // Each _FM class is defined before the dialog that names it as parent. It gets no factory
        // here; only the final dialogs do.
        define_class("DLGAUSMOD_FM", "DIALOGWINDOW");
        define_class("DLGAUSMOD", "DLGAUSMOD_FM")
            .factory([](const Array& a) -> ObjectPtr { return std::make_shared<DLGAUSMOD>(owner_of(a)); })
            .method<DLGAUSMOD>("PSHOK", [](DLGAUSMOD& d, const Array&) { d.PSHOK(); });
        define_class("DLGAUSQUADR_FM", "DIALOGWINDOW");
        define_class("DLGAUSQUADR", "DLGAUSQUADR_FM")
            .factory([](const Array& a) -> ObjectPtr { return std::make_shared<DLGAUSQUADR>(owner_of(a)); })
            .method<DLGAUSQUADR>("PSHOK", [](DLGAUSQUADR& d, const Array&) { d.PSHOK(); });
        define_class("DLGSYMFARBE_FM", "DIALOGWINDOW");
        define_class("DLGSYMFARBE", "DLGSYMFARBE_FM")
            .factory([](const Array& a) -> ObjectPtr { return std::make_shared<DLGSYMFARBE>(owner_of(a)); })
            .method<DLGSYMFARBE>("PSHOK", [](DLGSYMFARBE& d, const Array&) { d.PSHOK(); });
        // The factory ignores its arguments, as this dialog takes no owner. Its answer can be read
        // by name through CAUSWERT.
        define_class("DLGLISTKARTE_FM", "DIALOGWINDOW");
        define_class("DLGLISTKARTE", "DLGLISTKARTE_FM")
            .factory([](const Array&) -> ObjectPtr { return std::make_shared<DLGLISTKARTE>(); })
            .method<DLGLISTKARTE>("PSHOK", [](DLGLISTKARTE& d, const Array&) { d.PSHOK(); })
            .access<DLGLISTKARTE>("CAUSWERT", [](DLGLISTKARTE& d, const Array&) { return Usual(d.CAUSWERT()); });
        define_class("DLGKARTFORMAT_FM", "DIALOGWINDOW");
        define_class("DLGKARTFORMAT", "DLGKARTFORMAT_FM")
            .factory([](const Array& a) -> ObjectPtr { return std::make_shared<DLGKARTFORMAT>(owner_of(a)); })
            .method<DLGKARTFORMAT>("PSHOK", [](DLGKARTFORMAT& d, const Array&) { d.PSHOK(); })
            .method<DLGKARTFORMAT>("PSHABBRECHEN", [](DLGKARTFORMAT& d, const Array&) { d.PSHABBRECHEN(); })
            .access<DLGKARTFORMAT>("CUEBER", [](DLGKARTFORMAT& d, const Array&) { return Usual(d.CUEBER()); })
            .access<DLGKARTFORMAT>("CKARTFORMAT", [](DLGKARTFORMAT& d, const Array&) { return Usual(d.CKARTFORMAT()); });
        define_class("DLGMERIDIAN_FM", "DIALOGWINDOW");
        define_class("DLGMERIDIAN", "DLGMERIDIAN_FM")
            .factory([](const Array& a) -> ObjectPtr { return std::make_shared<DLGMERIDIAN>(owner_of(a)); })
            .method<DLGMERIDIAN>("PSHOK", [](DLGMERIDIAN& d, const Array&) { d.PSHOK(); });
    });
}

} // namespace kv
