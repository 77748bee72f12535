#pragma once
// The shell's report commands: standard reports, user-defined reports and
// the print of the current find record. Attached to SHLWINDOW by name
// (REPORTSTANDARD, REPORTFREI, DATENSATZDRUCK); the shell library lies above.
#include <string>

#include "platform/runtime/usual.h"
#include "reports/reportsources.h"

namespace kv {


// The three commands; shell is the owner of every window they open.
void report_standard(const ObjectPtr& shell);
void report_frei(const ObjectPtr& shell);
void datensatz_druck(const ObjectPtr& shell);

// The record print of the set's find file (stem plus "AV.DBF") at one record.
void print_record(const ObjectPtr& shell, const std::string& group, const std::string& file, long recno);

// Registers the report dialogs, MYRPREPORT and the shell's three commands.
void register_reports_classes();

} // namespace kv
