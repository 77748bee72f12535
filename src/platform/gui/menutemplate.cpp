/*
 * Builds nested menus from a flat table in one pass, keeping a stack of the open popups' ids whose
 * top is the parent of the next entry.
 */
#include "platform/gui/menutemplate.h"

#include "platform/gui/menu.h"

namespace kv {

void build_menu(MENU& menu, const std::vector<MenuTemplateEntry>& entries) {
    std::vector<unsigned> popups{0};
    for (const MenuTemplateEntry& e : entries) {
        switch (e.kind) {
        case 'P':
            menu.add_popup(popups.back(), e.id, make_hyperlabel(e.event, e.text, e.description, e.help));
            // Pushed only after add_popup has used the outer parent: P 10, I 11, E, I 12 puts 11
            // under 10 and 12 at the top level.
            popups.push_back(e.id);
            break;
        case 'I': menu.add_item(popups.back(), e.id, make_hyperlabel(e.event, e.text, e.description, e.help)); break;
        case '-': menu.add_separator(popups.back()); break;
        // An unbalanced end never pops the top level.
        case 'E': if (popups.size() > 1) popups.pop_back(); break;
        default: break;
        }
    }
}

} // namespace kv
