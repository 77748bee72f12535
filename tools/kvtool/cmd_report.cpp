// kvtool report trace FILE [--alias NAME=PATH]... [--var NAME=VALUE|--var NAME]... [--filter EXPR] [--startrec N]
// kvtool report pdf FILE OUT.pdf [the same options]
#include <QGuiApplication>
#include <cstdio>
#include <iostream>

#include "data/indexkeys.h"
#include "kvtool.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/printer.h"
#include "platform/report/reportpages.h"
#include "platform/report/rpreport.h"
#include "platform/runtime/cp1252.h"

namespace {

// Opens a report from command-line options and either prints its bands as text or writes its pages
// to a PDF. Both commands go through open_report, which reads all arguments first, then builds the
// report, sets its variables, start record and filter, and only then asks whether it is valid. A
// null result tells the caller to return the code it was given. Otherwise the caller owns the
// report, and closes it before it looks at whether the walk or the layout worked.
const char* const kOptions = "[--alias NAME=PATH]... [--var NAME=VALUE|--var NAME]... [--filter EXPR] [--startrec N]";

// The report of the command line, bound and set up; null after a usage error
// (reported) or an unusable report (its box went to stderr); *code is the exit code.
std::unique_ptr<kv::RPREPORT> open_report(const kvtool::Args& a, const std::string& usage, std::size_t files,
                                          std::vector<std::string>& names, int* code) {
    std::string filter;
    bool with_filter = false;
    long startrec = 0;
    // Aliases are needed by the constructor and variables only on the finished report, so both are
    // gathered first and the options may come in any order.
    kv::Array aliases;
    std::vector<std::pair<std::string, kv::Usual>> vars;
    *code = 1;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string& s = a[i];
        // An option at the very end without its value matches no branch, and its "--" bars it from
        // the file names, so it ends in the usage error.
        const bool has_value = i + 1 < a.size();
        if (s == "--alias" && has_value) {
            const std::string pair = kvtool::arg_cp(a[++i]);
            // Only the first '=' splits, so "A=x=y" names the alias A with the path "x=y".
            const auto eq = pair.find('=');
            if (eq == std::string::npos) return *code = kvtool::usage_error(usage), nullptr;
            aliases.emplace_back(kv::Array{kv::Usual(pair.substr(0, eq)), kv::Usual(pair.substr(eq + 1))});
        } else if (s == "--var" && has_value) {
            const std::string v = kvtool::arg_cp(a[++i]);
            const auto eq = v.find('=');
            // "--var NAME" passes an empty kv::Usual, while "--var NAME=" passes an empty string.
            if (eq == std::string::npos) vars.emplace_back(v, kv::Usual());
            else vars.emplace_back(v.substr(0, eq), kv::Usual(v.substr(eq + 1)));
        } else if (s == "--filter" && has_value) {
            filter = kvtool::arg_cp(a[++i]);
            with_filter = true;
        } else if (s == "--startrec" && has_value) {
            // Text that is no number gives 0, and only values above 0 reach the report below.
            startrec = std::atol(a[++i].c_str());
        } else if (names.size() < files && s.rfind("--", 0) != 0) {
            // files is how many plain arguments the command takes; one more falls through to the
            // usage error.
            names.push_back(s);
        } else {
            return *code = kvtool::usage_error(usage), nullptr;
        }
    }
    if (names.size() < files) return *code = kvtool::usage_error(usage), nullptr;
    // Index keys and report expressions may call the program's own functions.
    kv::register_index_key_functions();
    // No window here: a box goes to stderr (and to KORVAN_BOXLOG) and takes its default.
    kv::set_box_answerer([](const kv::BoxRequest& r) {
        std::cerr << "kvtool: " << kv::cp1252_to_utf8(r.caption) << ": " << kv::cp1252_to_utf8(r.text) << "\n";
        return kv::default_reply(r.style);
    });
    // The box answerer is already in place here, so a box raised while the report is built finds
    // it.
    auto report = std::make_unique<kv::RPREPORT>(nullptr, kvtool::arg_cp(names[0]), kv::Usual(), kv::Usual(aliases));
    for (const auto& [name, value] : vars) report->SETVARIABLEVALUE(name, value);
    if (startrec > 0) report->STARTREC(startrec);
    // The flag, not the text, decides: an empty expression given with --filter is still passed on.
    if (with_filter) report->FILTEREXPRESSION(filter);
    // *code still holds the 1 set before parsing, so this way out needs no code of its own.
    if (!report->ISVALID()) {
        report->CLOSE();
        return nullptr;
    }
    *code = 0;
    return report;
}

int report_trace(const kvtool::Args& a) {
    std::vector<std::string> names;
    int code = 0;
    auto rep = open_report(a, std::string("report trace FILE ") + kOptions, 1, names, &code);
    if (!rep) return code;
    kv::RPREPORT& report = *rep;
    std::string reason;
    // The lambda prints each band as it is handed over, so bands may already be on stdout when the
    // walk fails.
    const bool ok = report.walk(
        [](const kv::report::BandOut& b) {
            std::string line = std::string(kv::report::band_kind_name(b.kind)) + " " + std::to_string(b.number);
            for (const std::string& t : b.texts) line += " " + kvtool::quoted(t);
            std::printf("%s\n", line.c_str());
        },
        &reason);
    report.CLOSE();
    if (!ok) {
        std::cerr << "kvtool: " << kv::cp1252_to_utf8(reason) << "\n";
        return 1;
    }
    return 0;
}

int report_pdf(const kvtool::Args& a) {
    // Created first and kept to the end of the function, as Qt's fonts and text painting need a
    // live application.
    auto app = kvtool::offscreen_app();
    std::vector<std::string> names;
    int code = 0;
    auto report = open_report(a, std::string("report pdf FILE OUT.pdf ") + kOptions, 2, names, &code);
    if (!report) return code;
    kv::report::ReportPages pages;
    std::string reason;
    // The layout goes into pages, which is all that printing needs, so the report can be closed in
    // between.
    const bool laid_out = kv::report::lay_out(*report, pages, &reason);
    report->CLOSE();
    if (!laid_out) {
        std::cerr << "kvtool: " << kv::cp1252_to_utf8(reason) << "\n";
        return 1;
    }
    kv::PRINTER printer("report");
    // The output name is used as typed; the report's own name went through arg_cp in open_report.
    printer.set_pdf_file(names[1]);
    if (!kv::report::print_pages(printer, pages)) {
        std::cerr << "kvtool: " << names[1] << " kann nicht geschrieben werden\n";
        return 1;
    }
    std::printf("pages %zu\n", pages.pages.size());
    return 0;
}

} // namespace

KVTOOL_COMMAND("report trace", "FILE [--alias NAME=PATH]... [--var NAME=VALUE|--var NAME]... [--filter EXPR] [--startrec N]",
               report_trace);
KVTOOL_COMMAND("report pdf", "FILE OUT.pdf [--alias NAME=PATH]... [--var NAME=VALUE|--var NAME]... [--filter EXPR] [--startrec N]",
               report_pdf);
