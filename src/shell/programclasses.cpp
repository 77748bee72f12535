#include "shell/programclasses.h"

#include <mutex>

#include "controls/boundcontrols.h"
#include "controls/controlclasses.h"
#include "data/fileset.h"
#include "data/indexkeys.h"
#include "data/tables/dbkarten.h"
#include "data/tables/tablesupport.h"
#include "files/filesclasses.h"
#include "forms/appdatawindow.h"
#include "shell/framedtext.h"
#include "forms/dtawindow.h"
#include "grid/basetbrowse.h"
#include "reports/reportcommands.h"
#include "framework/apphelpdisplay.h"
#include "framework/dd_framemenu.h"
#include "framework/dictionary.h"
#include "framework/dd_winmenu.h"
#include "search/dlgsubsetselection.h"
#include "framework/framewindow.h"
#include "maps/mapclasses.h"
#include "framework/stdmemo.h"
#include "shell/shlwindow.h"
#include "shell/toolbarimages.h"
#include "records/dtaartneu.h"
#include "refs/dtaadresse.h"
#include "refs/dtaliteratur.h"
#include "search/dlgkomplex.h"
#include "search/dlgsuche.h"
#include "refs/dlgrefcodes.h"
#include "records/dtaartbrowse.h"
#include "search/dlgsergebnis.h"
#include "search/dlgdskopie.h"
#include "search/dlgabgleich.h"

namespace kv {

void register_program_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        // The program's resources (toolbar strip, icons) before any window asks for them.
        install_toolbar_pictures();
        // Index keys call UMLAUT and DATUMINDEX: known before any table opens.
        register_index_key_functions();
        // The fourteen reference tables of the shell's server registry.
        register_reference_table_classes();
        // The map-sheet table of the map-set switch (and of the entry form's registry).
        register_map_sheet_class();
        // The tables of a file set: find records, species list, nest cards, search target.
        register_fileset_classes();
        // The form bases the table view, the pickers and the dialogs derive from.
        register_form_classes();
        // The record-form bases and the surface dispatch every data window gets.
        register_record_form_classes();
        // The program's edits and the tab control, made on forms by class name.
        register_control_classes();
        // The framework's field-bound controls, created by name by the forms that use them.
        register_bound_control_classes();
        // The main shell, its menu and dialogs, created by the start-up by name.
        register_shell_classes();
        // The browse grid and its columns, made by the forms and reached by name.
        register_grid_classes();
        // Members that later libraries attach to the shell by name come after the shell's own.
        register_files_classes();
        // The report commands and their dialogs.
        register_reports_classes();
        // The framed text, the icon dialog window and the icon data browser, for forms that want them.
        register_framed_text_classes();
        // The help display over a table of topics, asked for by name by the tab control and the grid.
        register_framework_help_classes();
        // The frame menu built from a text definition, created by class name.
        register_framemenu_class();
        // The help display opens its topic table by alias through the data dictionary.
        register_dictionary_hooks();
        // The menus of the frame window's children.
        register_winmenu_class();
        // The two-list chooser, created by name by the shell.
        register_subset_selection_classes();
        // The framework's frame window, created by class name.
        register_framewindow_class();
        // The entry form of an open file set, created by the shell's open command.
        register_entry_form_classes();
        // The map dialogs, made by the entry form, the table view and the complex search by name.
        register_map_classes();
        // The memo editor, the picture window and the retrying table open behind the framework's hooks.
        register_memo_classes();
        // The address window and its menu, opened by the shell's command and ADRANLEGEN.
        register_address_window_classes();
        // The literature window, its list extension and file pickers.
        register_literature_window_classes();
        // The simple search, created by the shell's search command by name.
        register_simple_search_classes();
        // The complex search, opened by the shell's menu command by its class name.
        register_complex_search_classes();
        // The reference pickers, opened by the field checks and, by name, by the search and map windows.
        register_reference_picker_classes();
        // The table view, made by the shell's open command after the entry form.
        register_table_view_classes();
        // The result browse and the copy-and-delete dialog, created by name by the complex search and the map evaluation.
        register_result_browse_classes();
        register_copy_dialog_classes();
        register_duplicate_dialog_classes();
    });
}

std::vector<std::string> program_class_names() {
    // The start-up's shell, the map-set switch's sheet table, the shell's reference tables.
    std::vector<std::string> names = {"SHLWINDOW", "DBKARTEN"};
    for (const std::string& n : shell_reference_classes()) names.push_back(n);
    return names;
}

} // namespace kv
