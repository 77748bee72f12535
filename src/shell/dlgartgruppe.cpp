/*
 * Lets the user pick one of four species groups and keeps the pick as a letter. The designer class
 * builds the controls from a static template and finds them again by id. The derived class ties
 * each radio button to its letter, presses the one that matches the owner's CARTGRU and reads the
 * letter back from the group on OK. The result stays in cartgru_ for the caller; nothing here
 * writes it to the owner.
 */
#include "shell/dlgartgruppe.h"

#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {
// The constructor finds the radio buttons as 100 + i, and the same i picks the letter, so ids 100
// to 103 must keep the order "L", "F", "S", "V".
const DIALOGTEMPLATE& artgruppe_template() {
    static const DIALOGTEMPLATE t{
        "dlgArtgruppe_fm",
        163,
        103,
        {
            {100, "RADIOBUTTON", "&Lurche", "RDBLURCHEN", WS_TABSTOP | WS_GROUP, 16, 20, 72, 12},
            {101, "RADIOBUTTON", "&Fische", "RDBFISCHE", 0, 16, 36, 72, 12},
            {102, "RADIOBUTTON", "&Säugetiere"_cp, "RDBSAEUGETIERE", 0, 16, 52, 72, 12},
            {103, "RADIOBUTTON", "&Vögel"_cp, "RDBVOEGEL", 0, 16, 68, 72, 12},
            {104, "PUSHBUTTON", "O&K", "OKBUTTON", WS_TABSTOP, 106, 12, 50, 14},
            {105, "PUSHBUTTON", "&Abbrechen", "CANCELBUTTON", WS_TABSTOP, 106, 32, 50, 14},
            {106, "RADIOBUTTONGROUP", "Artgruppen", "RBGARTGRU", 0, 7, 6, 90, 88},
        }};
    return t;
}
} // namespace

DLGARTGRUPPE_FM::DLGARTGRUPPE_FM(ObjectPtr owner) : DIALOGWINDOW(owner, "dlgArtgruppe_fm", true) {
    KV_ROUTINE("DLGARTGRUPPE_FM:INIT");
    // Members reached by name (the buttons\' methods) are known before the first click.
    register_shell_dialog_classes();
    HYPERLABEL(make_hyperlabel("DLGARTGRUPPE", "Artgruppen Auswahl", {}, "Artgruppe"));
    CAPTION("Artgruppen Auswahl");
    all_ = build_from_template(*this, artgruppe_template());
    for (unsigned i = 0; i < 4; ++i) rdb_[i] = built_control<RADIOBUTTON>(all_, 100 + i);
    ok_ = built_control<PUSHBUTTON>(all_, 104);
    cancel_ = built_control<PUSHBUTTON>(all_, 105);
    group_ = built_control<RADIOBUTTONGROUP>(all_, 106);
    if (ok_) ok_->set_default(true);
}

DLGARTGRUPPE::DLGARTGRUPPE(ObjectPtr owner) : DLGARTGRUPPE_FM(owner) {
    KV_ROUTINE("DLGARTGRUPPE:INIT");
    // Without an owner that has CARTGRU the letter stays empty, and no button is pressed below.
    if (owner && has_access(*owner, "CARTGRU")) cartgru_ = ivar_get(*owner, "CARTGRU").str();
    if (group_) {
        const char* const values[] = {"L", "F", "S", "V"};
        Array rows;
        for (unsigned i = 0; i < 4; ++i)
            if (rdb_[i]) rows.push_back(Usual(std::make_shared<Array>(Array{Usual(ObjectPtr(rdb_[i])), Usual(values[i])})));
        group_->FILLUSING(rows);
        // All released, then the one of the group's letter pressed.
        for (unsigned i = 0; i < 4; ++i)
            if (rdb_[i]) rdb_[i]->PRESSED(false);
        for (unsigned i = 0; i < 4; ++i)
            if (rdb_[i] && cartgru_ == values[i]) group_->PRESS(rdb_[i].get());
    }
}

void DLGARTGRUPPE::OKBUTTON() {
    KV_ROUTINE("DLGARTGRUPPE:OKBUTTON");
    if (group_) {
        const Usual v = group_->VALUE();
        // A group without a usable value leaves the earlier letter in place.
        if (v.is_string() && !v.str().empty()) cartgru_ = v.str();
    }
    ENDDIALOG();
}

// Leaves cartgru_ as it was, so the caller cannot tell a cancel from an OK on the same letter.
void DLGARTGRUPPE::CANCELBUTTON() {
    KV_ROUTINE("DLGARTGRUPPE:CANCELBUTTON");
    ENDDIALOG();
}

long DLGARTGRUPPE::DISPATCH(EVENT& e) {
    if (cancel_by_escape(*this, e, cancel_.get())) return EVENTRETURNVALUE;
    return DLGARTGRUPPE_FM::DISPATCH(e);
}

} // namespace kv
