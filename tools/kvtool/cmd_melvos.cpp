// kvtool fileset import DATADIR FILE [NAME...], kvtool fileset export DATADIR GROUP SOURCE TARGET:
// the predecessor format brought in and written out without windows. Each
// box prints a line (caption TAB text, CR LF as \r\n), the NAMEs answer the
// save dialog in turn (then it is cancelled); the import's last line is
// TRUE or FALSE. The export, as the other file-set commands, ends with 1
// when it wrote no table (its box says why).
#include <cstdio>
#include <iostream>
#include <memory>
#include <vector>

#include <QGuiApplication>

#include "core/globals.h"
#include "csvfile.h"
#include "files/basestruct.h"
#include "files/melvosformat.h"
#include "files/tableguards.h"
#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/xbase/dbserver.h"
#include "shell/serveraccess.h"

namespace {

kv::MelvosIo tool_io(std::shared_ptr<std::vector<std::string>> names) {
    kvtool::report_engine_errors();
    kvtool::note_replacements_as_the_program();
    kv::MelvosIo io;
    io.box = [](const std::string& caption, const std::string& text, unsigned) -> unsigned {
        std::printf("%s\t%s\n", kv::cp1252_to_utf8(caption).c_str(), kv::cp1252_to_utf8(kvtool::one_line(text)).c_str());
        std::fflush(stdout);
        return 1;
    };
    io.choose_target = [names](const std::string&, const std::string& folder) -> std::string {
        if (names->empty()) return {};
        std::string name = kvtool::arg_cp(names->front());
        names->erase(names->begin());
        return name.empty() ? name : folder + name;
    };
    io.setup_index = [](const kv::ObjectPtr& server) { kv::server_setup_index(server); };
    io.progress_start = kvtool::log_feedback;
    return io;
}

// The data directory as the program's default directory and DATENPATH.
std::filesystem::path use_data_dir(const std::string& arg) {
    const std::filesystem::path dir = std::filesystem::absolute(kvtool::arg_path(arg));
    kv::SETGLOBAL("DATENPATH", kv::Usual(kv::program_path(dir)));
    return dir;
}

int fileset_import(const kvtool::Args& a) {
    if (a.size() < 2) return kvtool::usage_error("fileset import DATADIR FILE [NAME...]");
    const std::filesystem::path dir = use_data_dir(a[0]);
    auto names = std::make_shared<std::vector<std::string>>(a.begin() + 2, a.end());
    return kvtool::print_verdict(kv::import_melvos(dir, kvtool::arg_cp(a[1]), tool_io(names)));
}

int fileset_export(const kvtool::Args& a) {
    if (a.size() != 4) return kvtool::usage_error("fileset export DATADIR GROUP SOURCE TARGET");
    auto app = kvtool::offscreen_app(false);
    const std::filesystem::path dir = use_data_dir(a[0]);
    auto io = tool_io(std::make_shared<std::vector<std::string>>());
    const std::string source = kv::program_path(std::filesystem::absolute(kvtool::arg_path(a[2])));
    const std::string target = kv::program_path(std::filesystem::absolute(kvtool::arg_path(a[3])));
    return kv::export_melvos(dir, source, target, io) ? 0 : 1;
}

} // namespace

KVTOOL_COMMAND("fileset import", "DATADIR FILE [NAME...]", fileset_import);
KVTOOL_COMMAND("fileset export", "DATADIR GROUP SOURCE TARGET", fileset_export);

// kvtool melvos make DATA.csv OUT.DBF: a predecessor find table (layout
// MELVOS, DBT memo, code page 850); DATUM as yyyymmdd, an optional last
// column DELETED with "*" for a deleted record.
int melvos_make(const kvtool::Args& a) {
    if (a.size() != 2) return kvtool::usage_error("melvos make DATA.csv OUT.DBF");
    try {
        const kv::xbase::Layout layout = kv::layout_from_array(*kv::GETBASESTRUCT("MELVOS").array());
        kv::AnsiOff oem;
        return kvtool::write_table(layout, a[0], a[1], "DBFNTX", true);
    } catch (const kvtool::InputError& e) {
        std::cerr << "kvtool: " << e.message << "\n";
        return 1;
    }
}

KVTOOL_COMMAND("melvos make", "DATA.csv OUT.DBF", melvos_make);
