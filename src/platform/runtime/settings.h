#pragma once
// Process-wide runtime switches the program sets once at start-up and the
// engine reads at every use (never cached per table).
#include <string>

namespace kv {

struct RuntimeSettings {
    bool deleted_hidden = false;   // SetDeleted: hide deleted records
    bool exclusive = false;        // SetExclusive: open tables exclusively by default
    bool ansi = true;              // SetAnsi: new tables are cp1252 (false: OEM)
    bool error_log = true;         // SetErrorLog
    bool beep = true;              // SetBeep
    bool net_err = false;          // NetErr: the last open or append lock failed for sharing
    long error_count = 0;          // ErrorCount: errors logged in this run
    int exit_code = 0;             // ErrorLevel
    std::string default_dir;       // folder for files named without a path ("" = working dir)
};

RuntimeSettings& runtime();

} // namespace kv
