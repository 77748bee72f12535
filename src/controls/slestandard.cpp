#include "controls/slestandard.h"

#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>

#include "controls/editowner.h"
#include "platform/gui/eventloop.h"

namespace kv {

namespace {

struct Lookup {
    const char* field;
    const char* method;
};
// The entry form's lookups by field name (fixed: never built from data).
constexpr Lookup kEntryFormLookups[] = {
    {"SLEARTBEZ", "ARTCHECK"}, {"ANZSPEZ", "ANZSPEZCHECK"}, {"VERH", "VERHCHECK"},  {"ORTSNAME", "ORTREF"},
    {"KREIS", "KREISCHECK"},   {"SCHU_GEB", "SCHUCHECK"},   {"BIOTOP", "BIOCHECK"}, {"NACHWEIS", "NACHWCHECK"},
    {"QUELLE", "QUELLCHECK"},  {"TOLERANZ", "TOLCHECK"},    {"BEOBACHT", "ADRCHECK"}, {"LIT", "LITCHECK2"},
    {"SPERR", "SPERRCHECK"},
};

} // namespace

const char* entry_form_lookup(std::string_view field) {
    for (const Lookup& l : kEntryFormLookups)
        if (field == l.field) return l.method;
    return nullptr;
}

SLESTANDARD::SLESTANDARD(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style, const HyperLabelPtr& hl)
    : SINGLELINEEDIT(owner, id, origin, size, style, hl) {
    HFORMWINDOW = editowner::form_window(*this);
    editowner::edit_font(*this);
}

SLESTANDARD& SLESTANDARD::SETKEY(unsigned key, const Usual& block) {
    AKEYS.emplace_back(key, block);
    return *this;
}

SLESTANDARD& SLESTANDARD::SETRIGHTMOUSEKEY(const Usual& block) {
    BRIGHTMOUSE = block;
    return *this;
}

long SLESTANDARD::DISPATCH(EVENT& e) {
    Object* owner = OWNER().get();
    switch (e.MESSAGE()) {
    case WM_SETFOCUS:
        if (BWHEN.is_block()) editowner::run_block(BWHEN, *this);
        break;
    case WM_KILLFOCUS:
        if (BVALID.is_block()) {
            const bool ok = editowner::run_block(BVALID, *this).logic();
            editowner::assign(owner, "VALID", Usual(ok));
            if (!ok) {
                editowner::assign(owner, "CURRENTCONTROL", Usual(weak_from_this().lock()));
                editowner::queue_focus(*this);
                return EVENTRETURNVALUE = 1;
            }
        }
        break;
    case WM_KEYDOWN:
        // Posted, so that the edit and the dialog handle the key before the focus moves.
        if (e.WPARAM() == VK_DOWN || e.WPARAM() == VK_UP) {
            if (editowner::is(owner, "DTAARTNEU")) editowner::assign(owner, "ARROWDOWN", Usual(true));
            gui::post_message(HFORMWINDOW, WM_NEXTDLGCTL, e.WPARAM() == VK_UP ? 1 : 0, 0);
        }
        break;
    case WM_GETDLGCODE:
        if (e.WPARAM() == VK_RETURN) gui::post_message(HFORMWINDOW, WM_NEXTDLGCTL, 0, 0);
        break;
    default: break;
    }
    return SINGLELINEEDIT::DISPATCH(e);
}

void SLESTANDARD::KEYDOWN(KEYEVENT& e) {
    SINGLELINEEDIT::KEYUP(e);
    const unsigned key = e.KEYCODE();
    for (const auto& [k, block] : AKEYS) {
        if (k != key) continue;
        editowner::run_block(block, *this);
        break;
    }
    ObjectPtr keep = OWNER();
    Object* owner = keep.get();
    if (!owner) return;
    const std::string field = NAMESYM().name();
    const bool read_only = editowner::read_only(owner);
    if (editowner::is(owner, "DTAARTNEU")) {
        switch (key) {
        case VK_F2:
            if (read_only) break;
            // The form's own check of the field on the coming focus loss is skipped.
            editowner::assign(owner, "LFOCUS", Usual(false));
            if (const char* method = entry_form_lookup(field)) editowner::call(owner, method, {Usual(true)});
            break;
        case VK_F3:
            if (!read_only && field == "ORTSNAME") editowner::call(owner, "GEMEINREF", {Usual(true)});
            break;
        // The form tests its read-only state itself.
        case VK_F12: editowner::call(owner, "SPEICHUEBERNAHME"); break;
        case VK_F11: editowner::call(owner, "SPEICHOHNEUEBER"); break;
        default: break;
        }
        return;
    }
    if (key == VK_F2 && !read_only && field == "ART") editowner::call(owner, "ARTCHECK", {Usual(true)});
}

void SLESTANDARD::MOUSEBUTTONDOWN(MOUSEEVENT& e) {
    SINGLELINEEDIT::MOUSEBUTTONDOWN(e);
    // A left click places the caret; the field it left took the mark when
    // the focus moved (a click inside the field with the keyboard sets none).
    if (!e.ISLEFTBUTTON() && BRIGHTMOUSE.is_block()) editowner::run_block(BRIGHTMOUSE, *this);
}

void SLESTANDARD::FOCUSCHANGE(EVENT& e) {
    SINGLELINEEDIT::FOCUSCHANGE(e);
    const bool gained = e.MESSAGE() == WM_SETFOCUS;
    editowner::colour_on_focus(*this, gained);
    // Qt moves the focus before the press reaches the edit clicked into:
    // the entry form's field left by that click is marked as left by mouse here.
    if (!gained) {
        const bool pressed = QGuiApplication::mouseButtons() & Qt::LeftButton;
        QWidget* to = gui::focus_change_to();
        ObjectPtr owner = OWNER();
        if (pressed && to && dynamic_cast<SLESTANDARD*>(WINDOW::from_widget(to)) &&
            editowner::is(owner.get(), "DTAARTNEU"))
            editowner::assign(owner.get(), "ARROWDOWN", Usual(true));
        return;
    }
    // A click puts the caret where it went. Entered by the keyboard, or
    // handed the focus by a check or picker, the field selects its whole
    // text, so that what is typed replaces it (a "0" in Anzahl too).
    if (gui::focus_in_reason() == Qt::MouseFocusReason) return;
    QPointer<QLineEdit> le = edit();
    if (!le) return;
    le->selectAll();
    // Once more after the event: a value put in after the focus moved
    // (the check that handed it over) would leave the caret at its end.
    gui::defer(le.data(), [le] {
        if (le && le->window()->focusWidget() == le.data()) le->selectAll();
    });
}

} // namespace kv
