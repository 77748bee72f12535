// The grid's keyboard: the owner's key handler, the search step, the edit
// start and the moves, and the focus change.
#include <QWidget>

#include "controls/controlfunctions.h"
#include "grid/gridkeys.h"
#include "grid/gridmouse.h"
#include "grid/headbutton.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbserver.h"
#include "platform/xbase/sqlselect.h"

namespace kv {

unsigned char BASETBROWSE::char_of_code(long code) const {
    if (code == typed_code_ && typed_char_ >= 32) return typed_char_;
    return key_character(code);
}

long BASETBROWSE::CALLKEYHANDLER(long& code, long flag, const Usual& event) {
    const Usual& block = KEYEVENTBLOCK.is_block() ? KEYEVENTBLOCK : BEDITSTARTBLOCK;
    if (!block.is_block()) return 1;
    auto keep = shared_from_this();
    Usual holder(std::make_shared<Array>(Array{Usual(code)}));
    const Usual r = block.eval({Usual(keep), holder, Usual(flag), event});
    code = key_code_of(holder);
    return r.is_number() ? static_cast<long>(r.integer()) : 1;
}

void BASETBROWSE::FOCUSCHANGE(EVENT& e) {
    if (e.MESSAGE() == WM_SETFOCUS) {
        LHASFOCUS = true;
    } else {
        // A heading drag ends with the focus (DISPATCH).
        if (LMOUSEDOWN) cancel_heading_drag();
        LHASFOCUS = false;
    }
    // The header shows the focus at once.
    if (LHASHEADINGS) CUSTOMCONTROL::INVALIDATE(header_strip());
}

long TBROWSECONTROL::INKEY(const KEYEVENT& e) const {
    return grid_key_code(e.KEYCODE(), e.ASCIICHAR(), e.shift, e.MESSAGE() == WM_SYSKEYDOWN, e.ctrl);
}

namespace {
// A modifier or lock key (Shift, Ctrl, Alt, AltGr, the Windows keys, Caps
// Lock, Num Lock): pressed alone it types nothing.
bool modifier_key(unsigned vk) {
    switch (vk) {
    case 16: case 17: case 18: case 20: case 91: case 92: case 144: case 165: return true;
    default: return false;
    }
}

// A move of the grid by name (the row moves and their protocols).
bool move(BASETBROWSE& g, const char* name) {
    Usual r;
    try_send(g, name, {}, &r);
    return r.logic();
}
} // namespace

void TBROWSECONTROL::KEYDOWN(KEYEVENT& e) {
    auto keep = shared_from_this();
    // A key typed before the grid painted its last move: the paint it waits
    // for comes first, so that the key is not lost.
    if (WSTATUS__ != 0 && WSTATUS__ != 54 && has_update_region()) HANDLE()->repaint();
    if (WSTATUS__ != 0 && WSTATUS__ != 54) return;
    if (grid_popup_key(*this, e)) return;
    // A modifier pressed alone leaves the search text and the row as they are.
    if (modifier_key(e.KEYCODE())) return;
    long code = INKEY(e);
    typed_code_ = code;
    const unsigned ch = e.ASCIICHAR();
    typed_char_ = ch >= 32 && ch <= 255 ? static_cast<unsigned char>(ch) : 0;
    if (ENABLERETURNKEY_ && (code == 13 || code == 1013)) return;
    if (ObjectPtr form = owner_object();
        ENABLERETURNKEY_ && form && (form->is_instance_of("APPDATAWINDOW") || form->is_instance_of("APPDIALOGWINDOW"))) {
        if (CONTROLKEYNAVIGATION(*this, e)) return;
    }
    const long r = CALLKEYHANDLER(code, 0, Usual(std::make_shared<KEYEVENT>(e)));
    if (r == 0) {
        if (!LSEARCH) SAYSTATUS(Usual(std::string()));
        if (NREFRESH == 1) REPAINTCURRENT(Usual(true));
        else if (NREFRESH == 2) REPAINTDATA();
        return;
    }
    if (r == 2) return;
    if (!EDITMODE && LSEARCH) {
        TBSUSPENDNOTIFY();
        const bool found = INCSEEK(code);
        TBRESETNOTIFY();
        if (found) {
            if (auto* d = dynamic_cast<DBSERVER*>(server_.get())) d->SKIP(0);
            else if (auto* q = dynamic_cast<SQLSELECT*>(server_.get())) q->SKIP(0);
            return;
        }
    }
    TbColumnPtr column = GETCOLUMN(COLPOS);
    if (!EDITMODE && (ASTYLE[4] || (column && column->ASTYLE[3])) && code >= 32 && code <= 255) {
        try_send(*this, "PREPCELLEDIT", {Usual(static_cast<long>(char_of_code(code)))});
        return;
    }
    if (EDITMODE) return;
    if (!LSEARCH) SAYSTATUS(Usual(std::string()));
    if (code == 13 && (ASTYLE[1] || (column && column->ASTYLE[0])) && !KEYEVENTBLOCK.is_block()) {
        try_send(*this, "PREPCELLEDIT", {});
        return;
    }
    switch (code) {
    case 5: move(*this, "_UP"); break;
    case 24: move(*this, "_DOWN"); break;
    case 18: move(*this, "PAGEUP"); break;
    case 3: move(*this, "PAGEDOWN"); break;
    case 4018:
        if (move(*this, "SETGOTOP")) {
            if (GOTOPBLOCK.is_block()) GOTOPBLOCK.eval({Usual(keep)});
            move(*this, "PREPGOTOP");
        }
        break;
    case 4003:
        if (move(*this, "SETGOBOTTOM")) {
            if (GOBOTTOMBLOCK.is_block()) GOBOTTOMBLOCK.eval({Usual(keep)});
            move(*this, "PREPGOBOTTOM");
        }
        break;
    case 4: case 2004: RIGHT(); break;
    case 19: case 2019: LEFT(); break;
    case 4004: PANRIGHT(); break;
    case 4019: PANLEFT(); break;
    case 6: END_(); break;
    case 1: HOME(); break;
    case 4006: PANEND(); break;
    case 4001: PANHOME(); break;
    default: break;
    }
}

} // namespace kv
