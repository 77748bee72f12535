#pragma once
// Index key and condition expressions: parsed once into a small tree,
// evaluated per record. Function names are looked up case-insensitively in
// a registry that the application extends with its own key functions.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/text.h"
#include "platform/runtime/usual.h"

namespace kv::xbase {

// The longest character value (the runtime's): no function or operator of an
// expression builds a longer one.
using kv::kMaxStringLength;

// What an expression sees of the current record.
class KeyRecord {
public:
    virtual ~KeyRecord() = default;
    // Position of a field (any case), -1 when the table has none of that name.
    virtual int field_index(std::string_view name) const = 0;
    virtual Usual field_value(int index) const = 0;
    virtual long recno() const = 0;
    virtual bool deleted() const = 0;
    // Identity of the field layout, so that resolved field positions can be kept.
    virtual const void* layout() const { return this; }
    // The record of another work area for ALIAS->FIELD; nullptr reads the
    // field from this record (an index key names its own table's alias).
    virtual const KeyRecord* alias_record(std::string_view alias) const { return nullptr; }
};

// A function callable from key expressions, with evaluated arguments.
using KeyFunction = std::function<Usual(const Array& args)>;

// Registers (or replaces) a function under a name, case-insensitively.
// Index builds call it from several threads at once: its value depends on
// its arguments alone.
void register_key_function(std::string_view name, KeyFunction fn);
bool key_function_known(std::string_view name);

struct KeyNode;

// Raised while parsing or evaluating; the message is German text for the user.
struct KeyExprError : std::exception {
    std::string message;
    explicit KeyExprError(std::string m) : message(std::move(m)) {}
    const char* what() const noexcept override { return message.c_str(); }
};

// One thread evaluates an expression at a time (its nodes keep field
// positions and argument lists between records).
class KeyExpr {
public:
    // Parses the text; throws KeyExprError on a syntax error or an unknown function.
    static std::shared_ptr<KeyExpr> parse(std::string_view text);

    const std::string& text() const { return text_; }
    // Throws KeyExprError for a field the record lacks or a type mismatch.
    Usual eval(const KeyRecord& rec) const;
    // Convenience for conditions: a non-logic result counts as FALSE.
    bool eval_logic(const KeyRecord& rec) const { return eval(rec).logic(); }
    // Resolves every field the expression names (in every branch) against the
    // record without evaluating; throws KeyExprError for the first it lacks.
    void check_fields(const KeyRecord& rec) const;
    // The record's positions of the fields the expression names (-1 for one
    // it lacks or one of another work area).
    std::vector<int> fields(const KeyRecord& rec) const;

    ~KeyExpr();
private:
    KeyExpr() = default;
    std::string text_;
    std::unique_ptr<KeyNode> root_;
};
using KeyExprPtr = std::shared_ptr<KeyExpr>;

} // namespace kv::xbase
