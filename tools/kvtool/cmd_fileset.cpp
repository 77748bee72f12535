// kvtool fileset new DATADIR GROUP NAME, kvtool fileset test DATADIR GROUP FILE
#include <cstdio>
#include <iostream>

#include "core/dlgfeedback.h"
#include "files/filesetmaint.h"
#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"

namespace {

// The boxes as lines (caption TAB text), the feedback into its log, engine errors to stderr.
kv::FilesetIo tool_io() {
    // Switched on here because each command builds its callbacks through this function just before
    // the file set work starts.
    kvtool::report_engine_errors();
    kv::FilesetIo io;
    // Prints and returns no answer, so a box never holds up the run.
    io.box = [](const std::string& caption, const std::string& text) {
        std::printf("%s\t%s\n", kv::cp1252_to_utf8(caption).c_str(), kv::cp1252_to_utf8(text).c_str());
    };
    // The third argument, a number, is not used: only caption and text reach the log.
    io.progress_start = [](const std::string& caption, const std::string& text, long) {
        kv::feedback_log("caption", caption);
        kv::feedback_log("text", text);
    };
    return io;
}

// The verdict is the last line on stdout, after the lines the boxes printed during the work; the
// exit code says the same for scripts.
int finish(bool ok) {
    std::printf("%s\n", ok ? "TRUE" : "FALSE");
    return ok ? 0 : 1;
}

int fileset_new(const kvtool::Args& a) {
    if (a.size() != 3) return kvtool::usage_error("fileset new DATADIR GROUP NAME");
    return finish(kv::create_fileset(kvtool::arg_path(a[0]), kvtool::arg_cp(a[1]), kvtool::arg_cp(a[2]), tool_io()));
}

int fileset_test(const kvtool::Args& a) {
    if (a.size() != 3) return kvtool::usage_error("fileset test DATADIR GROUP FILE");
    // A relative FILE is resolved against the current directory, not against DATADIR, and only
    // then turned into the program's path form.
    const std::string file = kv::program_path(std::filesystem::absolute(kvtool::arg_path(a[2])));
    return finish(kv::test_fileset(kvtool::arg_path(a[0]), kvtool::arg_cp(a[1]), file, tool_io()));
}

} // namespace

KVTOOL_COMMAND("fileset new", "DATADIR GROUP NAME", fileset_new);
KVTOOL_COMMAND("fileset test", "DATADIR GROUP FILE", fileset_test);
