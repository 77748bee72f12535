// What the file-set subcommands share: engine errors on stderr, the feedback
// into its log, the verdict line.
#include <cstdio>
#include <iostream>

#include "core/dlgfeedback.h"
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

void log_feedback(const std::string& caption, const std::string& text, long) {
    feedback_log("caption", caption);
    feedback_log("text", text);
}

int print_verdict(bool ok) {
    std::printf("%s\n", ok ? "TRUE" : "FALSE");
    return ok ? 0 : 1;
}

} // namespace kvtool
