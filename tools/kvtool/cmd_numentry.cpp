// kvtool transform VALUE PICTURE, kvtool numentry PICTURE VALUE [--insert]
// [--caret N | --sel S E] [--clip TEXT] -- KEY...
#include <cstdlib>
#include <iostream>
#include <string>

#include "platform/runtime/numentry.h"
#include "kvtool.h"
#include "platform/runtime/text.h"
#include "platform/runtime/transform.h"

namespace {

// Tries out numeric pictures from the command line. cmd_transform formats one value; cmd_numentry
// fills an in-memory entry host with the formatted value, applies the options and then feeds it
// the keys one by one, printing the text and the selection end after each. The host keeps its
// state from key to key, so each output line depends on all the keys before it.
bool number_arg(const std::string& s, double& out) {
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    return !s.empty() && *end == '\0';
}

bool position_arg(const std::string& s, long& out) {
    // At most six digits and nothing else, so stol can neither throw nor overflow: "999999"
    // passes, "1000000" and "-1" do not.
    if (s.empty() || s.size() > 6 || s.find_first_not_of("0123456789") != std::string::npos) return false;
    out = std::stol(s);
    return true;
}

int cmd_transform(const kvtool::Args& a) {
    double v = 0;
    if (a.size() != 2 || !number_arg(a[0], v)) return kvtool::usage_error("transform VALUE PICTURE");
    std::cout << kvtool::quoted(kv::TRANSFORM(v, kvtool::arg_cp(a[1]))) << "\n";
    return 0;
}

int cmd_numentry(const kvtool::Args& a) {
    const char* use = "numentry PICTURE VALUE [--insert] [--caret N | --sel S E] [--clip TEXT] -- KEY...";
    double value = 0;
    if (a.size() < 2 || !number_arg(a[1], value)) return kvtool::usage_error(use);
    const std::string picture = kvtool::arg_cp(a[0]);
    const long d = kv::picture_decimals(picture);
    kv::MemoryNumEntryHost host(picture, d, kv::Symbol(d > 0 ? "FLOAT" : "NUMERIC"));
    host.APPTEXTVALUE(kv::TRANSFORM(value, picture));
    std::size_t i = 2;
    // Each branch moves i to the last value it used, and the loop steps past that. For "--sel 2 5"
    // i goes up by two, then by one.
    for (; i < a.size() && a[i] != "--"; ++i) {
        long s = 0, e = 0;
        if (a[i] == "--insert") host.insert_toggle(true);
        else if (a[i] == "--caret" && i + 1 < a.size() && position_arg(a[i + 1], s)) host.set_selection(s, s), ++i;
        else if (a[i] == "--sel" && i + 2 < a.size() && position_arg(a[i + 1], s) && position_arg(a[i + 2], e))
            host.set_selection(s, e), i += 2;
        else if (a[i] == "--clip" && i + 1 < a.size()) host.clipboard = kvtool::arg_cp(a[++i]);
        else return kvtool::usage_error(use);
    }
    // The "--" is required even without options, since it is what parts them from the keys.
    if (i == a.size()) return kvtool::usage_error(use);
    for (++i; i < a.size(); ++i) {
        const std::string key = a[i];
        // The host counts beeps over the whole run, so only a rise during this key means that this
        // key beeped.
        const int beeps = host.beeps();
        // Reset for each key, or a Ctrl key would carry over into the next one.
        host.ctrl_down(false);
        if (key == "Del") host.TRANSVALUEDEL(kv::VK_DELETE_KEY);
        else if (key == "Back") host.TRANSVALUEDEL(kv::VK_BACK_KEY);
        else if (key.size() == 6 && key.rfind("Ctrl+", 0) == 0 && key[5] >= 'A' && key[5] <= 'Z') {
            host.ctrl_down(true);
            // Ctrl+A to Ctrl+Z go in as the control characters 1 to 26; Ctrl+V is 'V' - 'A' + 1 =
            // 22.
            host.TRANSVALUEADD(static_cast<unsigned char>(key[5] - 'A' + 1));
        } else {
            const std::string c = kvtool::arg_cp(key);
            // Checked after arg_cp, because the host takes a key as one byte.
            if (c.size() != 1) return kvtool::usage_error("numentry: unbekannte Taste " + key);
            host.TRANSVALUEADD(static_cast<unsigned char>(c[0]));
        }
        if (host.beeps() > beeps) std::cout << "beep\n";
        std::cout << kvtool::quoted(host.CURRENTTEXT()) << " " << host.selection_end() << "\n";
    }
    return 0;
}

KVTOOL_COMMAND("transform", "VALUE PICTURE", cmd_transform);
KVTOOL_COMMAND("numentry", "PICTURE VALUE [--insert] [--caret N | --sel S E] [--clip TEXT] -- KEY...", cmd_numentry);

} // namespace
