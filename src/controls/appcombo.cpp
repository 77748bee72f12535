/*
 * Sets a combo box's value from its item list and marks combo and list boxes as changed when user
 * input may have altered the selection.
 */
#include "controls/appcombo.h"

#include "platform/runtime/text.h"

namespace kv {

namespace {
// The combo box's message that it lost its selection field (coloured as out of focus).
constexpr unsigned CB_LOSTSELECTION = 356;
} // namespace

APPCOMBO& APPCOMBO::SETCURRENTITEM(const Array& items, const Usual& value) {
    if (items.empty()) return *this;
    const Usual wanted = value.is_string() ? Usual(RTRIM(value.str())) : value;
    const Usual* chosen = nullptr;
    for (const Usual& item : items) {
        // Rows that are not arrays of at least two elements are passed over, so that element 1
        // below exists.
        if (!item.is_array() || !item.array() || item.array()->size() < 2) continue;
        if ((*item.array())[1] == wanted) {
            chosen = &(*item.array())[1];
            break;
        }
    }
    // The first row gets the same shape test before it serves as the fallback; if it fails, the
    // value stays.
    if (!chosen) {
        const Usual& first = items.front();
        if (!first.is_array() || !first.array() || first.array()->size() < 2) return *this;
        chosen = &(*first.array())[1];
    }
    VALUE(*chosen);
    return *this;
}

long APPCOMBO::DISPATCH(EVENT& e) {
    if (help_request(e)) return 1;
    switch (e.MESSAGE()) {
    case WM_COMMAND:
        if (HIWORD(e.WPARAM()) == CBN_SELCHANGE) MARK();
        else if (HIWORD(e.WPARAM()) == EN_SETFOCUS) CONTROLFOCUSCOLOUR(true, *this);
        break;
    case CB_LOSTSELECTION: case WM_KILLFOCUS: CONTROLFOCUSCOLOUR(false, *this); break;
    case WM_SETFOCUS: CONTROLFOCUSCOLOUR(true, *this); break;
    default: break;
    }
    return COMBOBOX::DISPATCH(e);
}

void APPLISTBOX::KEYDOWN(KEYEVENT& e) {
    const unsigned long key = e.WPARAM();
    // The range takes in the four arrow keys, codes 37 to 40.
    if (key == 32 || (key >= VK_LEFT && key <= VK_DOWN)) MARK();
    LISTBOX::KEYDOWN(e);
}

} // namespace kv
