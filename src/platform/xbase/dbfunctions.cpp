/*
 * Works on tables by file name, each call opening its own short-lived table objects and passing
 * paths through native_path first. A layout travels either way: records of a structure table
 * become a Layout for DbfTable::create, or layout rows become such records. The append opens both
 * tables and leaves matching and copying to the engine.
 */
#include "platform/xbase/dbfunctions.h"

#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/dbserver.h"

namespace kv {

bool dbcreate_from(const std::string& target, const std::string& structure_file, const std::string& driver) {
    xbase::DbfTable s;
    xbase::OpenOptions o;
    o.read_only = true;
    o.driver = "DBFCDX";
    if (!s.open(native_path(structure_file), o)) return false;
    const int name = s.field_index("FIELD_NAME"), type = s.field_index("FIELD_TYPE");
    const int len = s.field_index("FIELD_LEN"), dec = s.field_index("FIELD_DEC");
    // FIELD_DEC may be absent, in which case decimals are 0 throughout; the other three columns
    // are required.
    if (name < 0 || type < 0 || len < 0) {
        s.raise(EG_CORRUPTION, 0, "DBCREATE", "Keine Strukturtabelle (FIELD_NAME, FIELD_TYPE, FIELD_LEN)");
        return false;
    }
    xbase::Layout layout;
    for (s.go_top(); !s.eof(); s.skip(1)) {
        xbase::FieldDef f;
        f.name = ALLTRIM(s.get(name).str());
        std::string t = ALLTRIM(s.get(type).str());
        // Only the first letter of the type counts, in upper case: "n" gives 'N', a blank gives
        // 'C'.
        f.type = t.empty() ? 'C' : upper_char(t[0]);
        f.width = static_cast<int>(s.get(len).num());
        f.decimals = dec >= 0 ? static_cast<int>(s.get(dec).num()) : 0;
        layout.push_back(f);
    }
    s.close();
    return xbase::DbfTable::create(native_path(target), layout, driver);
}

bool dbcreate_structure_file(const std::string& target, const Array& layout) {
    const xbase::Layout fields = layout_from_array(layout);
    const xbase::Layout structure{{"FIELD_NAME", 'C', 10, 0}, {"FIELD_TYPE", 'C', 1, 0}, {"FIELD_LEN", 'N', 3, 0},
                                  {"FIELD_DEC", 'N', 3, 0}};
    if (!xbase::DbfTable::create(native_path(target), structure, "DBFCDX")) return false;
    xbase::DbfTable t;
    xbase::OpenOptions o;
    o.shared = false;
    if (!t.open(native_path(target), o)) return false;
    for (const auto& f : fields) {
        // Positions 0 to 3 follow the column order of structure above, so both must change
        // together. The first failing step ends the run, leaving the records already written in
        // target.
        if (!t.append() || !t.put(0, Usual(f.name)) || !t.put(1, Usual(std::string(1, f.type))) ||
            !t.put(2, Usual(f.width)) || !t.put(3, Usual(f.decimals)) || !t.commit())
            return false;
    }
    t.close();
    return true;
}

long dbappend_from(const std::string& target, const std::string& source, const std::string& target_driver,
                   const std::string& source_driver) {
    xbase::DbfTable t, s;
    xbase::OpenOptions to;
    to.driver = target_driver;
    if (!t.open(native_path(target), to)) return -1;
    xbase::OpenOptions so;
    so.read_only = true;
    so.driver = source_driver;
    if (!s.open(native_path(source), so)) return -1;
    // Reading needs no write access to source, hence the read-only open.
    long n = t.append_from(s);
    t.close();
    return n;
}

} // namespace kv
