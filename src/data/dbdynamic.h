#pragma once
// DBDYNAMIC: a table server that decides itself whether it closes when its
// last window leaves (AUTOCLOSE), reads and writes fields by member name
// (NOIVARGET, NOIVARPUT) and can build field specs from the table's
// structure at run time (SETUPFS and companions).
#include <string>

#include "data/dbabstract.h"

namespace kv {

class DBDYNAMIC : public DBABSTRACT {
public:
    DBDYNAMIC() = default;
    const char* class_name() const override { return "DBDYNAMIC"; }

    // Opens through the engine, then AUTOCLOSE := TRUE.
    bool INIT(const Usual& file, const Usual& shared = Usual(), const Usual& read_only = Usual(),
              const Usual& driver = Usual()) override;

    bool AUTOCLOSE() const { return autoclose_; }
    bool AUTOCLOSE(bool on) { autoclose_ = on; return on; }

    // The caller's permission to close is replaced by AUTOCLOSE.
    bool UNREGISTERCLIENT(const ObjectPtr& client, bool ignored = true) override;

    // Member names the class does not have: a field of that name, else nothing.
    Usual NOIVARGET(Symbol name);
    Usual NOIVARPUT(Symbol name, const Usual& value);

    // ---- run-time field specs
    DBDYNAMIC& SETUPFS();
    // NIL until SETUPFS ran; else one pair {field symbol, field spec} per field.
    const Usual& FIELDSPECS() const { return fieldspecs_; }
    DBDYNAMIC& SETPICTURE(Symbol field, const std::string& picture);
    DBDYNAMIC& SETFIELDSPEC(Symbol field, FieldSpecPtr spec);
    FieldSpecPtr GETFIELDSPEC(Symbol field) const;
    DBDYNAMIC& SETDESCRIPTION(Symbol field, const Usual& description = Usual(), const Usual& help_context = Usual());

private:
    // The pair of the field (first exact symbol match), or null.
    Array* spec_entry(Symbol field) const;

    bool autoclose_ = false;
    Usual fieldspecs_;
};

} // namespace kv
