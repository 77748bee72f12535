// kvtool struct make KIND OUT.DBF, kvtool struct layout NAME, kvtool struct check FILE NAME
#include <cstdio>
#include <iostream>

#include "data/dbnest.h"
#include "data/tables/dbadressdbf.h"
#include "files/basestruct.h"
#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/xbase/dbfunctions.h"

namespace {

// The rows a structure file of the kind holds: the program's own lists, so
// the files delivered with the data cannot drift from the table servers.
kv::Usual rows_of_kind(const std::string& kind) {
    if (kind == "AV") return kv::GETBASESTRUCT("KORVAN_KVL");
    if (kind == "AD") return kv::Usual(kv::DBADRESSDBF::layout());
    if (kind == "LI") return kv::Usual(kv::DBLITERATUR::layout());
    if (kind == "NK") return kv::Usual(kv::DBNEST::layout());
    return {};
}

int struct_make(const kvtool::Args& a) {
    if (a.size() != 2) return kvtool::usage_error("struct make AV|AD|LI|NK OUT.DBF");
    const kv::Usual rows = rows_of_kind(a[0]);
    if (!rows.is_array()) return kvtool::usage_error("struct make: Art AV, AD, LI oder NK angeben, nicht \"" + a[0] + "\"");
    kvtool::report_engine_errors();
    if (!kv::dbcreate_structure_file(kvtool::arg_cp(a[1]), *rows.array())) return 1;
    std::printf("%s: %zu Sätze\n", a[1].c_str(), rows.array()->size());
    return 0;
}

int struct_layout(const kvtool::Args& a) {
    if (a.size() != 1) return kvtool::usage_error("struct layout NAME");
    const kv::Usual rows = kv::GETBASESTRUCT(kvtool::arg_cp(a[0]));
    if (!rows.is_array()) {
        std::printf("NIL\n");
        return 1;
    }
    int i = 0;
    for (const kv::Usual& r : *rows.array()) {
        const kv::Array& f = *r.array();
        std::printf("%d %s %s %lld %lld\n", ++i, kvtool::quoted(f[0].str()).c_str(), f[1].str().c_str(), f[2].integer(),
                    f[3].integer());
    }
    return 0;
}

int struct_check(const kvtool::Args& a) {
    if (a.size() != 2) return kvtool::usage_error("struct check FILE NAME");
    std::printf("%ld\n", kv::CHECKDBSTRUCTURE(kvtool::arg_cp(a[0]), kvtool::arg_cp(a[1])));
    return 0;
}

} // namespace

KVTOOL_COMMAND("struct make", "AV|AD|LI|NK OUT.DBF", struct_make);
KVTOOL_COMMAND("struct layout", "NAME", struct_layout);
KVTOOL_COMMAND("struct check", "FILE NAME", struct_check);
