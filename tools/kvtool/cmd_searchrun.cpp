// kvtool search copy DATADIR GROUP SOURCE TARGET RECNO... [--replace]: the
// copy of marked records with the record numbers as the mark list.
// kvtool search run DATADIR GROUP SOURCE RESULT [FIELD=VALUE ...] [CHK=FIELD ...] [WINDOW=x1,y1,x2,y2] [--replace]:
// the complex search's run without windows. The append question is answered
// Yes (No with --replace); boxes print as lines (caption TAB text).
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <sstream>

#include "core/globals.h"
#include <QGuiApplication>

#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/text.h"
#include "search/datensuche.h"
#include "search/markcopy.h"
#include "files/basestruct.h"
#include "search/searchrun.h"

namespace {

// The box that negates a criterion named by its field (or the box's own name).
std::string negation_of(const std::string& field) {
    // Text criteria are searched before number criteria and the first equal field wins, so a name
    // found in both lists would get the box of the text criterion.
    for (const kv::TextCriterion& t : kv::text_criteria())
        if (field == t.field) return t.negation;
    for (const kv::NumCriterion& n : kv::number_criteria())
        if (field == n.field) return n.negation;
    // Reached only when neither list knows the name. Other names fall through unchanged, which
    // lets CHK= take a box directly.
    if (field == "DATUM") return "CHKDATUM";
    return field;
}

bool is_number_criterion(const std::string& field) {
    // The comparison is exact, so callers pass the name already in upper case.
    for (const kv::NumCriterion& n : kv::number_criteria())
        if (field == n.field) return true;
    return false;
}

namespace fs = std::filesystem;

// The data directory as the program names it, made the session's.
std::string set_data_dir(const std::string& arg) {
    kvtool::report_engine_errors();
    // The path is made absolute first, so a DATADIR given relative to the working directory still
    // names the same folder afterwards.
    const std::string data_dir = kv::program_path(fs::absolute(kvtool::arg_path(arg)));
    kv::SETGLOBAL("DATENPATH", kv::Usual(data_dir));
    // DATENPATH holds the folder as it is, while default_dir is the same text with a backslash
    // added.
    kv::runtime().default_dir = data_dir + "\\";
    return data_dir;
}

// A source named without a folder lies in DATEN; empty when it is missing.
std::string source_table(const std::string& data_arg, const std::string& arg) {
    fs::path source_path = kvtool::arg_path(arg);
    // A bare name such as LIT becomes DATADIR/DATEN/LIT and then gets .DBF below; a name with a
    // folder part is taken from the working directory instead.
    if (!source_path.has_parent_path()) source_path = fs::path(data_arg) / "DATEN" / source_path;
    if (!source_path.has_extension()) source_path += ".DBF";
    // Runs after the extension is added, because the existence test needs the complete file name.
    source_path = kv::resolve_native(fs::absolute(source_path));
    if (!fs::exists(source_path)) {
        std::cerr << "kvtool: no file " << source_path.string() << "\n";
        // The empty string is the failure signal; both callers turn it into exit code 1.
        return {};
    }
    const std::string source_find = kv::program_path(source_path);
    // OPENPATH follows the source's own folder, which need not be DATEN, and is set only once the
    // file is known to exist.
    kv::SETGLOBAL("OPENPATH", kv::Usual(kv::path_folder(source_find)));
    return source_find;
}

// A target named without a folder lies in DATEN too.
std::string target_name(const std::string& data_arg, const std::string& arg) {
    // Unlike a source, a target gets no extension and no existence test here, since it may be a
    // table still to be written.
    fs::path path = kvtool::arg_path(arg);
    if (!path.has_parent_path()) path = fs::path(data_arg) / "DATEN" / path;
    return kv::program_path(fs::absolute(path));
}

// A box as a line: caption TAB text; questions answered Yes unless no.
unsigned print_box(const std::string& caption, const std::string& text, unsigned style, bool no) {
    std::printf("%s\t%s\n", kv::cp1252_to_utf8(caption).c_str(), kvtool::one_line(kv::cp1252_to_utf8(text)).c_str());
    // Flushed so that the line is out before the run goes on.
    std::fflush(stdout);
    // The low four bits of a Windows message box style choose the buttons: 4 is Yes/No and returns
    // 6 for Yes or 7 for No. A style of 0x24 gives 4 and counts as a question; other button sets
    // get 1, the OK answer.
    return (style & 0xF) == 4 ? (no ? 7u : 6u) : 1u;
}

int search_run(const kvtool::Args& a) {
    const char* usage = "search run DATADIR GROUP SOURCE RESULT [FIELD=VALUE ...] [CHK=FIELD ...] "
                        "[WINDOW=x1,y1,x2,y2] [--replace]";
    if (a.size() < 4) return kvtool::usage_error(usage);
    // Must come before the source is looked up, as it also sets up error reporting and the
    // session's folders.
    const std::string data_dir = set_data_dir(a[0]);
    const std::string group = kv::UPPER(kvtool::arg_cp(a[1]));

    const std::string source_find = source_table(a[0], a[2]);
    if (source_find.empty()) return 1;
    const std::string chosen = target_name(a[0], a[3]);

    kv::ObjectPtr criteria = kv::make_search_criteria();
    bool window = false, replace = false;
    for (std::size_t i = 4; i < a.size(); ++i) {
        const std::string arg = kvtool::arg_cp(a[i]);
        if (arg == "--replace") {
            replace = true;
            continue;
        }
        // Only the first equals sign splits, so FIELD=a=b keeps a=b as its value.
        const auto eq = arg.find('=');
        if (eq == std::string::npos) return kvtool::usage_error(usage);
        // The name is put in upper case to match the criteria fields; the value keeps its case.
        const std::string name = kv::UPPER(arg.substr(0, eq)), value = arg.substr(eq + 1);
        if (name == "CHK") {
            // Here the value is itself a field name, so it is upper-cased too. Each CHK= sets one
            // box, and several may be given.
            kv::ivar_put(*criteria, negation_of(kv::UPPER(value)), kv::Usual(true));
        } else if (name == "WINDOW") {
            std::istringstream in(value);
            double c[4] = {0, 0, 0, 0};
            char sep = 0;
            // All four numbers must be readable. For 10,20,30,40 the values go in this order to
            // NLOGK_R, NLOGK_H, NRUGK_R and NRUGK_H.
            if (!(in >> c[0] >> sep >> c[1] >> sep >> c[2] >> sep >> c[3])) return kvtool::usage_error(usage);
            kv::ivar_put(*criteria, "NLOGK_R", kv::Usual(c[0]));
            kv::ivar_put(*criteria, "NLOGK_H", kv::Usual(c[1]));
            kv::ivar_put(*criteria, "NRUGK_R", kv::Usual(c[2]));
            kv::ivar_put(*criteria, "NRUGK_H", kv::Usual(c[3]));
            // Passed on separately, because coordinates of zero cannot tell a given window from
            // none.
            window = true;
        } else if (is_number_criterion(name)) {
            // Number criteria are stored as numbers through VAL, all other fields as text.
            kv::ivar_put(*criteria, name, kv::Usual(kv::VAL(value)));
        } else {
            kv::ivar_put(*criteria, name, kv::Usual(value));
        }
    }

    // At most six characters are kept: ADRESSEN gives the stem ADRESS and the companion table
    // ADRESSNK.DBF, while a shorter name is used whole.
    const std::string stem = kv::path_stem(source_find).substr(0, 6);
    // Index files missing are built under the feedback dialog.
    auto app = kvtool::offscreen_app(true);
    kv::SearchRunSource source{source_find, stem + "NK.DBF", stem};
    kv::SearchRunIo io;
    // A Yes/No question is answered No when replace is set, so --replace turns down the append.
    io.box = [replace](const std::string& caption, const std::string& text, unsigned style) {
        return print_box(caption, text, style, replace);
    };
    io.order_chosen = [](const kv::DrivingOrder& order) {
        std::printf("%s\n", kv::cp1252_to_utf8(order.describe()).c_str());
    };
    const kv::SearchRunResult r = kv::run_search(group, data_dir, source, chosen, *criteria, window, io);
    // The result line appears only when the run names a file; the hits line is printed in either
    // case, and the exit code depends on written alone.
    if (!r.result_path.empty()) std::printf("result %s\n", kvtool::quoted(kv::path_file(r.result_path)).c_str());
    std::printf("hits %ld\n", r.hits);
    return r.written ? 0 : 1;
}

int search_copy(const kvtool::Args& a) {
    const char* usage = "search copy DATADIR GROUP SOURCE TARGET RECNO... [--replace]";
    if (a.size() < 4) return kvtool::usage_error(usage);
    bool replace = false;
    std::vector<long> marks;
    // The marks are parsed before the session's folders are set, so an unreadable number ends the
    // command with nothing touched. They keep the order given, duplicates included.
    for (std::size_t i = 4; i < a.size(); ++i) {
        if (a[i] == "--replace") {
            replace = true;
            continue;
        }
        try {
            marks.push_back(std::stol(a[i]));
        } catch (const std::exception&) {
            return kvtool::usage_error(usage);
        }
    }
    const std::string data_dir = set_data_dir(a[0]);
    const std::string group = kv::UPPER(kvtool::arg_cp(a[1]));
    const std::string source_find = source_table(a[0], a[2]);
    if (source_find.empty()) return 1;
    const std::string chosen = target_name(a[0], a[3]);
    const std::string stem = kv::path_stem(source_find).substr(0, 6);
    auto app = kvtool::offscreen_app(true);
    kv::SearchRunSource source{source_find, stem + "NK.DBF", stem};
    kv::CopyRunIo io;
    bool asked_marks = false;
    // The flag is set anew for each box. With --replace the append question returns 7, then the
    // marks question sets asked_marks and returns 6; without --replace both return 6.
    io.box = [&](const std::string& caption, const std::string& text, unsigned style) {
        // The marks question is answered Yes whatever the append answer was.
        asked_marks = text == "Datensatzmarkierungen aufheben?";
        return print_box(caption, text, style, replace && !asked_marks);
    };
    io.check_structure = [](const std::string& path, std::string_view layout) {
        return kv::CHECKDBSTRUCTURE(path, layout);
    };
    // The lambdas hold references to replace and asked_marks, so io must not be used after this
    // function returns.
    const kv::CopyRunResult r = kv::copy_marked(group, data_dir, source, chosen, marks, io);
    if (!r.target_path.empty()) std::printf("result %s\n", kvtool::quoted(kv::path_file(r.target_path)).c_str());
    std::printf("copied %ld\n", r.copied);
    return r.written ? 0 : 1;
}

} // namespace

KVTOOL_COMMAND("search copy", "DATADIR GROUP SOURCE TARGET RECNO... [--replace]", search_copy);
KVTOOL_COMMAND("search run", "DATADIR GROUP SOURCE RESULT [FIELD=VALUE ...] [CHK=FIELD ...] [WINDOW=x1,y1,x2,y2] [--replace]",
               search_run);
