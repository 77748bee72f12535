#pragma once
// FIELDSPEC: what a field holds (type letter, width, decimals), how it is
// shown (picture) and the rules a value must pass. The standard validation
// checks the type and the fit in width and decimals; optional rules add a
// minimum length, a range, a validation block and the required flag.
#include <memory>
#include <string>

#include "platform/runtime/hyperlabel.h"
#include "platform/runtime/usual.h"

namespace kv {

class FIELDSPEC : public Object {
public:
    FIELDSPEC() = default;
    FIELDSPEC(HyperLabelPtr label, std::string type, long length, long decimals = 0);
    FIELDSPEC(std::string_view name, std::string type, long length, long decimals = 0);

    const char* class_name() const override { return "FIELDSPEC"; }

    const HyperLabelPtr& HYPERLABEL() const { return label_; }
    void HYPERLABEL(HyperLabelPtr l) { label_ = std::move(l); }
    Symbol NAMESYM() const { return label_ ? label_->NAMESYM() : Symbol(); }
    std::string NAME() const { return label_ ? label_->NAME() : std::string(); }

    // DBF type letter "C", "N", "D", "L" or "M".
    const std::string& TYPE() const { return type_; }
    // Runtime type of the values ("C" for C and M fields, "N", "D", "L").
    std::string VALTYPE() const { return type_ == "M" ? std::string("C") : type_; }
    long LENGTH() const { return length_; }
    long DECIMALS() const { return decimals_; }
    // Reshaping keeps the picture, the rules and their messages.
    void SETTYPE(const std::string& type);
    void SETLENGTH(long length) { length_ = length; }
    void DECIMALS(long decimals) { decimals_ = decimals; }
    const std::string& PICTURE() const { return picture_; }
    void PICTURE(std::string p) { picture_ = std::move(p); }

    // Optional rules, each with its own message label (NIL: the standard text).
    long MINLENGTH() const { return min_length_; }
    void SETMINLENGTH(long n, HyperLabelPtr message = nullptr) { min_length_ = n; min_length_msg_ = std::move(message); }
    const Usual& MIN() const { return min_; }
    const Usual& MAX() const { return max_; }
    void SETRANGE(Usual min, Usual max, HyperLabelPtr message = nullptr) { min_ = std::move(min); max_ = std::move(max); range_msg_ = std::move(message); }
    const Usual& VALIDATION() const { return validation_; }
    void SETVALIDATION(Usual block, HyperLabelPtr message = nullptr) { validation_ = std::move(block); validation_msg_ = std::move(message); }
    bool REQUIRED() const { return required_; }
    void SETREQUIRED(bool on, HyperLabelPtr message = nullptr) { required_ = on; required_msg_ = std::move(message); }
    // The two message labels a field spec carries directly.
    const HyperLabelPtr& WRONGTYPEMESSAGE() const { return wrong_type_msg_; }
    void WRONGTYPEMESSAGE(HyperLabelPtr m) { wrong_type_msg_ = std::move(m); }
    const HyperLabelPtr& WRONGLENGTHMESSAGE() const { return wrong_length_msg_; }
    void WRONGLENGTHMESSAGE(HyperLabelPtr m) { wrong_length_msg_ = std::move(m); }

    // The label of the last failed validation; null after a passed one.
    const HyperLabelPtr& STATUS() const { return status_; }
    void STATUS(HyperLabelPtr s) { status_ = std::move(s); }

    // Checks a value against type, width and the rules; sets STATUS.
    bool PERFORMVALIDATIONS(const Usual& value, const Usual& control = Usual());
    bool VALIDATE(const Usual& value) { return PERFORMVALIDATIONS(value); }

private:
    bool fail(const HyperLabelPtr& own, const std::string& text);

    HyperLabelPtr label_;
    std::string type_ = "C";
    long length_ = 0;
    long decimals_ = 0;
    std::string picture_;
    long min_length_ = 0;
    HyperLabelPtr min_length_msg_;
    Usual min_, max_;
    HyperLabelPtr range_msg_;
    Usual validation_;
    HyperLabelPtr validation_msg_;
    bool required_ = false;
    HyperLabelPtr required_msg_;
    HyperLabelPtr wrong_type_msg_, wrong_length_msg_;
    HyperLabelPtr status_;
};
using FieldSpecPtr = std::shared_ptr<FIELDSPEC>;

} // namespace kv
