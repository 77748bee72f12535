/*
 * Builds recording owner classes at run time. The first OWNERDOUBLE constructed defines one class
 * per entry of kForms; each object then picks its class by name through class_. Calls and assigns
 * reaching the defined members end up as text lines in the object's log, in the order they happen.
 */
#include "controls/ownerdouble.h"

#include <mutex>

#include "platform/runtime/dispatch.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

// Numbers are written without decimals, and a null object falls through to NIL.
std::string shown(const Usual& v) {
    if (v.is_logic()) return v.logic() ? ".T." : ".F.";
    if (v.is_object() && v.object()) return class_name_of(*v.object());
    if (v.is_string()) return "\"" + v.str() + "\"";
    if (v.is_number()) return ALLTRIM(STR(v.num(), 20, 0));
    return "NIL";
}

// The handler keeps the bare pointer, so name must outlive the class; the string literals passed
// below do.
void record_method(ClassDef& c, const char* name) {
    c.method<OWNERDOUBLE>(name, [name](OWNERDOUBLE& o, const Array& a) {
        std::string line = name;
        for (const Usual& v : a) line += " " + shown(v);
        o.log.push_back(line);
    });
}

void record_assign(ClassDef& c, const char* name) {
    c.assign<OWNERDOUBLE>(name, [name](OWNERDOUBLE& o, const Array& a) {
        // An assign that arrives without a value is logged as NIL.
        o.log.push_back(std::string(name) + " := " + shown(a.empty() ? Usual() : a[0]));
    });
}

constexpr const char* kForms[] = {"DTAARTNEU", "DLGKOMPLEX", "DTAADRESSE", "DTALITERATUR"};

void define_doubles() {
    for (const char* form : kForms) {
        ClassDef& c = define_class(std::string("OWNERDOUBLE_") + form, form);
        // Both accesses read the one readonly flag, so EDIT is its opposite at all times.
        c.access<OWNERDOUBLE>("READONLY", [](OWNERDOUBLE& o, const Array&) { return Usual(o.readonly); })
            .access<OWNERDOUBLE>("EDIT", [](OWNERDOUBLE& o, const Array&) { return Usual(!o.readonly); });
        record_assign(c, "VALID");
        record_assign(c, "CURRENTCONTROL");
        const std::string f = form;
        // The two forms not named here get just the shared members above.
        if (f == "DTAARTNEU") {
            for (const char* n : {"LFOCUS", "ARROWDOWN", "ABBRUCH"}) record_assign(c, n);
            for (const char* n : {"ARTCHECK", "ANZSPEZCHECK", "VERHCHECK", "ORTREF", "KREISCHECK", "SCHUCHECK",
                                  "BIOCHECK", "NACHWCHECK", "QUELLCHECK", "TOLCHECK", "ADRCHECK", "LITCHECK2",
                                  "SPERRCHECK", "GEMEINREF", "SPEICHUEBERNAHME", "SPEICHOHNEUEBER"})
                record_method(c, n);
        } else if (f == "DLGKOMPLEX") {
            record_assign(c, "ABBRUCH");
            record_method(c, "ARTCHECK");
        }
    }
}

} // namespace

// The comparison is exact, case included.
bool OWNERDOUBLE::known(const std::string& form) {
    for (const char* f : kForms)
        if (form == f) return true;
    return false;
}

OWNERDOUBLE::OWNERDOUBLE(const std::string& form) : class_("OWNERDOUBLE_" + form) {
    static std::once_flag once;
    // The classes are shared by all objects, so they are defined once, even if several threads
    // construct doubles.
    std::call_once(once, define_doubles);
}

} // namespace kv
