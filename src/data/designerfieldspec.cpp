/*
 * Turns a FieldSpecDef into a working field spec: the constructor passes on the basic layout and
 * sets only the rules the def fills in. The same def can be registered as a class, whose factory
 * then builds a new instance for each creation.
 */
#include "data/designerfieldspec.h"

#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {
// A rule's message label, only when it has a text or a help context.
HyperLabelPtr message_label(const FieldSpecDef& def, const std::string& text, const std::string& help) {
    if (text.empty() && help.empty()) return nullptr;
    return make_hyperlabel(def.field, text, text, help);
}
} // namespace

DesignerFieldSpec::DesignerFieldSpec(const FieldSpecDef& def)
    : FIELDSPEC(make_hyperlabel(def.field, def.caption, def.description, def.help_context), def.type, def.length,
                def.decimals),
      class_name_(UPPER(def.class_name)) {
    if (!def.picture.empty()) PICTURE(def.picture);
    if (def.min_length > 0) SETMINLENGTH(def.min_length, message_label(def, def.min_length_msg, def.min_length_help));
    // One bound is enough, the other goes along as NIL: not_negative relies on this when it sets
    // just the minimum.
    if (!def.range_min.is_nil() || !def.range_max.is_nil())
        SETRANGE(def.range_min, def.range_max, message_label(def, def.range_msg, def.range_help));
    if (!def.validation.is_nil()) SETVALIDATION(def.validation, message_label(def, def.validation_msg, def.validation_help));
    if (def.required) SETREQUIRED(true, message_label(def, def.required_msg, def.required_help));
}

FieldSpecDef not_negative(FieldSpecDef def) {
    def.range_min = Usual(0L);
    return def;
}

FieldSpecPtr make_field_spec(const FieldSpecDef& def) { return std::make_shared<DesignerFieldSpec>(def); }

void register_field_spec_class(const FieldSpecDef& def) {
    // The factory holds its own copy of def, so it does not depend on the caller's record staying
    // alive.
    define_class(def.class_name, "FIELDSPEC").factory([def](const Array&) -> ObjectPtr { return make_field_spec(def); });
}

} // namespace kv
