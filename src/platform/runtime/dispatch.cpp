/*
 * Keeps a registry of classes by upper-case name and calls members on objects through it.
 * Registration fills a ClassDef with functions; a call searches the class and then its parents,
 * next tries the nearest on_missing handler, and finally raises a "no member" error. The registry
 * is shared by the whole program, so a class must be registered before its members can be reached.
 * The parent links are names, resolved anew at each lookup.
 */
#include "platform/runtime/dispatch.h"

#include <map>
#include <memory>

#include "platform/runtime/classquery.h"
#include "platform/runtime/error.h"
#include "platform/runtime/text.h"

namespace kv {

// Friend of ClassDef: the functions of this file reach its private lists through here. The lookup
// helpers member_of and lookup expect a member name already in upper case, while class names are
// converted in find and make.
struct ClassRegistryAccess {
    static std::map<std::string, std::unique_ptr<ClassDef>>& classes() {
        // Created on first use, so classes may be registered from static initialisers in other
        // files. The map holds pointers, so a ClassDef stays at its address while other classes
        // are added.
        static std::map<std::string, std::unique_ptr<ClassDef>> c;
        return c;
    }
    static const ClassDef* find(std::string_view name) {
        auto& c = classes();
        auto it = c.find(UPPER(name));
        return it == c.end() ? nullptr : it->second.get();
    }
    static ClassDef& make(std::string_view name, std::string_view parent) {
        auto& slot = classes()[UPPER(name)];
        // Defining a known class again extends the existing definition. An empty parent leaves the
        // recorded one untouched; a given parent replaces it.
        if (!slot) {
            slot = std::make_unique<ClassDef>();
            slot->name_ = UPPER(name);
        }
        if (!parent.empty()) slot->parent_ = UPPER(parent);
        return *slot;
    }
    static const MemberFn* member_of(const ClassDef& c, MemberKind k, const std::string& n) {
        const auto& list = k == MemberKind::Method ? c.methods_ : k == MemberKind::Access ? c.accesses_ : c.assigns_;
        for (const auto& [name, fn] : list)
            if (name == n) return &fn;
        return nullptr;
    }
    // Walks the chain from cls; guards against a loop in a bad definition.
    static const MemberFn* lookup(std::string_view cls, MemberKind k, const std::string& n) {
        const ClassDef* c = find(cls);
        for (int depth = 0; c && depth < 64; ++depth) {
            // The nearest class wins, so a subclass's member hides one of the same name further
            // up. The pointer leads into the class's member list, and adding members to that list
            // can invalidate it.
            if (const MemberFn* fn = member_of(*c, k, n)) return fn;
            // A parent that is named but not registered ends the walk like a root.
            c = c->parent_.empty() ? nullptr : find(c->parent_);
        }
        return nullptr;
    }
    static const MissingFn* missing(std::string_view cls) {
        const ClassDef* c = find(cls);
        for (int depth = 0; c && depth < 64; ++depth) {
            // Only the nearest handler is returned; one further up is not asked when this one
            // declines.
            if (c->missing_) return &c->missing_;
            c = c->parent_.empty() ? nullptr : find(c->parent_);
        }
        return nullptr;
    }
    static const FactoryFn* factory(std::string_view cls) {
        const ClassDef* c = find(cls);
        // Factories are not inherited. A subclass without its own cannot be created by name,
        // rather than yielding an instance of its parent.
        return c && c->factory_ ? &c->factory_ : nullptr;
    }
    static void add(std::vector<std::pair<std::string, MemberFn>>& list, std::string_view name, MemberFn fn) {
        std::string n = UPPER(name);
        // Registering a name again replaces the function in place, so a list holds each name at
        // most once.
        for (auto& [k, f] : list)
            if (k == n) { f = std::move(fn); return; }
        list.emplace_back(std::move(n), std::move(fn));
    }
    static void add_method(ClassDef& c, std::string_view n, MemberFn f) { add(c.methods_, n, std::move(f)); }
    static void add_access(ClassDef& c, std::string_view n, MemberFn f) { add(c.accesses_, n, std::move(f)); }
    static void add_assign(ClassDef& c, std::string_view n, MemberFn f) { add(c.assigns_, n, std::move(f)); }
    static void set_factory(ClassDef& c, FactoryFn f) { c.factory_ = std::move(f); }
    static void set_missing(ClassDef& c, MissingFn f) { c.missing_ = std::move(f); }
};

using R = ClassRegistryAccess;

// The registration methods return the definition itself so that calls can be chained.
ClassDef& ClassDef::method(std::string_view name, MemberFn fn) { R::add_method(*this, name, std::move(fn)); return *this; }
ClassDef& ClassDef::access(std::string_view name, MemberFn fn) { R::add_access(*this, name, std::move(fn)); return *this; }
ClassDef& ClassDef::assign(std::string_view name, MemberFn fn) { R::add_assign(*this, name, std::move(fn)); return *this; }
ClassDef& ClassDef::factory(FactoryFn fn) { R::set_factory(*this, std::move(fn)); return *this; }
ClassDef& ClassDef::on_missing(MissingFn fn) { R::set_missing(*this, std::move(fn)); return *this; }

ClassDef& define_class(std::string_view name, std::string_view parent) { return R::make(name, parent); }
bool class_exists(std::string_view name) { return R::find(name) != nullptr; }
bool class_has_method(std::string_view cls, std::string_view name) {
    return R::lookup(cls, MemberKind::Method, UPPER(name)) != nullptr;
}
std::optional<ClassDef> class_definition(std::string_view name) {
    const ClassDef* c = R::find(name);
    return c ? std::optional<ClassDef>(*c) : std::nullopt;
}
void restore_class_definition(std::string_view name, const std::optional<ClassDef>& def) {
    // The copy is assigned into the registered object, parent and handlers included, so references
    // from define_class stay valid. Without a copy the entry is destroyed, and such references
    // must no longer be used.
    if (def) R::make(name, {}) = *def;
    else R::classes().erase(UPPER(name));
}
bool class_creatable(std::string_view name) { return R::factory(name) != nullptr; }
std::string class_parent(std::string_view name) {
    const ClassDef* c = R::find(name);
    return c ? c->parent() : std::string();
}

bool class_derives_from(std::string_view cls, std::string_view base) {
    std::string b = UPPER(base);
    std::string c = UPPER(cls);
    for (int depth = 0; !c.empty() && depth < 64; ++depth) {
        // Names are compared before the registry is asked, so even an unregistered class counts as
        // derived from itself. The depth limit ends the walk when parents form a loop.
        if (c == b) return true;
        c = class_parent(c);
    }
    return false;
}

std::string class_name_of(const Object& o) { return UPPER(o.class_name()); }

// The object side lives with the class registry it follows.
bool Object::is_instance_of(std::string_view cls) const {
    // Follows the registered class chain, so subclasses count.
    return class_derives_from(class_name(), cls);
}

bool is_instance_of(const Object& o, std::string_view cls) { return o.is_instance_of(cls); }

bool has_method(const Object& o, std::string_view name) {
    // Only registered members count: a name that an on_missing handler would take still gives
    // false. The access and assign checks work the same way.
    return R::lookup(class_name_of(o), MemberKind::Method, UPPER(name)) != nullptr;
}
bool has_access(const Object& o, std::string_view name) {
    return R::lookup(class_name_of(o), MemberKind::Access, UPPER(name)) != nullptr;
}
bool has_assign(const Object& o, std::string_view name) {
    return R::lookup(class_name_of(o), MemberKind::Assign, UPPER(name)) != nullptr;
}

namespace {

Usual no_member(const Object& o, MemberKind kind, const std::string& name) {
    auto e = std::make_shared<Error>();
    // Read and write accesses share one error code; the description carries the class and member,
    // for example "no member WINDOW:SHOW".
    e->GENCODE = kind == MemberKind::Method ? EG_NOMETHOD : EG_NOVARMETHOD;
    e->SEVERITY = ES_ERROR;
    e->SUBSYSTEM = "BASE";
    // Without an installed handler, raise_error then returns logical false instead of throwing.
    e->CANDEFAULT = true;
    e->OPERATION = name;
    e->FUNCSYM = Symbol(name);
    e->ARG = class_name_of(o);
    e->DESCRIPTION = "no member " + class_name_of(o) + ":" + name;
    return raise_error(e);
}

Usual call(Object& o, std::string_view cls, MemberKind kind, std::string_view name, const Array& args) {
    std::string n = UPPER(name);
    // The whole chain is searched for a real member first, so an inherited member goes before a
    // subclass's on_missing handler. That handler gets the upper-case name and declines with
    // nullopt, which leads to the error.
    if (const MemberFn* fn = R::lookup(cls, kind, n)) return (*fn)(o, args);
    if (const MissingFn* m = R::missing(cls)) {
        if (auto r = (*m)(o, kind, Symbol(n), args)) return *r;
    }
    return no_member(o, kind, n);
}

} // namespace

Usual send(Object& o, std::string_view name, const Array& args) {
    return call(o, class_name_of(o), MemberKind::Method, name, args);
}
Usual ivar_get(Object& o, std::string_view name) {
    return call(o, class_name_of(o), MemberKind::Access, name, {});
}
Usual ivar_put(Object& o, std::string_view name, const Usual& value) {
    return call(o, class_name_of(o), MemberKind::Assign, name, Array{value});
}
Usual send_class(Object& o, std::string_view cls, std::string_view name, const Array& args) {
    // The search starts at cls instead of the object's own class, which lets an override call the
    // implementation it hides. The object passed on is still o.
    return call(o, cls, MemberKind::Method, name, args);
}

bool try_send(Object& o, std::string_view name, const Array& args, Usual* result) {
    // Goes straight to lookup, past on_missing and the error. An empty method result still returns
    // true, and result may be null when the value is not wanted.
    const MemberFn* fn = R::lookup(class_name_of(o), MemberKind::Method, UPPER(name));
    if (!fn) return false;
    Usual r = (*fn)(o, args);
    if (result) *result = std::move(r);
    return true;
}

ObjectPtr create_instance(std::string_view cls, const Array& args) {
    if (const FactoryFn* f = R::factory(cls)) return (*f)(args);
    auto e = std::make_shared<Error>();
    e->GENCODE = EG_NOFUNC;
    e->SUBSYSTEM = "BASE";
    e->CANDEFAULT = true;
    e->OPERATION = "CREATEINSTANCE";
    e->ARG = UPPER(cls);
    e->DESCRIPTION = "no class " + UPPER(cls);
    // The handler's answer is dropped: when raise_error returns, the caller gets a null object and
    // must test for it.
    raise_error(e);
    return nullptr;
}

} // namespace kv
