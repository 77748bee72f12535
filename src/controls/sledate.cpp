/*
 * Edits a date in place, character by character, over a fixed ten-character template. DISPATCH
 * turns key events into one key code and hands it to type_key, which works on a padded copy of the
 * text and writes it back through editowner::put_typed. Positions count from 0: day at 0, month at
 * 3, year at 6, full stops at 2 and 5.
 */
#include "controls/sledate.h"

#include <QLineEdit>
#include <cstring>

#include "controls/editowner.h"
#include "platform/runtime/date.h"
#include "platform/runtime/text.h"

namespace kv {

SLEDATE::SLEDATE(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style, const HyperLabelPtr& hl)
    : SINGLELINEEDIT(owner, id, origin, size, style, hl) {
    HFORMWINDOW = editowner::take_over(*this);
}

long SLEDATE::DISPATCH(EVENT& e) {
    const unsigned m = e.MESSAGE();
    // -1 means no typing key; DELETE_KEY lies above the byte range, so it cannot clash with a
    // character.
    int key = -1;
    if (m == WM_CHAR) key = static_cast<int>(e.WPARAM() & 0xFF);
    else if (m == WM_KEYDOWN && !e.ctrl && !e.alt && e.WPARAM() == VK_DELETE) key = DELETE_KEY;
    // Backspace by its key as well: a key event without its character still edits by the rules.
    else if (m == WM_KEYDOWN && !e.ctrl && !e.alt && e.WPARAM() == VK_BACK) key = VK_BACK;
    else if (const unsigned cc = editowner::control_char(e)) key = static_cast<int>(cc);
    if (key >= 0) {
        if (m == WM_CHAR && e.keycode == VK_DELETE) key = DELETE_KEY;
        // A read-only edit changes nothing, yet the key still counts as handled and does not reach
        // the base class.
        if (QLineEdit* le = edit(); le && !le->isReadOnly()) type_key(key);
        return EVENTRETURNVALUE = 1;
    }
    if (m == WM_RBUTTONDOWN) return EVENTRETURNVALUE = 1;
    editowner::send_focus_move(e, HFORMWINDOW);
    return SINGLELINEEDIT::DISPATCH(e);
}

void SLEDATE::FOCUSCHANGE(EVENT& e) {
    SINGLELINEEDIT::FOCUSCHANGE(e);
    // After a mouse click the caret stays where the click put it.
    if (e.MESSAGE() == WM_SETFOCUS && gui::focus_in_reason() != Qt::MouseFocusReason) SELECTION(kv::SELECTION(0, 0));
}

void SLEDATE::type_key(int key) {
    const std::string tmpl = TEMPLATE;
    const auto sel = SELECTION();
    const bool del = key == DELETE_KEY, back = key == VK_BACK;
    const char c = del ? '\0' : static_cast<char>(key);
    const bool digit = c >= '0' && c <= '9';
    const bool date_char = c != '\0' && std::strchr("0123456789. ", c) != nullptr;
    // The steps below index w from 0 to 9, so they rely on it having the template's length.
    std::string w = editowner::padded(CURRENTTEXT(), tmpl);
    // Nothing entered yet: the first digit is the day's.
    const bool empty = digit && w == tmpl;
    const long s = empty ? 0 : sel->START(), f = empty ? 0 : sel->FINISH();
    // Behind the tenth character only Backspace, "+" and "-" still act.
    if (!((s < 10 && (del || date_char)) || back || c == '+' || c == '-')) return;

    // Selected places go back to the template, so the full stops survive: 0 to 5 selected in
    // "12.05.2024" leaves "  .  .2024".
    if (s != f && s < 10)
        for (long i = s; i < std::min<long>(f, 10); ++i) w[static_cast<std::size_t>(i)] = tmpl[static_cast<std::size_t>(i)];

    if (del || back) {
        if (s != f) {
            editowner::put_typed(*this, w, s);
            return;
        }
        const long caret = editowner::erase_in_part(w, s, del, 10, [](char ch) { return ch == '.'; });
        editowner::put_typed(*this, w, caret);
        return;
    }
    if (c == '.') {
        // From position 1 the next full stop is at 2, so the caret goes to 3, the month.
        const std::size_t at = tmpl.find('.', static_cast<std::size_t>(s));
        if (at != std::string::npos) SELECTION(kv::SELECTION(static_cast<long>(at) + 1, static_cast<long>(at) + 1));
        return;
    }
    if (c == '+' || c == '-') {
        // A text that is no valid date stays: an empty date would wipe the typing.
        const Date d = CTOD(w);
        if (d.empty()) return;
        // The date rolls over months: "+" turns 28.02.2024 into 06.03.2024.
        editowner::put_typed(*this, DTOC(c == '+' ? d + 7 : d - 7), s);
        return;
    }
    bool ok = false;
    // Joins the digit already in the text with the typed one: behind a 3, a 2 makes 32 and is
    // refused as a day.
    const auto two = [&](std::size_t first) { return VAL(std::string{w[first], c}); };
    switch (s) {
    case 0: ok = std::strchr("0123", c) != nullptr; break;
    case 1: ok = two(0) > 0 && two(0) < 32; break;
    case 2: case 5: ok = false; break;
    case 3: ok = c == '0' || c == '1'; break;
    case 4: ok = two(3) > 0 && two(3) < 13; break;
    default: ok = VAL(w.substr(6)) >= 0; break;
    }
    if (!ok) return;
    // The digit overwrites its place, so the length stays ten.
    w[static_cast<std::size_t>(s)] = c;
    // On behind the character and over the template's full stops.
    long i = s;
    while (i <= 9 && i + 1 < 10 && tmpl[static_cast<std::size_t>(i + 1)] != ' ') ++i;
    // A digit typed at 1 takes i over the full stop at 2, and the caret lands on 3.
    editowner::put_typed(*this, w, i + 1);
}

} // namespace kv
