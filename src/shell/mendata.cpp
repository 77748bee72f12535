/*
 * Keeps the shell's menu and toolbar as two tables and turns them into objects when the menu is
 * constructed. The designer class's constructor builds the menu tree from the first table, binds
 * the accelerators, fills the toolbar from the second table and, given an owner, attaches itself
 * last. Menu entries, keys and buttons are tied together only by the numbers in menu_id, so a
 * button or key stands for the menu entry with the same number. A new command therefore needs a
 * number there and a row here, plus a button row or an accelerator if it is to have one.
 */
#include "shell/mendata.h"

#include "platform/gui/menutemplate.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "shell/toolbarimages.h"

namespace kv {

namespace {

// The menu template, in menu order.
std::vector<MenuTemplateEntry> menu_template() {
    using namespace menu_id;
    // Each row holds the kind, the number, the event name, the text, the description and the help
    // context. 'P' opens a popup, 'I' is a command, '-' a separator, and 'E' closes the innermost
    // open popup, so every 'P' needs its 'E': the map-set popup lies inside the settings popup,
    // which lies inside the file popup, and each is closed in turn. An ampersand marks the access
    // key. What follows a tab only displays a shortcut; the key itself is bound in the
    // constructor. Texts with umlauts or ß go through _cp.
    return {
        {'P', DATEI, "_DATEI", "&Datei", "", ""},
        {'I', NEUDATEI, "NEUDATEI", "&Neu", "Anlegen einer neuen Datei", "File_new"},
        {'I', DTAARTNEU, "DTAARTNEU", "&Öffnen...."_cp, "Öffnen einer Datei"_cp, "File_Open"},
        {'-', 0, "", "", "", ""},
        {'I', ARTGRUWAHL, "ARTGRUWAHL", "&Artgruppenauswahl", "Artengruppe auswählen"_cp, ""},
        {'-', 0, "", "", "", ""},
        {'I', IMPORT, "IMPORT", "&Import", "Melvos-Datei in das Korvan Format importieren", ""},
        {'I', EXPORTDAT, "EXPORTDAT", "E&xport", "Korvan-Datei in das Melvos Format exportieren", ""},
        {'-', 0, "", "", "", ""},
        {'P', REPORTDRUCK, "REPORTDRUCK", "Re&port Drucken", "Drucken von Melvos Berichten", "File_Print"},
        {'I', REPORTSTANDARD, "REPORTSTANDARD", "&Standardreports", "Ausdruck von Standardreports", ""},
        {'I', REPORTFREI, "REPORTFREI", "Frei definierte &Reports", "Ausdrucken von frei definierten Reports", ""},
        {'E', 0, "", "", "", ""},
        {'P', REPORT_BEARBEITEN, "DATEI_REPORT_BEARBEITEN", "Report &Bearbeiten", "", ""},
        {'I', NEWREPORT, "NEWREPORT", "Report &Neu", "Neuen Report erstellen", ""},
        {'I', OPENREPORT, "OPENREPORT", "Report &Öffnen"_cp, "Öffnen/Bearbeiten von Reports"_cp, ""},
        {'I', REPORTASSI, "REPORTASSI", "Report &Assistent", "Report Assistent öffnen"_cp, ""},
        {'E', 0, "", "", "", ""},
        {'-', 0, "", "", "", ""},
        {'I', FUNDPKTAUSW, "FUNDPKTAUSW", "&Fundpunktauswertung", "Fundpunktauswertung über die Topogr.-Karten"_cp, ""},
        {'-', 0, "", "", "", ""},
        {'I', REORGANISIEREN, "REORGANISIEREN", "&Reorganisieren", "Indexe der Korvan-Dateien werden neu erstellt", ""},
        {'I', QUADRANTBER, "QUADRANTBER", "&Quadrantberechnung", "Neuberechnung des Quadranten aus den Koordinaten", ""},
        {'I', RLUPDATE, "RLUPDATE", "Abgleich mit Roter &Liste",
         "Abgleich einer Bestandsdatei mit der aktuellen Roten Liste ", ""},
        {'I', DATENABGLEICH, "DATENABGLEICH", "Löschen doppelter Da&tensätze"_cp,
         "Doppelte Datensätze werden aus der Bestandsdatei gelöscht"_cp, ""},
        {'I', MERIDIAN, "MERIDIAN", "K&oordinatenkonvertierung",
         "Umrechnung der Koordinaten auf einen anderen Meridianstreifen", ""},
        {'P', DATEIMANAGER, "DATEI_DATEIMANAGER", "&Dateimanager", "", ""},
        {'I', DATEIEXPORT, "DATEIEXPORT", "Korvan-Datei &sichern (exportieren)",
         "Korvan-Dateien in ein anderes Verzeichnis oder Laufwerk sichern", ""},
        {'I', DATEIIMPORT, "DATEIIMPORT", "Korvan-Datei &rücksichern (importieren)"_cp,
         "Korvan-Dateien in das Datenverzeichnis kopieren", ""},
        {'I', DATEIDELETE, "DATEIDELETE", "Korvan-Datei &löschen"_cp,
         "Korvan-Dateien aus dem Datenverzeichnis löschen"_cp, ""},
        {'E', 0, "", "", "", ""},
        {'-', 0, "", "", "", ""},
        {'P', EINSTELLUNGEN, "DATEI_EINSTELLUNGEN", "Ein&stellungen", "", ""},
        {'I', DLGEINSTELL, "DLGEINSTELL", "&Voreinstellung", "Voreinstellungen für den Programmstart"_cp, ""},
        {'P', KARTENWAHL, "DATEI_EINSTELLUNGEN_KARTENWAHL", "&Kartenwahl", "", ""},
        {'I', KARTENSATZ1, "KARTENSATZ1", "&1. Kartensatz", "", ""},
        {'I', KARTENSATZ1 + 1, "KARTENSATZ2", "&2. Kartensatz", "", ""},
        {'I', KARTENSATZ1 + 2, "KARTENSATZ3", "&3. Kartensatz", "", ""},
        {'I', KARTENSATZ1 + 3, "KARTENSATZ4", "&4. Kartensatz", "", ""},
        {'I', KARTENSATZ1 + 4, "KARTENSATZ5", "&5. Kartensatz", "", ""},
        {'E', 0, "", "", "", ""},
        {'I', FELDAUSWAHL, "FELDAUSWAHL", "&Feldauswahl",
         "Auswahl der Felder für die Übernahme in den neuen Datensatz"_cp, ""},
        {'E', 0, "", "", "", ""},
        {'-', 0, "", "", "", ""},
        {'I', QUERYBEENDEN, "QUERYBEENDEN", "&Ende\tALT+F4", "Programm beenden", "File_Exit"},
        {'E', 0, "", "", "", ""},

        {'P', EDIT, "EDIT", "&Bearbeiten", "Edit information", "Edit"},
        {'I', PSHNEU, "PSHNEU", "&Neu", "Leeren Datensatz anfügen"_cp, "Append"},
        {'I', PSHAENDERN, "PSHAENDERN", "&Ändern"_cp, "Datensatz ändern"_cp, ""},
        {'I', PSHSPEICHERN, "PSHSPEICHERN", "&Speichern", "Datensatz speichern", ""},
        {'I', PSHLOESCHEN, "PSHLOESCHEN", "&Löschen"_cp, "Datensatz löschen"_cp, "Delete"},
        {'-', 0, "", "", "", ""},
        {'I', SKIPPREVIOUS, "SKIPPREVIOUS", "&Vorhergehender", "Vorhergehender Datensatz", "SkipPrevious"},
        {'I', SKIPNEXT, "SKIPNEXT", "&Nächster"_cp, "Nächster Datensatz"_cp, "SkipNext"},
        {'I', GOTOP, "GOTOP", "&Erster Datensatz\tSTRG+Home", "Erster Datensatz", "GoTop"},
        {'I', GOBOTTOM, "GOBOTTOM", "&Letzter Datensatz\tSTRG+End", "Letzter Datensatz", "GoBottom"},
        {'-', 0, "", "", "", ""},
        {'I', DIALOGESUCHEN, "DIALOGESUCHEN", "&Suchen\tALT+F3", "Suchen", ""},
        {'-', 0, "", "", "", ""},
        {'I', DLGKOMPLEX, "DLGKOMPLEX", "&Komplexe Suche", "Komplexe Suche aktivieren", ""},
        {'-', 0, "", "", "", ""},
        {'I', DATENSATZDRUCK, "DATENSATZDRUCK", "&Datensatz drucken", "Druckt den aktuellen Datensatz", ""},
        {'-', 0, "", "", "", ""},
        {'I', PSHENDE, "PSHENDE", "Datei sc&hließen"_cp, "Datei schließen"_cp, ""},
        {'E', 0, "", "", "", ""},

        {'P', VIEW, "VIEW", "&Ansicht", "", ""},
        {'I', VIEWFORM, "VIEWFORM", "&Maske", "Datensatz in Maskenansicht", ""},
        {'I', VIEWTABLE, "VIEWTABLE", "&Tabelle", "Datensätze in Tabellenansicht"_cp, ""},
        {'E', 0, "", "", "", ""},
        {'P', ADRESSE, "_ADRESSE", "&Adresse", "", ""},
        {'I', DTAADRESSE, "DTAADRESSE", "&Maske", "", ""},
        {'E', 0, "", "", "", ""},
        {'P', LITERATUR, "_LITERATUR", "&Literatur", "", ""},
        {'I', DTALITERATUR, "DTALITERATUR", "&Maske", "", ""},
        {'E', 0, "", "", "", ""},
        {'P', HILFE, "_HILFE", "&Hilfe", "", ""},
        {'I', HILFEINDEX, "HILFEINDEX", "&Index", "", ""},
        {'I', HILFEINHALT, "HILFEINHALT", "In&halt", "", ""},
        {'I', INFOUEBER, "INFOUEBER", "I&nfo", "", ""},
        {'E', 0, "", "", "", ""},
    };
}

// One toolbar position. The picture number and the command number are independent of each other;
// in a gap row the id and the tooltip are not used.
struct Button {
    int image;          // 0: a separator gap
    // For a real button, a number that menu_template lists as well, since the button stands for
    // that command.
    unsigned id;
    std::string tooltip;
};

std::vector<Button> toolbar_template() {
    using namespace menu_id;
    // The rows run in the order in which the buttons are appended, and two gap rows in succession
    // append two separators. The map-set rows pair the pictures 123 to 127 with KARTENSATZ1 to
    // KARTENSATZ1 + 4; those five numbers must stay consecutive, because the constructor
    // recognises them by range.
    return {
        {3, PSHENDE, "Datei schließen"_cp}, {0, 0, ""},
        {119, GOTOP, "Erster Datensatz"}, {117, SKIPPREVIOUS, "Vorhergehender Datensatz"},
        {118, SKIPNEXT, "Nächster Datensatz"_cp}, {120, GOBOTTOM, "Letzter Datensatz"}, {0, 0, ""},
        {122, VIEWFORM, "Maske"}, {121, VIEWTABLE, "Tabelle"}, {0, 0, ""}, {0, 0, ""},
        {116, DIALOGESUCHEN, "Suchen"}, {0, 0, ""},
        {5, DATENSATZDRUCK, "Datensatz drucken"}, {0, 0, ""},
        {36, DLGKOMPLEX, "Komplexe Suche "}, {0, 0, ""}, {0, 0, ""},
        {123, KARTENSATZ1, "1. Kartensatz"}, {124, KARTENSATZ1 + 1, "2. Kartensatz"},
        {125, KARTENSATZ1 + 2, "3. Kartensatz"}, {126, KARTENSATZ1 + 3, "4. Kartensatz"},
        {127, KARTENSATZ1 + 4, "5. Kartensatz"}, {0, 0, ""},
        {46, FUNDPKTAUSW, "Fundpunktauswertung"},
    };
}

} // namespace

MENDATA_FM::MENDATA_FM(WINDOW* owner) : MENU(false) {
    KV_ROUTINE("MENDATA_FM:INIT");
    build_menu(*this, menu_template());
    // These four bind the keys that the menu texts show after the tab (STRG is the Control key).
    // Changing a key means changing it both here and in the text in menu_template.
    add_accelerator(Qt::Key_F4, Qt::AltModifier, menu_id::QUERYBEENDEN);
    add_accelerator(Qt::Key_Home, Qt::ControlModifier, menu_id::GOTOP);
    add_accelerator(Qt::Key_End, Qt::ControlModifier, menu_id::GOBOTTOM);
    add_accelerator(Qt::Key_F3, Qt::AltModifier, menu_id::DIALOGESUCHEN);

    // The pictures are installed before any button refers to one by number.
    // register_program_classes makes the same call, so it has to bear being repeated.
    install_toolbar_pictures();
    // The derived toolbar class is needed for its on_select handler; until the shell sets one,
    // selections in a control on the toolbar are ignored.
    auto tb = std::make_shared<ShellToolBar>();
    TOOLBAR(tb);
    for (const Button& b : toolbar_template()) {
        // The five map-set buttons are one choice; every other button is a plain command.
        const bool map_set = b.id >= menu_id::KARTENSATZ1 && b.id <= menu_id::KARTENSATZ1 + 4;
        // Gap rows are caught first, by their picture number 0. KARTENSATZ1 is 14958, so the range
        // covers 14958 to 14962, and 14963, the field choice, falls just outside it.
        if (b.image == 0) tb->append_separator();
        else tb->append_button(b.id, b.image, b.tooltip, map_set ? 1 : 0);
    }
    // Attaching comes last so that the owner receives a menu already complete with accelerators
    // and toolbar. Without an owner the menu is built all the same and stays unattached.
    if (owner) attach(owner);
}

// The base constructor has built the whole menu, and attached it to a given owner, before this
// body runs. While it does so, class_name() still answers "MENDATA_FM", because virtual calls
// during base construction do not reach the derived class.
MENDATA::MENDATA(WINDOW* owner) : MENDATA_FM(owner) {
    KV_ROUTINE("MENDATA:INIT");
    // The toolbar sits at the top and cannot be dragged (the shell places it there).
}

} // namespace kv
