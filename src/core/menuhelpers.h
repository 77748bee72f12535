#pragma once
// Menu, window-placement and message-box helpers that nearly every window
// calls. They keep no state of their own.
#include <memory>
#include <string>

#include "platform/gui/menu.h"
#include "platform/gui/shellwindow.h"
#include "platform/runtime/usual.h"

namespace kv {

// Enables (flag TRUE or absent) or disables commands of the menu: the listed
// event names, or, without a list, every registered entry except the exceptions.
void MENUENABLEALL(const std::shared_ptr<MENU>& menu, const Usual& enable = {}, const Usual& names = {},
                   const Usual& exceptions = {});
// Command id of the first entry with the event name; 0 when none.
unsigned long MENUGETID(const std::shared_ptr<MENU>& menu, const Usual& name);
// The menu's command registry itself (one {id, hyperlabel} per entry).
ArrayPtr ITEMS(const std::shared_ptr<MENU>& menu);

long GETSCREENX();
long GETSCREENY();
// Centres the window on its owner, or on the screen when it has none (or
// the application object is its owner).
std::shared_ptr<WINDOW> WINCENTER(const std::shared_ptr<WINDOW>& window);
WINDOW& WINCENTER(WINDOW& window);
// The nearest shell window among the window's owners (the window itself is
// never returned); null when the chain of owners ends without one.
std::shared_ptr<SHELLWINDOW> GETSHELL(const WINDOW& window);

// Yes/No question; TRUE only when the user pressed Yes.
bool BOXQUESTION(const ObjectPtr& owner = nullptr, const std::string& caption = {}, const std::string& text = {},
                 unsigned icon = 0, unsigned buttons = 0);
// Information box; always TRUE.
bool BOXACTION(const ObjectPtr& owner = nullptr, const std::string& caption = {}, const std::string& text = {},
               unsigned style = 0);
bool ALERT(const std::string& text);
// Trace point; debug output is switched off.
bool DEBUGTEXTOUT(const std::string& text);

} // namespace kv
