// kvtool feldauswahl FILE.INI [--ok NAME,NAME]
#include <cstdio>

#include "core/inifile.h"
#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "shell/feldauswahl.h"

namespace {

int feldauswahl(const kvtool::Args& a) {
    // With three arguments the option has to be the middle one; the file always comes first.
    if (a.size() != 1 && !(a.size() == 3 && a[1] == "--ok"))
        return kvtool::usage_error("feldauswahl FILE.INI [--ok NAME,NAME]");
    kv::INIFILE ini(kvtool::arg_cp(a[0]));
    const kv::FieldChoice choice = kv::field_choice(ini);
    // Without --ok the command only lists both sides and returns before the part that writes.
    if (a.size() == 1) {
        for (const std::string& k : choice.left) std::printf("L %s\n", kv::cp1252_to_utf8(k).c_str());
        for (const std::string& k : choice.right) std::printf("R %s\n", kv::cp1252_to_utf8(k).c_str());
        return 0;
    }
    // An OK with that right list; the other offered keys, in their order, are the left list.
    kv::FieldChoice ok;
    const std::string list = kvtool::arg_cp(a[2]);
    // Empty names are skipped. With A,,B the loop takes A, finds nothing between the commas at 1
    // and 2, then takes B up to the end at 4; the position becomes 5 and ends the loop.
    for (std::size_t at = 0; at <= list.size();) {
        std::size_t comma = list.find(',', at);
        if (comma == std::string::npos) comma = list.size();
        if (comma > at) ok.right.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    for (const std::string& k : choice.offered) {
        bool chosen = false;
        // Names are compared exactly, including case. A name that was not offered still stays in
        // the right list as typed, because only the left list is built from the offered keys.
        for (const std::string& r : ok.right) chosen = chosen || r == k;
        if (!chosen) ok.left.push_back(k);
    }
    kv::write_field_choice(ini, ok);
    return 0;
}

} // namespace

KVTOOL_COMMAND("feldauswahl", "FILE.INI [--ok NAME,NAME]", feldauswahl);
