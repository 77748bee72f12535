/*
 * A table server that takes its field descriptions from the open table instead of from a designed
 * class. SETUPFS reads the structure and builds a list of {field symbol, spec} entries, and the
 * picture, spec and description methods then look up and change entries in that list. Until
 * SETUPFS has run they find nothing and do nothing. Access by name to a member the class chain
 * lacks is passed on to the table field of that name.
 */
#include "data/dbdynamic.h"

#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

const bool registered = [] {
    define_class("DBABSTRACT", "DBSERVER");
    define_class("DBDYNAMIC", "DBABSTRACT")
        .access<DBDYNAMIC>("AUTOCLOSE", [](DBDYNAMIC& s, const Array&) { return s.AUTOCLOSE(); })
        .assign<DBDYNAMIC>("AUTOCLOSE", [](DBDYNAMIC& s, const Array& a) { return s.AUTOCLOSE(!a.empty() && a[0].logic()); })
        .access<DBDYNAMIC>("FIELDSPECS", [](DBDYNAMIC& s, const Array&) { return s.FIELDSPECS(); })
        // A member name the chain lacks reads or writes the field of that name.
        .on_missing([](Object& self, MemberKind kind, Symbol name, const Array& args) -> std::optional<Usual> {
            auto* s = dynamic_cast<DBDYNAMIC*>(&self);
            // Only reads and writes can mean a field; method calls are declined.
            if (!s || kind == MemberKind::Method) return std::nullopt;
            if (kind == MemberKind::Access) return s->NOIVARGET(name);
            // An assignment without a value writes NIL.
            return s->NOIVARPUT(name, args.empty() ? Usual() : args[0]);
        });
    return true;
}();

// Input template of a field by its type: text "X...", numbers "9..." with the
// decimal point at its place, dates "99.99.9999", nothing for other types.
std::string picture_for(const std::string& type, long len, long dec) {
    // max keeps a negative length from turning into a huge size_t.
    if (type == "C") return std::string(static_cast<std::size_t>(std::max(0L, len)), 'X');
    if (type == "N") {
        if (dec > 0)
            return std::string(static_cast<std::size_t>(std::max(0L, len - dec - 1)), '9') + "." +
                   std::string(static_cast<std::size_t>(dec), '9');
        // The branch above gives one place to the decimal point: length 8 with 2 decimals makes 8
        // - 2 - 1 = 5 nines, a point and 2 nines, "99999.99".
        return std::string(static_cast<std::size_t>(std::max(0L, len)), '9');
    }
    if (type == "D") return "99.99.9999";
    return {};
}

} // namespace

bool DBDYNAMIC::INIT(const Usual& file, const Usual& shared, const Usual& read_only, const Usual& driver) {
    KV_ROUTINE("DBDYNAMIC:INIT");
    bool ok = DBABSTRACT::INIT(file, shared, read_only, driver);
    // Set whatever the open returned, so a repeated INIT also undoes an earlier AUTOCLOSE of
    // false.
    autoclose_ = true;
    return ok;
}

// The caller's flag is ignored; autoclose_ is passed on in its place.
bool DBDYNAMIC::UNREGISTERCLIENT(const ObjectPtr& client, bool) {
    return DBABSTRACT::UNREGISTERCLIENT(client, autoclose_);
}

Usual DBDYNAMIC::NOIVARGET(Symbol name) {
    // A null or unknown name gives NIL without reaching FIELDGET.
    if (name.null() || FIELDPOS(Usual(name)) <= 0) return Usual();
    return FIELDGET(Usual(name));
}

Usual DBDYNAMIC::NOIVARPUT(Symbol name, const Usual& value) {
    if (name.null() || FIELDPOS(Usual(name)) <= 0) return Usual();
    return FIELDPUT(Usual(name), value);
}

