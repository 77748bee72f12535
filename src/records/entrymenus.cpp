/*
 * Builds the entry form's four popup menus from item lists and makes the menu classes creatable by
 * name. Each designer constructor hands its popup id, caption and items to build, which adds the
 * popup and then fills it in list order. The registration defines each designer class on MENU
 * before the class derived from it, and gives only the derived class a factory.
 */
#include "records/entrymenus.h"

#include <mutex>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {

struct Item {
    unsigned id;        // 0: a separator
    const char* name;
    // A std::string, so one list can mix plain literals with those passed through _cp.
    std::string caption;
};

// Items are attached by the popup's id, so the popup is added before them. For an entry with id 0
// the name and caption are ignored.
void build(MENU& m, unsigned popup, const char* popup_caption, const std::vector<Item>& items) {
    m.add_popup(0, popup, make_hyperlabel("", popup_caption));
    for (const Item& i : items) {
        if (i.id == 0) m.add_separator(popup);
        else m.add_item(popup, i.id, make_hyperlabel(i.name, i.caption));
    }
}

} // namespace

MENKONTEXT_FM::MENKONTEXT_FM() {
    // Separators carry 0, and the item ids skip 18913 and 18915 where they stand. The names
    // SPEICHUEBERNAHME, SPEICHOHNEUEBER, PSHSPEICHERN and PSHAENDERN are spelled like methods
    // registered for DTAARTNEU, so a rename has to cover both places.
    build(*this, 18909, "PopUp",
          {{18910, "SPEICHUEBERNAHME", "&Speichern / Neuer Datensatz mit Wertübernahme"_cp},
           {18911, "SPEICHOHNEUEBER", "S&peichern / Neuer Datensatz ohne Wertübernahme"_cp},
           {18912, "PSHSPEICHERN", "Speichern / &Eingabeende"},
           {0, "", ""},
           {18914, "PSHAENDERN", "&Abbrechen"},
           {0, "", ""},
           {18916, "ORTREFSPEICHERN", "&Ortsreferenz speichern"}});
}

MENORTREF_FM::MENORTREF_FM() {
    build(*this, 19052, "PopUp", {{19053, "ORTREF", "&Ortsreferenzliste"}, {19054, "GEMEINREF", "&Gemeindeliste"}});
}

MENADRREF_FM::MENADRREF_FM() {
    build(*this, 30819, "popup", {{30820, "POPUP_NEUE_ADRESSE_ANLEGEN", "&Neue Adresse anlegen"}});
}

MENLITREF_FM::MENLITREF_FM() {
    build(*this, 2416, "popup",
          {{2417, "POPUP_NEUE_LITERATURQUELLE_ANLEGEN", "&Neue Literaturquelle anlegen"},
           {2418, "POPUP_AKTIVE_LITERATURLISTE", "&Aktive Literaturliste"},
           {2419, "POPUP_HAUPTLITERATURLISTE", "&Hauptliteraturliste"}});
}

void register_entry_menu_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        define_class("MENKONTEXT_FM", "MENU");
        // The factories ignore their arguments: a menu's content is fixed by its constructor.
        define_class("MENKONTEXT", "MENKONTEXT_FM").factory([](const Array&) -> ObjectPtr { return std::make_shared<MENKONTEXT>(); });
        define_class("MENORTREF_FM", "MENU");
        define_class("MENORTREF", "MENORTREF_FM").factory([](const Array&) -> ObjectPtr { return std::make_shared<MENORTREF>(); });
        define_class("MENADRREF_FM", "MENU");
        define_class("MENADRREF", "MENADRREF_FM").factory([](const Array&) -> ObjectPtr { return std::make_shared<MENADRREF>(); });
        define_class("MENLITREF_FM", "MENU");
        define_class("MENLITREF", "MENLITREF_FM").factory([](const Array&) -> ObjectPtr { return std::make_shared<MENLITREF>(); });
    });
}

} // namespace kv
