#pragma once
// DATAFIELD: a field of a data server as the windows see it: its name
// symbol, its label and its field spec.
#include <memory>

#include "platform/runtime/hyperlabel.h"
#include "platform/xbase/fieldspec.h"

namespace kv {

class DATAFIELD : public Object {
public:
    DATAFIELD() = default;
    DATAFIELD(Symbol name, FieldSpecPtr spec) : DATAFIELD(make_hyperlabel(name.name(), name.name()), std::move(spec)) {}
    DATAFIELD(HyperLabelPtr label, FieldSpecPtr spec) : label_(std::move(label)), spec_(std::move(spec)) {}

    const char* class_name() const override { return "DATAFIELD"; }

    Symbol NAMESYM() const { return label_ ? label_->NAMESYM() : Symbol(); }
    std::string NAME() const { return label_ ? label_->NAME() : std::string(); }
    const HyperLabelPtr& HYPERLABEL() const { return label_; }
    void HYPERLABEL(HyperLabelPtr l) { label_ = std::move(l); }
    const FieldSpecPtr& FIELDSPEC() const { return spec_; }
    void FIELDSPEC(FieldSpecPtr s) { spec_ = std::move(s); }

private:
    HyperLabelPtr label_;
    FieldSpecPtr spec_;
};
using DataFieldPtr = std::shared_ptr<DATAFIELD>;

} // namespace kv
