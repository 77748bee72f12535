#pragma once
// Dynamic values: what the registry, the edit buffers, field reads and the
// order rows of the table servers hold.
#include <compare>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "platform/runtime/date.h"

namespace kv {

// An interned upper-case name, compared by identity.
class Symbol {
public:
    Symbol() = default;
    explicit Symbol(std::string_view name);
    const std::string& name() const;       // "" for the null symbol
    bool null() const { return p_ == nullptr; }
    bool operator==(const Symbol& o) const { return p_ == o.p_; }
    bool operator==(std::string_view name) const; // case-insensitive
private:
    const std::string* p_ = nullptr;
};

class Usual;
using Array = std::vector<Usual>;
using ArrayPtr = std::shared_ptr<Array>;

// Base of every object a dynamic value can hold (windows, servers, fonts, INI files...).
class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;
    // The object's own class name, upper case ("FONT", "INIFILE").
    virtual const char* class_name() const { return "OBJECT"; }
    // True when the object is of the named class or one of its subclasses.
    virtual bool is_instance_of(std::string_view cls) const;
    // Releases what the object holds (windows, files); the object stays valid.
    virtual void DESTROY() {}
};
using ObjectPtr = std::shared_ptr<Object>;

using CodeBlock = std::function<Usual(const Array& args)>;
using CodeBlockPtr = std::shared_ptr<CodeBlock>;

enum class UsualType { Nil, String, Number, Logic, Date, Array, Object, Symbol, Block };

class Usual {
public:
    Usual() = default;
    Usual(std::nullptr_t) {}
    Usual(std::string s) : v_(std::move(s)) {}
    Usual(const char* s) : v_(std::string(s)) {}
    Usual(std::string_view s) : v_(std::string(s)) {}
    Usual(double d) : v_(d) {}
    Usual(int i) : v_(static_cast<double>(i)) {}
    Usual(long i) : v_(static_cast<double>(i)) {}
    Usual(long long i) : v_(static_cast<double>(i)) {}
    Usual(unsigned i) : v_(static_cast<double>(i)) {}
    Usual(bool b) : v_(b) {}
    Usual(Date d) : v_(d) {}
    Usual(Array a) : v_(std::make_shared<Array>(std::move(a))) {}
    Usual(ArrayPtr a) : v_(std::move(a)) {}
    Usual(ObjectPtr o) : v_(std::move(o)) {}
    template <class T, class = std::enable_if_t<std::is_base_of_v<Object, T>>>
    Usual(std::shared_ptr<T> o) : v_(ObjectPtr(std::move(o))) {}
    Usual(Symbol s) : v_(s) {}
    Usual(CodeBlock b) : v_(std::make_shared<CodeBlock>(std::move(b))) {}

    UsualType type() const { return static_cast<UsualType>(v_.index()); }
    bool is_nil() const { return v_.index() == 0; }
    bool is_string() const { return type() == UsualType::String; }
    bool is_number() const { return type() == UsualType::Number; }
    bool is_logic() const { return type() == UsualType::Logic; }
    bool is_date() const { return type() == UsualType::Date; }
    bool is_array() const { return type() == UsualType::Array; }
    bool is_object() const { return type() == UsualType::Object; }
    bool is_symbol() const { return type() == UsualType::Symbol; }
    bool is_block() const { return type() == UsualType::Block; }

    // Typed reads; a value of another type reads as the type's empty value.
    const std::string& str() const;
    double num() const { return is_number() ? std::get<double>(v_) : 0.0; }
    long long integer() const { return static_cast<long long>(num()); }
    bool logic() const { return is_logic() && std::get<bool>(v_); }
    Date date() const { return is_date() ? std::get<Date>(v_) : Date(); }
    const ArrayPtr& array() const;
    const ObjectPtr& object() const;
    template <class T> std::shared_ptr<T> as() const { return std::dynamic_pointer_cast<T>(object()); }
    Symbol symbol() const { return is_symbol() ? std::get<Symbol>(v_) : Symbol(); }
    Usual eval(const Array& args = {}) const;

    // xBase "empty": NIL, blank string, 0, FALSE, empty date, empty array.
    bool empty() const;
    bool operator==(const Usual& o) const;

private:
    std::variant<std::monostate, std::string, double, bool, Date, ArrayPtr, ObjectPtr, Symbol, CodeBlockPtr> v_;
};

// The empty value of a runtime type code (used by the error handler's ignore outcome).
Usual empty_value_of(UsualType t);

} // namespace kv
