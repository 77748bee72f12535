#include <cstdio>
#include <iostream>
#include <map>

#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "data/indexkeys.h"
#include "platform/xbase/dbserver.h"
#ifndef KVTOOL_LIGHT
#include "shell/programclasses.h"
#endif

namespace kvtool {

namespace {
struct Entry {
    std::string usage;
    Command fn;
};
std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> r;
    return r;
}
} // namespace

Register::Register(const char* name, const char* usage, Command fn) {
    registry()[name] = Entry{usage, std::move(fn)};
}

std::string quoted(const std::string& cp) { return "\"" + kv::cp1252_to_utf8(cp) + "\""; }
std::string arg_cp(const std::string& utf8) { return kv::utf8_to_cp1252(utf8); }
int usage_error(const std::string& m) {
    std::cerr << "kvtool: " << m << "\n";
    return 2;
}

} // namespace kvtool

int main(int argc, char** argv) {
#ifdef KVTOOL_LIGHT
    // The commands over tables, INI files and pure functions need no window
    // class, only the functions that index keys call.
    kv::register_index_key_functions();
#else
    kv::register_program_classes();
#endif
    // The program's tables are CDX, as at the program's start.
    kv::RDDSETDEFAULT("DBFCDX");
    std::vector<std::string> args(argv + 1, argv + argc);
    auto& reg = kvtool::registry();
    // Longest command prefix: "karten find" before "karten".
    for (std::size_t words = std::min<std::size_t>(args.size(), 3); words > 0; --words) {
        std::string name;
        for (std::size_t i = 0; i < words; ++i) name += (i ? " " : "") + args[i];
        auto it = reg.find(name);
        if (it == reg.end()) continue;
        try {
            return it->second.fn(kvtool::Args(args.begin() + static_cast<long>(words), args.end()));
        } catch (const kv::UnhandledError& e) {
            std::cerr << "kvtool: " << kv::cp1252_to_utf8(e.error->DESCRIPTION) << "\n";
            return 1;
        } catch (const std::exception& e) {
            std::cerr << "kvtool: " << e.what() << "\n";
            return 1;
        }
    }
#ifdef KVTOOL_LIGHT
    // Any other command, and the usage, come from the full tool beside this one.
    return kvtool::run_full_tool(argv);
#else
    std::cerr << "usage: kvtool COMMAND ...\n";
    for (const auto& [name, e] : reg) std::cerr << "  kvtool " << name << " " << e.usage << "\n";
    return 2;
#endif
}
