#pragma once
// Field-spec classes of the designer table classes: one class per field,
// named after the designer class, an underscore and the field
// ("DBMELVOS_FM_ART"), each a FIELDSPEC with its hyperlabel, type, width,
// decimals, picture and optional rules. A table describes each class once
// with a FieldSpecDef; make_field_spec() creates an instance.
#include <memory>
#include <string>
#include <vector>

#include "platform/xbase/fieldspec.h"

namespace kv {

struct FieldSpecDef {
    std::string class_name;     // "DBMELVOS_FM_ART"
    std::string field;          // "ART": the hyperlabel's name
    std::string caption;
    std::string description;
    std::string help_context;
    std::string type = "C";
    long length = 0;
    long decimals = 0;
    std::string picture;
    // Optional rules, each with its own message text and help context.
    long min_length = 0;
    std::string min_length_msg, min_length_help;
    Usual range_min, range_max;
    std::string range_msg, range_help;
    Usual validation;
    std::string validation_msg, validation_help;
    bool required = false;
    std::string required_msg, required_help;
};

// A field spec of a named field-spec class.
class DesignerFieldSpec : public FIELDSPEC {
public:
    explicit DesignerFieldSpec(const FieldSpecDef& def);
    const char* class_name() const override { return class_name_.c_str(); }

private:
    std::string class_name_;
};

// The def with a lower bound of 0: a field whose values are never below
// zero, whose edit therefore takes no sign.
FieldSpecDef not_negative(FieldSpecDef def);

// A new field spec of the class.
FieldSpecPtr make_field_spec(const FieldSpecDef& def);
// Makes the class known by name (subclass of FIELDSPEC, creatable by name).
void register_field_spec_class(const FieldSpecDef& def);

} // namespace kv
