// kvtool fileset rlupdate|dedup|meridian: the bulk corrections of a file set
// without windows. Boxes print a line (caption TAB text); the feedback goes into its log.
// A command refused or failed (a conversion that made no set) ends with 1.
#include <cstdio>
#include <iostream>
#include <memory>

#include "core/app.h"
#include "core/commanderrors.h"
#include "core/dlgfeedback.h"
#include "core/inifile.h"
#include "files/bulkmaint.h"
#include "kvtool.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"

namespace {

using kv::operator""_cp;

// The first error of a file the command met, said at its end as the program's box says it.
kv::ErrorPtr& first_failure() {
    static kv::ErrorPtr e;
    return e;
}

// A box with the stop sign was shown: the command could not do all its work.
bool& stopped() {
    static bool b = false;
    return b;
}

// The box's last line the command gave for a failure (empty: the usual one).
std::string& closing_line() {
    static std::string s;
    return s;
}

kv::BulkIo bulk_io() {
    kvtool::note_replacements_as_the_program();
    kv::set_error_handler([](const kv::ErrorPtr& e) -> kv::Usual {
        if (e && kv::command_file_error(*e)) {
            if (!first_failure()) first_failure() = e;
        } else {
            std::cerr << "kvtool: " << kv::cp1252_to_utf8(e->DESCRIPTION) << "\n";
        }
        return kv::Usual(false);
    });
    kv::BulkIo io;
    io.box = [](const std::string& caption, const std::string& text, unsigned style) -> unsigned {
        std::printf("%s\t%s\n", kv::cp1252_to_utf8(caption).c_str(), kv::cp1252_to_utf8(text).c_str());
        std::fflush(stdout);
        if ((style & 0xF0) == kv::MB_ICONSTOP) stopped() = true;
        return 1;
    };
    io.progress_start = [](const std::string& caption, const std::string& text, long) {
        kv::feedback_log("caption", caption);
        kv::feedback_log("text", text);
    };
    io.closing = [](const std::string& text) { closing_line() = text; };
    return io;
}

// The command's box of a failed file (caption TAB text on one line) and the
// exit code: 1 also for a command refused or failed with a box of its own (done false).
int ended(const std::string& caption, bool done) {
    const kv::ErrorPtr& e = first_failure();
    if (!e) return stopped() || !done ? 1 : 0;
    std::printf("%s\t%s\n", kv::cp1252_to_utf8(caption).c_str(),
                kvtool::one_line(kv::cp1252_to_utf8(kv::command_error_text(*e, false, closing_line()))).c_str());
    return 1;
}

int fileset_rlupdate(const kvtool::Args& a) {
    if (a.size() != 3) return kvtool::usage_error("fileset rlupdate DATADIR GROUP FILE");
    const bool done =
        kv::update_red_list(kvtool::arg_path(a[0]), kvtool::arg_cp(a[1]), kv::resolve_native(a[2]), bulk_io());
    return ended("Roter Liste abgleichen", done);
}

int fileset_dedup(const kvtool::Args& a) {
    if (a.size() != 3) return kvtool::usage_error("fileset dedup DATADIR GROUP FILE");
    const long moved =
        kv::remove_duplicates(kvtool::arg_path(a[0]), kvtool::arg_cp(a[1]), kv::resolve_native(a[2]), bulk_io());
    return ended("Doublettenprüfung"_cp, moved >= 0);
}

int fileset_meridian(const kvtool::Args& a) {
    if (a.size() != 5) return kvtool::usage_error("fileset meridian DATADIR GROUP STRIP SOURCE TARGET");
    const std::filesystem::path dir = kvtool::arg_path(a[0]);
    // Strip 0 is the home strip of the data directory's KORVAN.INI, as in the program.
    const std::filesystem::path ini = kv::resolve_native(dir / "KORVAN.INI");
    if (std::filesystem::is_regular_file(ini)) kv::apply_home_strip(kv::INIFILE(kv::program_path(ini)));
    int strip = -1;
    if (a[2].size() == 1 && a[2][0] >= '0' && a[2][0] <= '6') strip = a[2][0] - '0';
    if (strip < 0) return kvtool::usage_error("fileset meridian: STRIP 0 bis 6");
    const bool made =
        kv::convert_meridian(dir, kvtool::arg_cp(a[1]), strip, kv::resolve_native(a[3]), kvtool::arg_cp(a[4]), bulk_io());
    // No set made (refused, or failed: its box says why): 1, as the keeping commands end.
    return ended("Koordinatenkonvertierung", made);
}

} // namespace

KVTOOL_COMMAND("fileset rlupdate", "DATADIR GROUP FILE", fileset_rlupdate);
KVTOOL_COMMAND("fileset dedup", "DATADIR GROUP FILE", fileset_dedup);
KVTOOL_COMMAND("fileset meridian", "DATADIR GROUP STRIP SOURCE TARGET", fileset_meridian);
