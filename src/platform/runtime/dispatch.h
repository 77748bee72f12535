#pragma once
// Members and classes by name. Each class registers its callable members
// (methods, read accesses, write accesses) and, when it can be created by
// name, a factory; lookups walk the class chain upwards. Only what is
// registered here can be reached by name: menu events, field access by
// name, creation of a window from a class symbol.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/usual.h"

namespace kv {

// A member: the object and the arguments (a write access gets the value as args[0]).
using MemberFn = std::function<Usual(Object& self, const Array& args)>;
// Creates an instance from the arguments of the creation.
using FactoryFn = std::function<ObjectPtr(const Array& args)>;
// Called for a member the chain does not have; nullopt when it does not take the name either.
enum class MemberKind { Method, Access, Assign };
using MissingFn = std::function<std::optional<Usual>(Object& self, MemberKind kind, Symbol name, const Array& args)>;

class ClassDef {
public:
    ClassDef& method(std::string_view name, MemberFn fn);
    ClassDef& access(std::string_view name, MemberFn fn);
    ClassDef& assign(std::string_view name, MemberFn fn);
    ClassDef& factory(FactoryFn fn);
    ClassDef& on_missing(MissingFn fn);

    // Typed forms: fn(T& self, const Array& args) -> Usual (or void).
    template <class T, class F> ClassDef& method(std::string_view name, F fn) { return method(name, wrap<T>(std::move(fn))); }
    template <class T, class F> ClassDef& access(std::string_view name, F fn) { return access(name, wrap<T>(std::move(fn))); }
    template <class T, class F> ClassDef& assign(std::string_view name, F fn) { return assign(name, wrap<T>(std::move(fn))); }

    const std::string& name() const { return name_; }
    const std::string& parent() const { return parent_; }

private:
    friend struct ClassRegistryAccess;
    template <class T, class F> static MemberFn wrap(F fn) {
        return [fn = std::move(fn)](Object& self, const Array& args) -> Usual {
            auto* t = dynamic_cast<T*>(&self);
            if (!t) return Usual();
            if constexpr (std::is_void_v<decltype(fn(*t, args))>) { fn(*t, args); return Usual(); }
            else return Usual(fn(*t, args));
        };
    }
    std::string name_;
    std::string parent_;
    std::vector<std::pair<std::string, MemberFn>> methods_, accesses_, assigns_;
    FactoryFn factory_;
    MissingFn missing_;
};

// Defines (or returns the existing definition of) a class; the parent may be
// named before it is defined. Names are case-insensitive (kept upper case).
ClassDef& define_class(std::string_view name, std::string_view parent = {});
bool class_exists(std::string_view name);
// A copy of the class's definition (nullopt for an unknown class), and
// putting such a copy back in place (nullopt removes the class): what a
// stand-in registered under a class's name for a while is undone with.
std::optional<ClassDef> class_definition(std::string_view name);
void restore_class_definition(std::string_view name, const std::optional<ClassDef>& def);
// True when the class has a factory (can be created by name).
bool class_creatable(std::string_view name);
// Parent class name ("" at the root or for an unknown class).
std::string class_parent(std::string_view name);
// True when cls is base or one of its subclasses.
bool class_derives_from(std::string_view cls, std::string_view base);

// The object's class name (upper case).
std::string class_name_of(const Object& o);
// Class membership including subclasses; follows the registered chain.
bool is_instance_of(const Object& o, std::string_view cls);

bool has_method(const Object& o, std::string_view name);
bool has_access(const Object& o, std::string_view name);
bool has_assign(const Object& o, std::string_view name);

// Calls a member; a name the class does not have raises the runtime error
// "no member" (EG_NOMETHOD / EG_NOVARMETHOD) and returns the handler's answer.
Usual send(Object& o, std::string_view name, const Array& args = {});
Usual ivar_get(Object& o, std::string_view name);
Usual ivar_put(Object& o, std::string_view name, const Usual& value);
// Calls the implementation of the named class (or the nearest base above it that has the member).
Usual send_class(Object& o, std::string_view cls, std::string_view name, const Array& args = {});
// Quiet form: false (and nothing raised) when the member is missing.
bool try_send(Object& o, std::string_view name, const Array& args, Usual* result = nullptr);

// Creates an instance of a registered class; an unknown class or one
// without a factory raises an error and gives a null object.
ObjectPtr create_instance(std::string_view cls, const Array& args = {});

} // namespace kv
