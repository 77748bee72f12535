#pragma once
// DBFILESPEC: the file spec of a DBF table together with its driver. Made
// from an existing table it reads the structure (raising the engine's open
// error when the driver cannot read the table, for example a DBFNTX spec on
// a table with an FPT memo); CREATE makes a new empty table from a layout.
#include <string>

#include "platform/runtime/usual.h"
#include "platform/xbase/dbftable.h"
#include "platform/xbase/filespec.h"

namespace kv {

class DBFILESPEC : public FILESPEC {
public:
    DBFILESPEC() = default;
    // Reads the table's structure when the file exists (errors go to the handler).
    explicit DBFILESPEC(std::string_view path, std::string driver = "DBFNTX");

    const char* class_name() const override { return "DBFILESPEC"; }

    const std::string& RDDNAME() const { return driver_; }
    // Rows {name, type, length, decimals}; empty when the table could not be read.
    Array DBSTRUCT() const;
    bool VALID() const { return valid_; }
    // Creates an empty table (with its memo file) at path from the layout rows.
    bool CREATE(std::string_view path, const Array& layout, std::string driver = "", bool open_after = false);

private:
    std::string driver_ = "DBFNTX";
    xbase::Layout layout_;
    bool valid_ = false;
};

} // namespace kv
