#pragma once
// The tables the report designer offers: every table of the active group's
// file sets in DATEN and the reference tables, each under its alias. One
// list for the program, rebuilt by each INITRDDDBS.
#include <string>
#include <vector>

#include "platform/runtime/usual.h"

namespace kv {

struct ReportSource {
    std::string path;
    std::string alias;
};

// The data directory ("DATENPATH", else the runtime's default folder) with "/"
// separators and no trailing one.
std::string report_data_dir();

// The rows for data directory d ("/" separators, no trailing one), the
// group letter and the eight REFLIST names: the group's tables of d/Daten
// whose base names have one to eight characters and begin with the letter,
// in byte order of their names, then the thirteen fixed rows.
std::vector<ReportSource> report_sources(const std::string& d, const std::string& group,
                                         const std::vector<std::string>& reflist);

// Rebuilds the program's list: rows {full path, alias, "DBFCDX", FALSE}.
void INITRDDDBS(const std::string& group);
// The list as INITRDDDBS left it.
const Array& report_data_sources();

// The shell's designer commands; shell is the owner of every window they open.
void new_report(const ObjectPtr& shell);
void open_report(const ObjectPtr& shell);
void report_wizard(const ObjectPtr& shell);
// Attaches NEWREPORT, OPENREPORT and REPORTASSI to SHLWINDOW by name.
void register_designer_commands();

} // namespace kv
