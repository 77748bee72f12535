#pragma once
// The shell's main menu: popups, commands with their event names, texts,
// status-bar descriptions and help contexts, the accelerators and the
// toolbar whose buttons stand for menu commands.
#include <functional>
#include <memory>

#include "platform/gui/menu.h"

namespace kv {

// The menu's toolbar: a selection in a control placed on it (the index box)
// goes to the handler the shell gives it.
class ShellToolBar : public TOOLBAR {
public:
    std::function<void(CONTROLEVENT&)> on_select;
    void LISTBOXSELECT(CONTROLEVENT& e) override {
        if (on_select) on_select(e);
    }
};

// Designer class: builds the menu, its toolbar and its accelerators.
class MENDATA_FM : public MENU {
public:
    explicit MENDATA_FM(WINDOW* owner = nullptr);
    const char* class_name() const override { return "MENDATA_FM"; }
};

// The toolbar at the top, fixed, and no popup listing the child windows.
class MENDATA : public MENDATA_FM {
public:
    explicit MENDATA(WINDOW* owner = nullptr);
    const char* class_name() const override { return "MENDATA"; }
};

// Command and popup numbers of the main menu.
namespace menu_id {
inline constexpr unsigned DATEI = 14926, NEUDATEI = 14927, DTAARTNEU = 14928, ARTGRUWAHL = 14930, IMPORT = 14932,
                          EXPORTDAT = 14933, REPORTDRUCK = 14935, REPORTSTANDARD = 14936, REPORTFREI = 14937,
                          REPORT_BEARBEITEN = 14938, NEWREPORT = 14939, OPENREPORT = 14940, REPORTASSI = 14941,
                          FUNDPKTAUSW = 14943, REORGANISIEREN = 14945, QUADRANTBER = 14946, RLUPDATE = 14947,
                          DATENABGLEICH = 14948, MERIDIAN = 14949, DATEIMANAGER = 14950, DATEIEXPORT = 14951,
                          DATEIIMPORT = 14952, DATEIDELETE = 14953, EINSTELLUNGEN = 14955, DLGEINSTELL = 14956,
                          KARTENWAHL = 14957, KARTENSATZ1 = 14958, FELDAUSWAHL = 14963, QUERYBEENDEN = 14965,
                          EDIT = 14966, PSHNEU = 14967, PSHAENDERN = 14968, PSHSPEICHERN = 14969,
                          PSHLOESCHEN = 14970, SKIPPREVIOUS = 14972, SKIPNEXT = 14973, GOTOP = 14974,
                          GOBOTTOM = 14975, DIALOGESUCHEN = 14977, DLGKOMPLEX = 14979, DATENSATZDRUCK = 14981,
                          PSHENDE = 14983, VIEW = 14984, VIEWFORM = 14985, VIEWTABLE = 14986, ADRESSE = 14987,
                          DTAADRESSE = 14988, LITERATUR = 14989, DTALITERATUR = 14990, HILFE = 14991,
                          HILFEINDEX = 14992, HILFEINHALT = 14993, INFOUEBER = 14994;
}

} // namespace kv
