// kvtool report trace FILE [--alias NAME=PATH]... [--var NAME=VALUE|--var NAME]... [--filter EXPR] [--startrec N]
#include <cstdio>
#include <iostream>

#include "data/indexkeys.h"
#include "kvtool.h"
#include "platform/gui/messagebox.h"
#include "platform/report/rpreport.h"
#include "platform/runtime/cp1252.h"

namespace {

int report_trace(const kvtool::Args& a) {
    const char* usage = "report trace FILE [--alias NAME=PATH]... [--var NAME=VALUE|--var NAME]... [--filter EXPR] [--startrec N]";
    std::string file, filter;
    bool with_filter = false;
    long startrec = 0;
    kv::Array aliases;
    std::vector<std::pair<std::string, kv::Usual>> vars;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const std::string& s = a[i];
        const bool has_value = i + 1 < a.size();
        if (s == "--alias" && has_value) {
            const std::string pair = kvtool::arg_cp(a[++i]);
            const auto eq = pair.find('=');
            if (eq == std::string::npos) return kvtool::usage_error(usage);
            aliases.emplace_back(kv::Array{kv::Usual(pair.substr(0, eq)), kv::Usual(pair.substr(eq + 1))});
        } else if (s == "--var" && has_value) {
            const std::string v = kvtool::arg_cp(a[++i]);
            const auto eq = v.find('=');
            if (eq == std::string::npos) vars.emplace_back(v, kv::Usual());
            else vars.emplace_back(v.substr(0, eq), kv::Usual(v.substr(eq + 1)));
        } else if (s == "--filter" && has_value) {
            filter = kvtool::arg_cp(a[++i]);
            with_filter = true;
        } else if (s == "--startrec" && has_value) {
            startrec = std::atol(a[++i].c_str());
        } else if (file.empty() && s.rfind("--", 0) != 0) {
            file = kvtool::arg_cp(s);
        } else {
            return kvtool::usage_error(usage);
        }
    }
    if (file.empty()) return kvtool::usage_error(usage);
    // Index keys and report expressions may call the program's own functions.
    kv::register_index_key_functions();
    // No window here: a box goes to stderr (and to KORVAN_BOXLOG) and takes its default.
    kv::set_box_answerer([](const kv::BoxRequest& r) {
        std::cerr << "kvtool: " << kv::cp1252_to_utf8(r.caption) << ": " << kv::cp1252_to_utf8(r.text) << "\n";
        return kv::default_reply(r.style);
    });
    kv::RPREPORT report(nullptr, file, {}, kv::Usual(aliases));
    for (const auto& [name, value] : vars) report.SETVARIABLEVALUE(name, value);
    if (startrec > 0) report.STARTREC(startrec);
    if (with_filter) report.FILTEREXPRESSION(filter);
    if (!report.ISVALID()) {
        report.CLOSE();
        return 1;
    }
    std::string reason;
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

} // namespace

KVTOOL_COMMAND("report trace", "FILE [--alias NAME=PATH]... [--var NAME=VALUE|--var NAME]... [--filter EXPR] [--startrec N]",
               report_trace);
