#pragma once
// The menu of a child window of the frame window: a copy of the frame menu
// (popups, items, prompts and item states), the window's own part from a
// "[WINMENU..." section (behind the copied popups) or a "[POPUPMENU..."
// section (the context menu), per-window "ENABLE" and "DISABLE" lists for
// the copied frame items, and frame-wide disabling of frame items.
#include <memory>
#include <string>

#include "framework/dd_framemenu.h"

namespace kv {

class DD_WINMENU : public DD_FRAMEMENU {
public:
    DD_WINMENU() = default;
    const char* class_name() const override { return "DD_WINMENU"; }

    // owner: the child window (a dialog window, or no window, builds nothing);
    // definition: a file name or an array of lines (its first element is made
    // a comment, in place); section: a section name or ""; frame: the frame menu.
    DD_WINMENU& INIT(const ObjectPtr& owner, const Usual& definition, const std::string& section,
                     const FrameMenuPtr& frame);

    // Parses a context-menu section from line first (from 1) up to line last.
    DD_WINMENU& ADDPOPUPMENU(const ObjectPtr& owner, long first, const Array& lines, long last, DD_FRAMEMENU* frame);
    // Copies the frame menu into this menu; owner_handle registers its top-level popups.
    DD_WINMENU& REBUILDFRAMEMENU(long owner_handle, const DD_FRAMEMENU& frame);
    // Applies the definition's "ENABLE" and "DISABLE" lists to AWINPSTATUS.
    DD_WINMENU& GETFRAMESTATUS(const Array& lines, long first, long last);
    // status: {item id, state} pairs; state 0 disables, 1 enables, here and in the frame menu.
    DD_WINMENU& SETPROMPTSTATUS(const Array& status, DD_FRAMEMENU& frame);

    // ids: one id, an array of ids, or NIL for every id the frame menu registered.
    // Both answer the frame menu's disabled-item list (an empty list without a frame menu).
    ArrayPtr DISABLEFRAMEMENUITEM(const Usual& ids = Usual());
    ArrayPtr ENABLEFRAMEMENUITEM(const Usual& ids = Usual());
    DD_WINMENU& REFRESHFRAMEMENUITEMS();

    FrameMenuPtr OFRAMEMENU() const { return frame_; }

    // The context menu as shown: the leading entries of APOPUP with the parent
    // key "1" (a sub-menu as a popup, state 0 greyed, state 2 a separator,
    // anything else a command with its id). Built once; null when there is none.
    MenuPtr context_menu();

    ArrayPtr APOPUP = std::make_shared<Array>();
    ArrayPtr AWINPSTATUS = std::make_shared<Array>();
    ArrayPtr AFRAMEPSTATUS = std::make_shared<Array>();
    ArrayPtr ADISABLE = std::make_shared<Array>();
    ArrayPtr AENABLE = std::make_shared<Array>();

private:
    FrameMenuPtr frame_;
    MenuPtr context_;
};
using WinMenuPtr = std::shared_ptr<DD_WINMENU>;

// The window menu's class and members by name.
void register_winmenu_class();

} // namespace kv
