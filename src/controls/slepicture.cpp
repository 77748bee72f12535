/*
 * Takes typed input through a picture whose template, text and literals are matched position by
 * position. PICTURE must run first: until then WLENGTH is 0 and no character is accepted. DISPATCH
 * reduces key messages to one key code and hands it to type_key, which edits a padded copy of the
 * text and writes it back with the new caret. A typed comma aligns the digits before it, and
 * leaving the field fills the places after it with zeros.
 */
#include "controls/slepicture.h"

#include <QLineEdit>
#include <cctype>

#include "controls/editowner.h"
#include "platform/runtime/text.h"

namespace kv {

SLEPICTURE::SLEPICTURE(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style,
                       std::shared_ptr<PUSHBUTTON> cancel, const HyperLabelPtr& hl)
    : SINGLELINEEDIT(owner, id, origin, size, style, hl), OCANCELBUTTON(std::move(cancel)) {
    HFORMWINDOW = editowner::take_over(*this);
}

// Picture "999,99" gives a template of three blanks, a comma and two blanks, with "," as the only
// literal. A blank in the picture is not recorded as a literal, because a blank in the template
// marks an open place.
void SLEPICTURE::PICTURE(const std::string& picture) {
    CPICTURE = picture;
    WLENGTH = static_cast<unsigned short>(picture.size());
    CTEMPLATE.clear();
    CLITERALS.clear();
    for (char c : picture) {
        const bool place = c == '9' || c == '#' || c == 'X' || c == '!';
        CTEMPLATE.push_back(place ? ' ' : c);
        if (!place && c != ' ') CLITERALS.push_back(c);
    }
    TEXTVALUE(CTEMPLATE);
}

long SLEPICTURE::DISPATCH(EVENT& e) {
    const unsigned m = e.MESSAGE();
    if (m == WM_KILLFOCUS) {
        auto button = OCANCELBUTTON.lock();
        // WPARAM of WM_KILLFOCUS is the handle of the window gaining the focus, 0 if there is
        // none. The message still reaches the base class, as key stays -1.
        if (button && e.WPARAM() != 0 && static_cast<long>(e.WPARAM()) == button->hwnd()) {
            LCANCELLED = true;
            editowner::assign(OWNER().get(), "ABBRUCH", Usual(true));
        }
    }
    int key = -1;
    const bool plain = !e.ctrl && !e.alt;
    if (m == WM_KEYDOWN && plain && e.WPARAM() == VK_DELETE) {
        key = DELETE_KEY;
    } else if (editowner::logic_access(OWNER().get(), "EDIT", true)) {
        // An owner without the access counts as editing.
        if (m == WM_CHAR) key = static_cast<int>(e.WPARAM() & 0xFF);
        else if (m == WM_KEYDOWN && plain && e.WPARAM() == VK_BACK) key = VK_BACK;
        else if (const unsigned cc = editowner::control_char(e)) key = static_cast<int>(cc);
        // DELETE_KEY lies above the byte range, because VK_DELETE itself has the code of a typed
        // full stop.
        if (m == WM_CHAR && e.keycode == VK_DELETE) key = DELETE_KEY;
    }
    if (key < 0) return SINGLELINEEDIT::DISPATCH(e);
    // A key taken over here is consumed even if the edit is read-only or the picture rejects it,
    // so the base class never inserts it.
    if (QLineEdit* le = edit(); le && !le->isReadOnly()) type_key(key);
    return EVENTRETURNVALUE = 1;
}

void SLEPICTURE::type_key(int key) {
    const auto sel = SELECTION();
    const long s = sel->START(), f = sel->FINISH();
    const bool del = key == DELETE_KEY, back = key == VK_BACK;
    // Behind the last place only Backspace still has something to work on.
    if (!(s < WLENGTH || back)) return;
    std::string w = editowner::padded(CURRENTTEXT(), CTEMPLATE);
    if (s != f)
        for (long i = s; i < std::min<long>(f, WLENGTH); ++i) w[static_cast<std::size_t>(i)] = CTEMPLATE[static_cast<std::size_t>(i)];
    if (del || back) {
        if (s != f) {
            editowner::put_typed(*this, w, s);
            return;
        }
        const long caret = editowner::erase_in_part(w, s, del, WLENGTH, [this](char ch) { return literal(ch); });
        editowner::put_typed(*this, w, caret);
        return;
    }
    const char c = static_cast<char>(key);
    // A control character (a paste by Ctrl+V among them) never enters the text.
    if (static_cast<unsigned char>(c) < 0x20) return;
    // The index is in range: only Backspace passes the guard above at the end of the field, and it
    // has returned by now.
    const char pc = CPICTURE[static_cast<std::size_t>(s)];
    const bool digit = c >= '0' && c <= '9';
    // A literal is refused even at an X place; typing it moves the caret instead.
    const bool taken = !literal(c) && ((pc == '9' && digit) || (pc == '#' && (digit || c == ' ')) || pc == 'X' || pc == '!');
    if (taken) {
        w[static_cast<std::size_t>(s)] = pc == '!' ? UPPER(std::string(1, c))[0] : c;
        // The caret skips literals that follow: in "99,99" a digit typed at index 1 leaves it at
        // 3, behind the comma.
        long k = s;
        while (k < WLENGTH && k + 1 < WLENGTH && CTEMPLATE[static_cast<std::size_t>(k + 1)] != ' ') ++k;
        editowner::put_typed(*this, w, k + 1);
        return;
    }
    if (!literal(c)) return;
    if (c == ',') ALIGNRIGHT(Usual(std::string(",")));
    // Typing a literal only jumps behind its next occurrence. With "5" in "999,99" and the caret
    // at 1, a comma moves the 5 to index 2 and the caret to 4.
    const std::size_t at = CTEMPLATE.find(c, static_cast<std::size_t>(s));
    if (at != std::string::npos) SELECTION(kv::SELECTION(static_cast<long>(at) + 1, static_cast<long>(at) + 1));
}

SLEPICTURE& SLEPICTURE::ALIGNRIGHT(const Usual& ch) {
    std::string t = editowner::padded(CURRENTTEXT(), CTEMPLATE);
    const long caret = SELECTION()->START();
    const long size = static_cast<long>(t.size());
    // Positions from 1: the character at n is t[n - 1].
    const auto lit = [&](long pos) { return pos >= 1 && pos <= size && literal(t[static_cast<std::size_t>(pos - 1)]); };
    long n = std::min(caret, size);
    while (n > 0 && lit(n)) --n;
    long o = WLENGTH;
    if (ch.is_string() && !ch.str().empty()) {
        const std::size_t at = t.find(ch.str()[0]);
        // The index from 0 of the separator equals the position from 1 of the character before it.
        // A missing separator gives 0, so nothing moves.
        o = at == std::string::npos ? 0 : static_cast<long>(at);
    }
    o = std::min(o, size);
    const std::string before = t;
    // Copies from right to left, so no character is overwritten before it has moved. The caret
    // decides what moves: standing directly before the separator, it leaves the text as it is.
    while (n > 0 && n < o) {
        t[static_cast<std::size_t>(o - 1)] = t[static_cast<std::size_t>(n - 1)];
        t[static_cast<std::size_t>(n - 1)] = ' ';
        --n;
        --o;
        while (n > 0 && lit(n)) --n;
        while (o > 0 && lit(o)) --o;
    }
    if (t != before) editowner::put_typed(*this, t, caret);
    return *this;
}

SLEPICTURE& SLEPICTURE::FILLRIGHT(const std::string& separator, const std::string& fill) {
    if (separator.empty() || fill.empty()) return *this;
    const std::size_t at = CPICTURE.rfind(separator[0]);
    if (at == std::string::npos) return *this;
    std::string t = editowner::padded(CURRENTTEXT(), CTEMPLATE);
    std::size_t i = at + 1;
    const std::size_t end = std::min<std::size_t>(WLENGTH, t.size());
    while (i < end && t[i] != ' ') ++i;
    const std::string before = t;
    // In "999,99" a 2 after the comma becomes 20. Filling stops at a blank belonging to the
    // picture itself.
    for (; i < end && t[i] == ' ' && CPICTURE[i] != ' '; ++i) t[i] = fill[0];
    if (t != before) editowner::put_typed(*this, t, SELECTION()->START());
    return *this;
}

void SLEPICTURE::KEYUP(KEYEVENT& e) {
    SINGLELINEEDIT::KEYUP(e);
    // Holds the owner for the whole call, since its methods run below.
    ObjectPtr keep = OWNER();
    Object* owner = keep.get();
    if (!owner) return;
    switch (e.KEYCODE()) {
    case VK_F2: {
        static constexpr std::pair<const char*, const char*> checks[] = {
            {"ANZSPEZ", "ANZSPEZCHECK"}, {"VERH", "VERHCHECK"}, {"SCHU_GEB", "SCHUCHECK"}, {"BIOTOP", "BIOCHECK"}};
        const std::string field = NAMESYM().name();
        for (const auto& [name, method] : checks)
            if (field == name) editowner::call(owner, method, {Usual(true)});
        break;
    }
    case VK_F12: editowner::call(owner, "SPEICHUEBERNAHME"); break;
    case VK_F11: editowner::call(owner, "SPEICHOHNEUEBER"); break;
    default: break;
    }
}

void SLEPICTURE::FOCUSCHANGE(EVENT& e) {
    SINGLELINEEDIT::FOCUSCHANGE(e);
    if (e.MESSAGE() == WM_KILLFOCUS && !editowner::read_only(OWNER().get()) &&
        CPICTURE.find(',') != std::string::npos)
        FILLRIGHT(",", "0");
}

} // namespace kv
