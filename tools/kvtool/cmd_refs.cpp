// kvtool namecode TABLE SURNAME FIRSTNAME: the observer code the address
// window would give a new address on that master list; kvtool freelit TABLE.
#include <cstdio>
#include <iostream>

#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/error.h"
#include "platform/xbase/dbftable.h"
#include "refs/freelit.h"
#include "refs/namecode.h"

namespace {

using kv::xbase::DbfTable;

// The text values of one field over the table's records (deleted ones left out).
bool field_values(const std::string& file, const char* field, std::vector<std::string>& out) {
    DbfTable t;
    if (!kvtool::open_read_only(t, file)) return false;
    const int at = t.field_index(field);
    if (at < 0) {
        std::cerr << "kvtool: " << file << ": kein Feld " << field << "\n";
        return false;
    }
    for (t.go_top(); !t.eof(); t.skip(1)) {
        if (t.deleted()) continue;
        const kv::Usual v = t.get(at);
        out.push_back(v.is_string() ? v.str() : std::string());
    }
    return true;
}

int namecode(const kvtool::Args& a) {
    if (a.size() != 3) return kvtool::usage_error("namecode TABLE SURNAME FIRSTNAME");
    std::vector<std::string> codes;
    if (!field_values(a[0], "NAMECODE", codes)) return 2;
    const auto prefix = kv::namecode_prefix(kvtool::arg_cp(a[1]), kvtool::arg_cp(a[2]));
    if (!prefix) {
        std::printf("%s\n", kvtool::quoted(kv::namecode_warning_text()).c_str());
        return 1;
    }
    const auto code = kv::next_namecode(*prefix, codes);
    if (!code) return 1;
    std::printf("%s\n", kvtool::quoted(*code).c_str());
    return 0;
}

} // namespace

KVTOOL_COMMAND("namecode", "TABLE SURNAME FIRSTNAME", namecode);

// kvtool freelit TABLE: the literature number the next source of that set list would get.
namespace {
int freelit(const kvtool::Args& a) {
    if (a.size() != 1) return kvtool::usage_error("freelit TABLE");
    std::vector<std::string> values;
    if (!field_values(a[0], "LIT", values)) return 2;
    std::printf("%s\n", kvtool::quoted(kv::free_literature_number(values)).c_str());
    return 0;
}
} // namespace

KVTOOL_COMMAND("freelit", "TABLE", freelit);
