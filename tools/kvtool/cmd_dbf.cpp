// kvtool dbf struct FILE, kvtool dbf dump FILE [--deleted]
#include <cstdio>
#include <iostream>

#include "kvtool.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"

namespace {

using kv::xbase::DbfTable;

// Width and decimals come from the field definition because a number can't be written the way the
// table declares it from its value alone.
std::string text_of(const kv::Usual& v, const kv::xbase::FieldDef& f) {
    return kvtool::field_text(v, f.type, f.width, f.decimals);
}

// A field as the dump shows it: a number, date or logical field whose
// stored bytes are blank shows blank, not as the 0, empty date or F it reads as.
std::string dumped_field(DbfTable& t, int i) {
    const kv::xbase::FieldDef& f = t.layout()[static_cast<std::size_t>(i)];
    // The blank test comes before the value is read, since afterwards a blank number can't be told
    // from a stored 0. Character and other types skip the test and go through text_of even when
    // blank.
    if ((f.type == 'N' || f.type == 'D' || f.type == 'L') && t.field_blank(i)) return {};
    return text_of(t.get(i), f);
}

int dbf_struct(const kvtool::Args& a) {
    if (a.size() != 1) return kvtool::usage_error("dbf struct FILE");
    DbfTable t;
    if (!kvtool::open_read_only(t, a[0])) return 1;
    std::printf("driver %s memo %s codepage %s records %u\n", t.driver().c_str(),
                t.memo_kind() == kv::xbase::MemoKind::Fpt ? "FPT" : t.memo_kind() == kv::xbase::MemoKind::Dbt ? "DBT" : "none",
                t.oem() ? "850" : "1252", t.record_count());
    // Counts from 1 in the listing through the pre-increment below, while the field numbers used
    // by the dump start at 0.
    int i = 0;
    for (const auto& f : t.layout())
        std::printf("%d %s %c %d %d\n", ++i, kvtool::quoted(f.name).c_str(), f.type, f.width, f.decimals);
    return 0;
}

int dbf_dump(const kvtool::Args& a) {
    std::string file;
    bool with_deleted = false;
    // The option and the file may come in either order. A second word that is not --deleted is a
    // usage error, so a mistyped option after the file is not taken for a file.
    for (const auto& s : a) {
        if (s == "--deleted") with_deleted = true;
        else if (file.empty()) file = s;
        else return kvtool::usage_error("dbf dump FILE [--deleted]");
    }
    if (file.empty()) return kvtool::usage_error("dbf dump FILE [--deleted]");
    // Set before the table is opened and walked, so that the movement calls already know whether
    // deleted records are to be passed over.
    kv::runtime().deleted_hidden = !with_deleted;
    DbfTable t;
    if (!kvtool::open_read_only(t, file)) return 1;
    std::string line;
    // The end is tested before the first line is built, so a table without visible records prints
    // nothing and still ends with 0.
    for (t.go_top(); !t.eof(); t.skip(1)) {
        line = std::to_string(t.recno());
        // Both marks are two characters wide, so the fields start at the same distance from the
        // record number whether or not the record is deleted.
        line += t.deleted() ? " *" : "  ";
        for (int i = 0; i < t.field_count(); ++i) {
            line += ' ';
            line += kvtool::quoted(dumped_field(t, i));
        }
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
    return 0;
}

KVTOOL_COMMAND("dbf struct", "FILE", dbf_struct);
KVTOOL_COMMAND("dbf dump", "FILE [--deleted]", dbf_dump);

} // namespace

// The value must match the type letter, as each case reads it through a different accessor. A
// number is laid out in its field width and then trimmed: 3.5 in a field of width 8 with 2
// decimals becomes 3.50. Dates come out as YYYYMMDD, and every type not named here is read as a
// string.
std::string kvtool::field_text(const kv::Usual& v, char type, int width, int decimals) {
    switch (type) {
    case 'N': return kv::ALLTRIM(kv::STR(v.num(), width, decimals));
    case 'D': return kv::DTOS(v.date());
    case 'L': return v.logic() ? "T" : "F";
    default: return v.str();
    }
}
