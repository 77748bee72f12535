/*
 * Opens a table read-only just long enough to copy its field layout, or writes a new empty one,
 * and keeps the layout so it can be listed with no file open.
 */
#include "platform/xbase/dbfilespec.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/paths.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {
const bool registered = [] {
    define_class("DBFILESPEC", "FILESPEC");
    return true;
}();
} // namespace

DBFILESPEC::DBFILESPEC(std::string_view path, std::string driver) : FILESPEC(path) {
    if (!driver.empty()) driver_ = UPPER(driver);
    if (path.empty()) return;
    xbase::DbfTable t;
    xbase::OpenOptions o;
    o.read_only = true;
    o.driver = driver_;
    if (!t.open(native_path(path), o)) return;
    layout_ = t.layout();
    valid_ = true;
    // The path comes from the opened table because open adds a missing extension: "kunden" ends in
    // ".DBF" here.
    FULLPATH(program_path(t.path()));
}

Array DBFILESPEC::DBSTRUCT() const {
    Array out;
    for (const auto& f : layout_)
        out.emplace_back(Array{Usual(f.name), Usual(std::string(1, f.type)), Usual(f.width), Usual(f.decimals)});
    return out;
}

bool DBFILESPEC::CREATE(std::string_view path, const Array& layout, std::string driver, bool) {
    if (!driver.empty()) driver_ = UPPER(driver);
    if (!path.empty()) FULLPATH(path);
    // An empty path reuses the stored one. On failure layout_ and valid_ keep their earlier
    // values, while driver and path are already changed.
    if (!xbase::DbfTable::create(native_path(FULLPATH()), layout_from_array(layout), driver_)) return false;
    layout_ = layout_from_array(layout);
    valid_ = true;
    return true;
}

} // namespace kv
