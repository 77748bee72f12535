#pragma once
// The framework's frame menu and the actions bound to the items of its
// text-defined menus: a menu command creates a window of a named class,
// calls a named method or evaluates a block, reaching only what the
// runtime's registries hold.
#include "platform/gui/event.h"
#include "platform/runtime/usual.h"

namespace kv {

class WINDOW;

// The frame window's menu, or null: set by the frame window, which this
// program never creates.
ObjectPtr FRAMEMENUOBJECT();
void set_frame_menu_object(const ObjectPtr& menu);

// Runs the action of the event's item when the window's menu is a
// text-defined one. The window, or the object an INIT action created.
Usual MENUCOMMANDACTION(WINDOW& window, MENUCOMMANDEVENT& e);

} // namespace kv
