/*
 * Implements interned names and the reads, emptiness test and comparison of dynamic values. The
 * typed reads check the type first and hand out a shared empty value on a mismatch, so callers may
 * read without asking.
 */
#include "platform/runtime/usual.h"

#include <mutex>
#include <unordered_set>

#include "platform/runtime/text.h"

namespace kv {

namespace {
// Symbols point at the strings in this set. Its elements keep their addresses when it grows, but
// erasing one would leave dangling symbols.
std::unordered_set<std::string>& symbol_table() {
    static std::unordered_set<std::string> t;
    return t;
}
} // namespace

Symbol::Symbol(std::string_view name) {
    static std::mutex m;
    std::lock_guard<std::mutex> lock(m);
    p_ = &*symbol_table().insert(UPPER(name)).first;
}

const std::string& Symbol::name() const {
    static const std::string none;
    return p_ ? *p_ : none;
}

bool Symbol::operator==(std::string_view name) const {
    // Compares text without interning the name. The null symbol equals no name, not even "".
    return p_ && UPPER(name) == *p_;
}

const std::string& Usual::str() const {
    static const std::string none;
    return is_string() ? std::get<std::string>(v_) : none;
}
const ArrayPtr& Usual::array() const {
    static const ArrayPtr none;
    return is_array() ? std::get<ArrayPtr>(v_) : none;
}
const ObjectPtr& Usual::object() const {
    static const ObjectPtr none;
    return is_object() ? std::get<ObjectPtr>(v_) : none;
}
Usual Usual::eval(const Array& args) const {
    if (!is_block()) return Usual();
    return (*std::get<CodeBlockPtr>(v_))(args);
}

bool Usual::empty() const {
    switch (type()) {
    case UsualType::Nil: return true;
    case UsualType::String: return ALLTRIM(str()).empty();
    case UsualType::Number: return num() == 0;
    case UsualType::Logic: return !logic();
    case UsualType::Date: return date().empty();
    case UsualType::Array: return !array() || array()->empty();
    case UsualType::Object: return !object();
    case UsualType::Symbol: return symbol().null();
    case UsualType::Block: return false;
    }
    return true;
}

bool Usual::operator==(const Usual& o) const {
    // Nothing is converted: 0 and NIL differ, though both are empty.
    if (type() != o.type()) return false;
    switch (type()) {
    // Arrays are equal by identity or element by element; blocks and objects only when both share
    // the same pointer.
    case UsualType::Array: return array() == o.array() || (array() && o.array() && *array() == *o.array());
    case UsualType::Block: return std::get<CodeBlockPtr>(v_) == std::get<CodeBlockPtr>(o.v_);
    default: return v_ == o.v_;
    }
}

Usual empty_value_of(UsualType t) {
    switch (t) {
    case UsualType::String: return Usual(std::string());
    case UsualType::Number: return Usual(0);
    case UsualType::Logic: return Usual(false);
    case UsualType::Date: return Usual(Date());
    case UsualType::Array: return Usual(Array{});
    default: return Usual();
    }
}

} // namespace kv
