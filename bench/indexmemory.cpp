// No benchmark: builds orders into an index file the way the program builds
// a set's missing index (the table server's create_orders, straight into the
// file, the progress block every 10 records), for
// scripts/index-memory-limits.sh, which runs it under address-space limits.
// Prints what the error handler heard; exits 0 when every order was built,
// 1 when the build reported a fault, 2 on wrong arguments.
//   bench_indexmemory TABLE.DBF INDEX.CDX TAG=EXPRESSION [TAG=EXPRESSION ...]
#include <array>
#include <cstdio>
#include <string>
#include <vector>

#include "data/indexkeys.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/xbase/dbserver.h"

int main(int argc, char** argv) {
    using kv::Usual;
    if (argc < 4) {
        std::fprintf(stderr, "usage: bench_indexmemory TABLE.DBF INDEX.CDX TAG=EXPRESSION [TAG=EXPRESSION ...]\n");
        return 2;
    }
    kv::register_index_key_functions();
    kv::RDDSETDEFAULT("DBFCDX");
    std::vector<std::array<Usual, 3>> rows;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = kv::utf8_to_cp1252(argv[i]);
        const auto eq = arg.find('=');
        if (eq == std::string::npos || eq == 0) return 2;
        rows.push_back({Usual(arg.substr(0, eq)), Usual(arg.substr(eq + 1)), Usual(false)});
    }
    std::string heard;
    kv::set_error_handler([&heard](const kv::ErrorPtr& e) {
        heard += e->DESCRIPTION + "\n";
        return Usual(false);
    });
    long steps = 0;
    const Usual progress(kv::CodeBlock([&steps](const kv::Array&) {
        ++steps;
        return Usual(true);
    }));
    bool built = false;
    {
        kv::DBSERVER table(Usual(kv::utf8_to_cp1252(argv[1])), Usual(false), Usual(false), Usual("DBFCDX"));
        if (table.USED()) built = table.create_orders(Usual(kv::utf8_to_cp1252(argv[2])), rows, progress, Usual(10));
    }
    std::fputs(kv::cp1252_to_utf8(heard).c_str(), stderr);
    return built && heard.empty() ? 0 : 1;
}
