// What the subcommands share: engine errors on stderr, numbers read and
// printed, the verdict line.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"

namespace kvtool {

void report_engine_errors() {
    kv::set_error_handler([](const kv::ErrorPtr& e) -> kv::Usual {
        std::cerr << "kvtool: " << kv::cp1252_to_utf8(e->DESCRIPTION)
                  << (e->FILENAME.empty() ? "" : " (" + kv::cp1252_to_utf8(e->FILENAME) + ")") << "\n";
        return kv::Usual(false);
    });
}

bool number(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return end && *end == '\0' && std::isfinite(out);
}

void print_pair(double x, double y) { std::printf("%.3f %.3f\n", x, y); }

int print_verdict(bool ok) {
    std::printf("%s\n", ok ? "TRUE" : "FALSE");
    return ok ? 0 : 1;
}

} // namespace kvtool