// Needs an open table. A second call builds the list afresh, and pictures, specs and descriptions
// set in between are lost from it.
DBDYNAMIC& DBDYNAMIC::SETUPFS() {
    KV_ROUTINE("DBDYNAMIC:SETUPFS");
    const Array structure = DBSTRUCT();
    const long n = FCOUNT();
    Array specs;
    specs.reserve(static_cast<std::size_t>(n));
    for (long i = 1; i <= n; ++i) {
        // Fields count from 1, the rows of the structure array from 0.
        const Array& row = *structure[static_cast<std::size_t>(i - 1)].array();
        const Symbol sym = FIELDSYM(i);
        const std::string type = row[1].str();
        const long len = static_cast<long>(row[2].integer());
        const long dec = static_cast<long>(row[3].integer());
        auto spec = std::make_shared<kv::FIELDSPEC>(make_hyperlabel(sym.name(), sym.name()), type, len, dec);
        spec->PICTURE(picture_for(type, len, dec));
        specs.emplace_back(Array{Usual(sym), Usual(spec)});
        // List entry and data field get the same spec object, so a picture set later through
        // SETPICTURE changes the spec the data field was given, as long as the entry has not been
        // replaced.
        SETDATAFIELD(i, std::make_shared<kv::DATAFIELD>(sym, spec));
    }
    fieldspecs_ = Usual(std::move(specs));
    return *this;
}

// Returns a pointer into the stored list, so callers change fieldspecs_ in place although the
// method is const. Do not keep it across SETUPFS, which replaces the list.
Array* DBDYNAMIC::spec_entry(Symbol field) const {
    if (!fieldspecs_.is_array()) return nullptr;
    for (const auto& e : *fieldspecs_.array()) {
        if (!e.is_array() || e.array()->size() < 2) continue;
        if ((*e.array())[0].symbol() == field) return e.array().get();
    }
    return nullptr;
}

DBDYNAMIC& DBDYNAMIC::SETPICTURE(Symbol field, const std::string& picture) {
    // An unknown field, or an entry without a spec, is passed over silently.
    if (Array* e = spec_entry(field))
        if (auto spec = (*e)[1].as<kv::FIELDSPEC>()) spec->PICTURE(picture);
    return *this;
}

DBDYNAMIC& DBDYNAMIC::SETFIELDSPEC(Symbol field, FieldSpecPtr spec) {
    // Changes the list only; the data field installed by SETUPFS is not touched.
    if (Array* e = spec_entry(field)) (*e)[1] = Usual(std::move(spec));
    return *this;
}

FieldSpecPtr DBDYNAMIC::GETFIELDSPEC(Symbol field) const {
    Array* e = spec_entry(field);
    return e ? (*e)[1].as<kv::FIELDSPEC>() : nullptr;
}

// Builds a new label and a new spec from the old ones, keeping name, caption, type, length and
// decimals. Call SETPICTURE after this method, not before, if the entry is to have a picture.
DBDYNAMIC& DBDYNAMIC::SETDESCRIPTION(Symbol field, const Usual& description, const Usual& help_context) {
    Array* e = spec_entry(field);
    if (!e) return *this;
    auto old = (*e)[1].as<kv::FIELDSPEC>();
    if (!old) return *this;
    const HyperLabelPtr& lbl = old->HYPERLABEL();
    // An argument that is not a string, such as NIL, keeps the old text, while an empty string
    // replaces it.
    std::string desc = description.is_string() ? description.str() : (lbl ? lbl->DESCRIPTION() : std::string());
    std::string help = help_context.is_string() ? help_context.str() : (lbl ? lbl->HELPCONTEXT() : std::string());
    auto label = std::make_shared<kv::HYPERLABEL>(lbl ? lbl->NAMESYM() : field, lbl ? lbl->CAPTION() : std::string(),
                                              std::move(desc), std::move(help));
    // The new spec carries no picture; the installed data field keeps the old spec.
    (*e)[1] = Usual(std::make_shared<kv::FIELDSPEC>(label, old->TYPE(), old->LENGTH(), old->DECIMALS()));
    return *this;
}

} // namespace kv
