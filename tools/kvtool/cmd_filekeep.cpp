// kvtool winwtfile GROUP NAME KIND; kvtool fileset backup|restore|delete|reorg|quadr:
// the keeping of file sets without windows. Boxes print a line (caption TAB
// text) and questions are answered Yes; the feedback goes into its log. A
// command that did not do its work (refused or failed: its box says why) ends with 1.
#include <cstdio>
#include <iostream>
#include <memory>

#include <QGuiApplication>

#include "core/dlgfeedback.h"
#include "core/app.h"
#include "core/globals.h"
#include "core/inifile.h"
#include "core/programdirs.h"
#include "files/filesetkeep.h"
#include "data/stagedfiles.h"
#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "shell/shlwindow.h"
#include "shell/winshellserver.h"

namespace kvtool {

// Here, in the full tool only: the light tool stays without the program's libraries.
void note_replacements_as_the_program() {
    kv::set_replacement_list(kv::ini_folder() / "KVERSETZ.LST");
    // A wait longer than a moment for another command is said in a line.
    kv::set_wait_notice([](const std::string& text) {
        if (text.empty()) return;
        std::fprintf(stderr, "%s\n", kv::cp1252_to_utf8(text).c_str());
        std::fflush(stderr);
    });
}

} // namespace kvtool

namespace {

kv::FilekeepIo tool_io() {
    kvtool::report_engine_errors();
    kvtool::note_replacements_as_the_program();
    kv::FilekeepIo io;
    io.box = [](const std::string& caption, const std::string& text, unsigned) -> unsigned {
        std::printf("%s\t%s\n", kv::cp1252_to_utf8(caption).c_str(), kv::cp1252_to_utf8(text).c_str());
        std::fflush(stdout);
        return 6;
    };
    io.progress_start = [](const std::string& caption, const std::string& text, long) {
        kv::feedback_log("caption", caption);
        kv::feedback_log("text", text);
    };
    return io;
}

int done(bool ok) { return ok ? 0 : 1; }

int winwtfile(const kvtool::Args& a) {
    if (a.size() != 3) return kvtool::usage_error("winwtfile GROUP NAME KIND");
    const kv::Usual r = kv::WINWTFILE(kvtool::arg_cp(a[0]), kvtool::arg_cp(a[1]), kvtool::arg_cp(a[2]));
    if (r.is_string())
        std::printf("%s\n", kvtool::quoted(r.str()).c_str());
    else
        std::printf("%s\n", r.logic() ? "TRUE" : "FALSE");
    return 0;
}

int fileset_backup(const kvtool::Args& a) {
    if (a.size() != 4) return kvtool::usage_error("fileset backup DATADIR GROUP SOURCE TARGET");
    return done(kv::backup_fileset(kvtool::arg_path(a[0]), kvtool::arg_cp(a[1]), kv::resolve_native(a[2]),
                                   std::filesystem::absolute(kvtool::arg_path(a[3])), tool_io()));
}

int fileset_restore(const kvtool::Args& a) {
    if (a.size() != 3) return kvtool::usage_error("fileset restore DATADIR GROUP SOURCE");
    return done(kv::restore_fileset(kvtool::arg_path(a[0]), kvtool::arg_cp(a[1]), kv::resolve_native(a[2]), tool_io()));
}

int fileset_delete(const kvtool::Args& a) {
    if (a.size() != 3) return kvtool::usage_error("fileset delete DATADIR GROUP FILE");
    return done(kv::delete_fileset(kvtool::arg_path(a[0]), kvtool::arg_cp(a[1]), kv::resolve_native(a[2]), tool_io()));
}

int fileset_reorg(const kvtool::Args& a) {
    if (a.size() != 1) return kvtool::usage_error("fileset reorg DATADIR");
    auto app = kvtool::offscreen_app(true);
    const std::filesystem::path dir = std::filesystem::absolute(kvtool::arg_path(a[0]));
    // The reference tables as the program finds them: names from the data directory's KORVAN.INI.
    const std::filesystem::path ini = kv::resolve_native(dir / "KORVAN.INI");
    if (std::filesystem::is_regular_file(ini))
        kv::SETGLOBAL("OINI", kv::Usual(std::make_shared<kv::INIFILE>(kv::program_path(ini))));
    kv::SETGLOBAL("DATENPATH", kv::Usual(kv::program_path(dir)));
    kv::runtime().default_dir = kv::program_path(dir);
    kv::REFERENZTEST();
    kv::FilekeepIo io = tool_io();
    io.open_shared_servers = [] {
        auto shell = std::make_shared<kv::WINSHELLSERVER>();
        shell->SERVER(kv::shell_reference_servers());
        shell->OPENSERVER();
        shell->CLOSEALLSERVER();
    };
    return done(kv::reorganise_indexes(dir, io));
}

int fileset_quadr(const kvtool::Args& a) {
    if (a.size() != 3) return kvtool::usage_error("fileset quadr DATADIR GROUP FILE");
    return done(kv::recalc_grid_squares(kvtool::arg_path(a[0]), kv::resolve_native(a[2]), tool_io()));
}

} // namespace

KVTOOL_COMMAND("winwtfile", "GROUP NAME KIND", winwtfile);
KVTOOL_COMMAND("fileset backup", "DATADIR GROUP SOURCE TARGET", fileset_backup);
KVTOOL_COMMAND("fileset restore", "DATADIR GROUP SOURCE", fileset_restore);
KVTOOL_COMMAND("fileset delete", "DATADIR GROUP FILE", fileset_delete);
KVTOOL_COMMAND("fileset reorg", "DATADIR", fileset_reorg);
KVTOOL_COMMAND("fileset quadr", "DATADIR GROUP FILE", fileset_quadr);
