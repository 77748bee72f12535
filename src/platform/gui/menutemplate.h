#pragma once

#include <string>
#include <vector>

namespace kv {

class MENU;

// One line of a menu written out as a table: the windows' fixed menus are
// built from such tables, in menu order.
struct MenuTemplateEntry {
    char kind;          // 'P' popup, 'I' item, '-' separator, 'E' end of popup
    unsigned id;
    const char* event;
    std::string text;
    std::string description;
    const char* help;
};

// Adds the entries to the menu; each popup takes the entries up to its 'E'.
void build_menu(MENU& menu, const std::vector<MenuTemplateEntry>& entries);

} // namespace kv
