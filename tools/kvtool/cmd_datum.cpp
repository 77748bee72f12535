// kvtool: the find records' date texts.
#include <iostream>
#include <string>

#include "kvtool.h"
#include "platform/runtime/date.h"
#include "records/datetexts.h"

namespace {

using kvtool::arg_cp;
using kvtool::quoted;

// The start-up's date conventions: the century of two-digit years from today.
void start_up_dates() { kv::set_date_epoch(kv::epoch_for_today(kv::Date::today())); }

} // namespace

// Prints the text form that check_date_text settles on, quoted, with exit code 0; a rejected text
// gives the check's own message, unquoted, and exit code 1.
KVTOOL_COMMAND("datum", "TEXT [--today DD.MM.YYYY]", [](const kvtool::Args& a) {
    std::string text;
    bool have_text = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i] == "--today") {
            if (i + 1 >= a.size()) return kvtool::usage_error("datum: --today DD.MM.YYYY");
            const kv::Date today = kv::CTOD(a[++i]);
            // CTOD runs here before the century for two-digit years is set, so the length test
            // insists on all ten characters: 01.02.2024 passes, 01.02.24 is a usage error.
            if (today.empty() || a[i].size() != 10) return kvtool::usage_error("datum: --today DD.MM.YYYY");
            kv::set_date_clock([today] { return today; });
        } else if (!have_text) {
            text = arg_cp(a[i]);
            have_text = true;
        } else {
            return kvtool::usage_error("datum: TEXT [--today DD.MM.YYYY]");
        }
    }
    if (!have_text) return kvtool::usage_error("datum: TEXT [--today DD.MM.YYYY]");
    // Runs after the whole argument loop, so that a --today written behind TEXT is also in force
    // before the epoch is worked out from today's date.
    start_up_dates();
    const kv::DateCheck c = kv::check_date_text(text);
    if (!c.valid) {
        std::cout << c.message << "\n";
        return 1;
    }
    std::cout << quoted(c.text) << "\n";
    return 0;
});

KVTOOL_COMMAND("lastdate", "TEXT", [](const kvtool::Args& a) {
    if (a.size() != 1) return kvtool::usage_error("lastdate: TEXT");
    start_up_dates();
    std::cout << quoted(kv::LASTDATE(arg_cp(a[0]))) << "\n";
    return 0;
});
