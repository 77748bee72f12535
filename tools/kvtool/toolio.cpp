// What the subcommands share: engine errors on stderr, numbers read and
// printed, the verdict line.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/xbase/dbftable.h"

namespace kvtool {

namespace {
// Runs up over the whole process and is never reset, so the errors of one step are the difference
// between two readings.
long errors_reported = 0;
}

long engine_errors_reported() { return errors_reported; }

void report_engine_errors() {
    kv::set_error_handler([](const kv::ErrorPtr& e) -> kv::Usual {
        ++errors_reported;
        std::cerr << "kvtool: " << kv::cp1252_to_utf8(kv::error_line(*e)) << "\n";
        return kv::Usual(false);
    });
}

bool open_read_only(kv::xbase::DbfTable& t, const std::string& file) {
    kv::xbase::OpenOptions opt;
    opt.shared = true;
    opt.read_only = true;
    opt.driver = "DBFCDX";
    // Must come before the open, so that an error raised by the open itself is printed and
    // counted; the handler stays installed afterwards.
    report_engine_errors();
    return t.open(arg_path(file), opt);
}

std::string one_line(const std::string& text) {
    std::string out;
    // Goes byte by byte, so a CR LF pair becomes the four characters \r\n.
    for (char c : text) {
        if (c == '\r') out += "\\r";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

bool number(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The whole text must be consumed: "12x" stops at x and fails, and "1e999" overflows to
    // infinity and fails too. out is overwritten even then.
    return end && *end == '\0' && std::isfinite(out);
}

void print_pair(double x, double y) { std::printf("%.3f %.3f\n", x, y); }

// The result serves as an exit code, hence 0 for true.
int print_verdict(bool ok) {
    std::printf("%s\n", ok ? "TRUE" : "FALSE");
    return ok ? 0 : 1;
}

} // namespace kvtool
