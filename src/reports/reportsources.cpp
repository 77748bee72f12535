/*
 * Supplies the report designer with its table list and runs the three shell commands that open a
 * designer on it. Each command first rebuilds the one shared list through INITRDDDBS from the
 * shell's group, then hands that list to a designer or to the wizard. The rebuild has to come
 * first, since the list otherwise still holds the group of the previous command. The list joins
 * the tables found on disk with a fixed set of reference tables whose file names come partly from
 * REFLIST.
 */
#include "reports/reportsources.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "core/globals.h"
#include "data/dbmelvos.h"
#include "platform/gui/commands.h"
#include "platform/gui/messagebox.h"
#include "platform/report/rpdesigner.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "core/programdirs.h"
#include "platform/runtime/settings.h"

namespace kv {

std::string report_data_dir() {
    const Usual v = GETGLOBAL("DATENPATH");
    std::string d = v.is_string() && !v.str().empty() ? v.str() : runtime().default_dir;
    if (d.empty()) return {};
    // Normalising works on the text of the path: "/a/x/../" becomes "/a/", and the loop below cuts
    // it to "/a". A path that is only "/" keeps its slash.
    std::string s = utf8_to_cp1252(data_dir_native(d).lexically_normal().generic_string());
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    return s;
}

namespace fs = std::filesystem;

namespace {

// One list, made on first use. report_data_sources returns a reference to this same object, so a
// later rebuild changes what a holder of that reference sees.
Array& sources() {
    static Array list;
    return list;
}

// The letter, then up to seven more characters, then ".DBF", in any letter case.
bool group_table(const std::string& name, const std::string& group) {
    // The extension takes four characters, so 5 to 12 in all leaves a base name of one to eight.
    if (group.empty() || name.size() < 5 || name.size() > 12) return false;
    const std::string upper = UPPER(name);
    if (upper.compare(upper.size() - 4, 4, ".DBF") != 0) return false;
    // The first point must be the one before the extension: in "A.B.DBF" it stands at 1 instead of
    // 3, so the name is refused.
    if (upper.find('.') != upper.size() - 4) return false;
    // Only the first character of group counts, in either letter case.
    return upper[0] == UPPER(group)[0];
}

} // namespace

std::vector<ReportSource> report_sources(const std::string& d, const std::string& group,
                                         const std::vector<std::string>& reflist) {
    std::vector<ReportSource> out;
    std::vector<std::string> names;
    std::error_code ec;
    const fs::path daten = resolve_native(native_path(d) / "Daten");
    // Errors go to ec instead of being thrown: a missing folder gives no group rows, and a walk
    // that breaks off keeps the names found so far.
    for (fs::directory_iterator it(daten, ec), end; !ec && it != end; it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const std::string name = utf8_to_cp1252(it->path().filename().string());
        if (group_table(name, group)) names.push_back(name);
    }
    // A directory walk has no fixed order; sorting gives the designer the same list each time.
    std::sort(names.begin(), names.end());
    // The path keeps the file's own spelling, the alias is the whole name in upper case: "Av.dbf"
    // is offered as "AV.DBF".
    for (const std::string& n : names) out.push_back({d + "/Daten/" + n, UPPER(n)});
    // A slot beyond the end of reflist gives an empty name, so the fixed rows keep their number
    // and order.
    auto ref = [&](std::size_t i) { return i < reflist.size() ? path_file(reflist[i]) : std::string(); };
    // The number in ref() is the 0-based slot in REFLIST, whose order differs from that of these
    // rows. A change to the order of REFLIST must be followed here.
    const std::pair<const char*, std::string> fixed[] = {
        {"ART_REF", "ART_REF.DBF"}, {"BIOTOPE", ref(2)},  {"DB_ANZSP", ref(1)},      {"DB_NACHW", ref(5)},
        {"DB_QUELL", ref(4)},       {"DB_SCHUG", ref(6)}, {"DB_VERH", ref(0)},       {"DB_GEMEI", "DB_GEMEI.DBF"},
        {"DB_ORTRE", ref(3)},       {"DB_KREIS", "DB_KREIS.DBF"}, {"DB_SPERR", ref(7)}, {"DB_LITER", "DB_LITER.DBF"},
        {"DB_ADRES", "DB_ADRES.DBF"},
    };
    for (const auto& [alias, file] : fixed) out.push_back({d + "/" + file, alias});
    return out;
}

void INITRDDDBS(const std::string& group) {
    std::vector<std::string> reflist;
    const Usual r = GETGLOBAL("REFLIST");
    if (r.is_array() && r.array())
        for (const Usual& n : *r.array()) reflist.push_back(n.str());
    Array& list = sources();
    // Emptied in place, so references handed out earlier stay valid.
    list.clear();
    for (const ReportSource& s : report_sources(report_data_dir(), group, reflist))
        list.emplace_back(Array{Usual(s.path), Usual(s.alias), Usual("DBFCDX"), Usual(false)});
}

const Array& report_data_sources() { return sources(); }

namespace {

// Without a shell or a text in CARTGRU the group is empty; group_table then refuses every file and
// only the fixed rows remain.
std::string group_of(const ObjectPtr& shell) {
    if (!shell || !has_access(*shell, "CARTGRU")) return {};
    const Usual g = ivar_get(*shell, "CARTGRU");
    return g.is_string() ? g.str() : std::string();
}

} // namespace

void new_report(const ObjectPtr& shell) {
    KV_ROUTINE("SHLWINDOW:NEWREPORT");
    INITRDDDBS(group_of(shell));
    auto r = std::make_shared<RPDESIGNER>(shell, report_data_sources());
    r->NEWRPT();
    r->SETVARIABLEVALUE("Dateiname", Usual(r->DATEINAME()));
    // An invalid designer is ended without ever being shown.
    if (!r->ISVALID()) return r->ENDWINDOW();
    r->SHOW();
}

void open_report(const ObjectPtr& shell) {
    KV_ROUTINE("SHLWINDOW:OPENREPORT");
    INITRDDDBS(group_of(shell));
    OPENDIALOG dlg(shell, "*.RPT");
    dlg.INITIALDIRECTORY(report_data_dir() + "/REPORT");
    dlg.SHOW();
    // No file chosen: the command ends before a designer is made, though the list has already been
    // rebuilt.
    if (dlg.FILENAME().empty()) return;
    auto r = std::make_shared<RPDESIGNER>(shell, report_data_sources());
    r->LOADRPT(dlg.FILENAME());
    r->SETVARIABLEVALUE("Dateiname", Usual(r->DATEINAME()));
    if (!r->ISVALID()) return r->ENDWINDOW();
    r->SHOW();
}

void report_wizard(const ObjectPtr& shell) {
    KV_ROUTINE("SHLWINDOW:REPORTASSI");
    INITRDDDBS(group_of(shell));
    auto r = std::dynamic_pointer_cast<RPDESIGNER>(STANDARDREPORTWIZARD(shell, report_data_sources()));
    if (!r) return;
    // A DATEINAME of "Abbruch" is not passed on as the report's file name. Unlike the other two
    // commands, this one does not call SHOW itself.
    if (r->DATEINAME() != "Abbruch") r->SETVARIABLEVALUE("Dateiname", Usual(r->DATEINAME()));
    if (!r->ISVALID()) r->ENDWINDOW();
}

void register_designer_commands() {
    register_designer_classes();
    // The find records' DATUM is a text that holds a date: the wizard sorts it as the date order does.
    set_wizard_sort_key([](const std::string& field) { return UPPER(ALLTRIM(field)) == "DATUM" ? std::string(kDateOrderKey) : std::string(); });
    // Only the names: the shell library lies above this one.
    define_class("SHLWINDOW")
        .method("NEWREPORT", [](Object& s, const Array&) { new_report(s.shared_from_this()); return Usual(s.shared_from_this()); })
        .method("OPENREPORT", [](Object& s, const Array&) { open_report(s.shared_from_this()); return Usual(s.shared_from_this()); })
        .method("REPORTASSI", [](Object& s, const Array&) { report_wizard(s.shared_from_this()); return Usual(s.shared_from_this()); });
    register_commands("SHLWINDOW", {"NEWREPORT", "OPENREPORT", "REPORTASSI"});
}

} // namespace kv
