/*
 * Runs the three report commands of the shell and registers them, with the report classes, for
 * calls by name. The standard and the free report share one path: copy the group's species list,
 * choose a report, choose a data file, ask for the heading, then preview. The record print skips
 * these dialogs and takes its file and record number from the open entry form. Data directory and
 * group are fetched anew for each command, so nothing is kept between calls. Leaving a report or
 * file choice empty ends the command quietly.
 */
#include "reports/reportcommands.h"

#include <filesystem>
#include <system_error>

#include "core/app.h"
#include "core/commanderrors.h"
#include "files/filesetkeep.h"
#include "core/globals.h"
#include "platform/gui/commands.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "reports/dlgkopfrepo.h"
#include "reports/dlgstandrepo.h"
#include "reports/myrpreport.h"
#include "reports/reportaliases.h"
#include "reports/reportsources.h"

namespace kv {

namespace fs = std::filesystem;

namespace {

// Reads a missing trailing argument as an empty value, so the factories below accept short
// argument lists.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }

// The report class takes its alias map as an array of two-element arrays, alias first and path
// second; the order of the pairs is kept.
Usual alias_array(const AliasPairs& pairs) {
    Array out;
    for (const auto& [alias, path] : pairs) out.emplace_back(Array{Usual(alias), Usual(path)});
    return Usual(std::move(out));
}

// The shell is known here only as an Object, so the group is read by name. A shell without
// CARTGRU, or with a value that is not a string, gives an empty group.
std::string group_of(Object& shell) {
    if (!has_access(shell, "CARTGRU")) return {};
    const Usual g = ivar_get(shell, "CARTGRU");
    return g.is_string() ? g.str() : std::string();
}

// The species list of the active group becomes the reports' ART_REF; a list
// missing or in use stays as it is. A copy that failed (a full disk) ends the
// command with a box: ART_REF.DBF is then as it was.
bool species_list_for_reports(const ObjectPtr& shell, const std::string& d, const std::string& group) {
    // The cast gives null when the shell is not a WINDOW; the same cast is used for the message
    // box further down.
    CommandErrors errors(dynamic_cast<WINDOW*>(shell.get()), "Report");
    ErrorPtr why;
    const SpeciesCopy copied = copy_species_list(native_path(d), group, &why);
    // The reason is noted before the result is tested, because it can be set even when the copy
    // did not fail.
    errors.note(why);
    // A list in its place whose folder could not be written serves, and the box says it.
    if (copied == SpeciesCopy::Failed) return false;
    if (why) errors.closing("Die Artenliste der Gruppe wird benutzt.");
    return true;
}

// The data file a report is printed for; "" when the dialog was cancelled.
std::string choose_data_file(const ObjectPtr& shell, const std::string& d, const std::string& group) {
    OPENDIALOG dlg(shell, group + "?????AV.DBF");
    dlg.INITIALDIRECTORY(d + "/Daten");
    dlg.SETFILTER({{group + "?????AV.DBF", "AV-Dateien"},
                   {group + "?????AD.DBF", "Adress-Dateien"},
                   {group + "?????LI.DBF", "Literatur-Dateien"},
                   {"*.DBF", "alle DBF-Dateien"}},
                  1);
    dlg.SHOW();
    return dlg.FILENAME();
}

// The tables are always taken from DATEN: a file elsewhere would print its
// namesake there under the chosen file's caption. The master address and
// literature tables of the data directory are bound as themselves.
bool data_file_usable(const ObjectPtr& shell, const std::string& d, const std::string& chosen) {
    const std::string n = path_stem(chosen);
    // The file dialog starts in "Daten" and the test names "DATEN"; both match because
    // file_in_folder ignores letter case.
    if (file_in_folder(d + "/DATEN", chosen)) return true;
    if ((n == "DB_ADRES" || n == "DB_LITER") && file_in_folder(d, chosen)) return true;
    message_box(dynamic_cast<WINDOW*>(shell.get()), "Report",
                "Reports können nur für Dateien im Verzeichnis DATEN gedruckt werden."_cp, MB_OK | MB_ICONINFORMATION);
    return false;
}

// Steps 3 to 9 of the standard reports: data file, report, variables, heading, preview.
void print_for_data_file(const ObjectPtr& shell, const std::string& d, const std::string& group,
                         const std::string& report_path) {
    // The file is chosen and checked before the report object exists, so both early returns leave
    // nothing to close.
    const std::string chosen = choose_data_file(shell, d, group);
    if (chosen.empty()) return;
    if (!data_file_usable(shell, d, chosen)) return;
    const std::string n = path_stem(chosen);
    // The alias map goes in with the constructor, so the tables are settled before any variable is
    // set or the report is tested for validity.
    auto report = std::make_shared<MYRPREPORT>(shell, report_path, Usual(), alias_array(standard_alias_map(d, chosen)));
    report->SETVARIABLEVALUE("Dateiname", Usual(n));
    {
        // The heading is read after SHOW and before DESTROY. Abbrechen does not stop the report
        // here: the variable is then set to an empty value and the preview goes on.
        auto heading = std::make_shared<DLGKOPFREPO>(shell);
        heading->SHOW();
        report->SETVARIABLEVALUE("Ueberschrift", heading->CUEBER());
        heading->DESTROY();
    }
    // An invalid report skips the preview without a message from this function, but CLOSE below
    // still runs, so both paths release the report the same way.
    if (report->ISVALID())
        report->PRINTPREVIEW("KORVAN REPORT", "PRINT.PRN", "Korvan 2.0 Report: " + chosen,
                             "Bitte warten...Report wird gedruckt", true);
    report->CLOSE();
}

} // namespace

// The species list comes first because the alias map binds ART_REF to the copied file. A failed
// copy ends the command before any dialog opens.
void report_standard(const ObjectPtr& shell) {
    KV_ROUTINE("SHLWINDOW:REPORTSTANDARD");
    const std::string d = report_data_dir();
    const std::string group = group_of(*shell);
    if (!species_list_for_reports(shell, d, group)) return;
    Usual chosen_report;
    {
        // The choice is copied out before the chooser is destroyed. The inner block also drops the
        // last local reference before the next dialog appears.
        auto chooser = std::make_shared<DLGSTANDREPO>(shell);
        chooser->SHOW();
        chosen_report = chooser->CREPORT();
        chooser->DESTROY();
    }
    // Covers both Abbrechen and OK with no button pressed, since either leaves CREPORT without a
    // value.
    if (!chosen_report.is_string() || chosen_report.str().empty()) return;
    // The chooser delivers a bare file name such as STDREP01.RP1, so the REPORT folder is put in
    // front here.
    print_for_data_file(shell, d, group, d + "/REPORT/" + chosen_report.str());
}

// Differs from report_standard only in where the report comes from: a file dialog for *.RPT that
// starts in the REPORT folder.
void report_frei(const ObjectPtr& shell) {
    KV_ROUTINE("SHLWINDOW:REPORTFREI");
    const std::string d = report_data_dir();
    const std::string group = group_of(*shell);
    if (!species_list_for_reports(shell, d, group)) return;
    OPENDIALOG dlg(shell, "*.RPT");
    dlg.INITIALDIRECTORY(d + "/REPORT");
    dlg.SHOW();
    if (dlg.FILENAME().empty()) return;
    // The dialog's file name is passed on unchanged, with no folder added, so a report need not
    // lie in REPORT. Only the data file is tied to a folder.
    print_for_data_file(shell, d, group, dlg.FILENAME());
}

// Copies no species list and asks for no heading, so ART_REF is used as it stands in the data
// directory. The file must be a bare name such as V12345AV.DBF, because record_alias_map puts the
// DATEN folder in front and cuts the prefix from its start.
void print_record(const ObjectPtr& shell, const std::string& group, const std::string& file, long recno) {
    const std::string d = report_data_dir();
    auto report = std::make_shared<MYRPREPORT>(shell, record_report_file(d, group), Usual(),
                                               alias_array(record_alias_map(d, group, file)));
    // Start record and filter get the same number: for record 12 the filter is " Recno() = 12",
    // which holds for that one record only.
    report->STARTREC(recno);
    report->FILTEREXPRESSION(record_filter(recno));
    if (report->ISVALID())
        report->PRINTPREVIEW("ReportPro Test Utility", "PRINT.PRN", "Korvan 2.0 Report: " + path_stem(file),
                             "Bitte Warten...Report wird gedruckt!", true);
    report->CLOSE();
}

// Every link from the shell to the form to its server is tested before it is read. If one is
// missing or has the wrong type, as when no entry form is open, the command does nothing and shows
// no message.
void datensatz_druck(const ObjectPtr& shell) {
    KV_ROUTINE("SHLWINDOW:DATENSATZDRUCK");
    // The open entry form's find file and the record its server stands on, by name.
    if (!has_access(*shell, "OARTNEU")) return;
    const ObjectPtr form = ivar_get(*shell, "OARTNEU").object();
    if (!form || !has_access(*form, "FILE") || !has_access(*form, "SERVER")) return;
    const Usual file = ivar_get(*form, "FILE");
    const ObjectPtr server = ivar_get(*form, "SERVER").object();
    if (!file.is_string() || !server || !has_access(*server, "RECNO")) return;
    const Usual recno = ivar_get(*server, "RECNO");
    if (!recno.is_number()) return;
    // The number arrives as a general numeric value and is cut to a whole record number.
    print_record(shell, group_of(*shell), file.str(), static_cast<long>(recno.num()));
}

// Makes the classes and commands reachable by name. Each _FM class is defined before the class
// that names it as parent, and gets no factory here; the factories belong to the derived dialogs.
void register_reports_classes() {
    define_class("MYRPREPORT", "RPREPORT")
        .factory([](const Array& a) {
            // A path that is not a string becomes an empty one instead of being converted. The
            // third and fourth arguments go through as they are, so the caller supplies the alias
            // map in the form alias_array builds.
            return std::make_shared<MYRPREPORT>(arg(a, 0).object(), arg(a, 1).is_string() ? arg(a, 1).str() : std::string(),
                                                arg(a, 2), arg(a, 3));
        })
        .access<MYRPREPORT>("TABALIAS", [](MYRPREPORT& r, const Array&) { return Usual(r.TABALIAS()); });
    define_class("DLGSTANDREPO_FM", "DIALOGWINDOW");
    define_class("DLGSTANDREPO", "DLGSTANDREPO_FM")
        .factory([](const Array& a) { return std::make_shared<DLGSTANDREPO>(arg(a, 0).object()); })
        .access<DLGSTANDREPO>("CREPORT", [](DLGSTANDREPO& d, const Array&) { return d.CREPORT(); })
        .method<DLGSTANDREPO>("PSHOK", [](DLGSTANDREPO& d, const Array&) { d.PSHOK(); })
        .method<DLGSTANDREPO>("PSHABBRECHEN", [](DLGSTANDREPO& d, const Array&) { d.PSHABBRECHEN(); });
    define_class("DLGKOPFREPO_FM", "DIALOGWINDOW");
    define_class("DLGKOPFREPO", "DLGKOPFREPO_FM")
        .factory([](const Array& a) { return std::make_shared<DLGKOPFREPO>(arg(a, 0).object()); })
        .access<DLGKOPFREPO>("CUEBER", [](DLGKOPFREPO& d, const Array&) { return d.CUEBER(); })
        .method<DLGKOPFREPO>("PSHOK", [](DLGKOPFREPO& d, const Array&) { d.PSHOK(); })
        .method<DLGKOPFREPO>("PSHABBRECHEN", [](DLGKOPFREPO& d, const Array&) { d.PSHABBRECHEN(); });
    // Only the names: the shell library lies above this one.
    define_class("SHLWINDOW")
        .method("REPORTSTANDARD", [](Object& s, const Array&) { report_standard(s.shared_from_this()); return Usual(s.shared_from_this()); })
        .method("REPORTFREI", [](Object& s, const Array&) { report_frei(s.shared_from_this()); return Usual(s.shared_from_this()); })
        .method("DATENSATZDRUCK", [](Object& s, const Array&) { datensatz_druck(s.shared_from_this()); return Usual(s.shared_from_this()); });
    // These names must match the methods defined on SHLWINDOW just above. Each of those hands back
    // the shell itself, whether or not a report was printed.
    register_commands("SHLWINDOW", {"REPORTSTANDARD", "REPORTFREI", "DATENSATZDRUCK"});
    register_designer_commands();
}

} // namespace kv
