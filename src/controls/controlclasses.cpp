// The program's edits and the tab control by class name.
#include "controls/controlclasses.h"

#include <mutex>

#include "controls/mlestandard.h"
#include "controls/sledate.h"
#include "controls/slemaske.h"
#include "controls/slepicture.h"
#include "controls/slestandard.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {

Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
long arg_num(const Array& a, std::size_t i) { return i < a.size() && a[i].is_number() ? static_cast<long>(a[i].integer()) : 0; }
ObjectPtr arg_obj(const Array& a, std::size_t i) { return i < a.size() ? a[i].object() : nullptr; }
std::pair<long, long> arg_pair(const Array& a, std::size_t i) {
    if (i >= a.size() || !a[i].is_array() || !a[i].array() || a[i].array()->size() < 2) return {0, 0};
    const Array& v = *a[i].array();
    return {static_cast<long>(v[0].integer()), static_cast<long>(v[1].integer())};
}

// The five creation arguments of an edit: owner, identifier, position, size, style.
template <class T, class... Extra>
ObjectPtr make_edit(const Array& a, Extra&&... extra) {
    auto [x, y] = arg_pair(a, 2);
    auto [w, h] = arg_pair(a, 3);
    return std::make_shared<T>(dynamic_cast<WINDOW*>(arg_obj(a, 0).get()), static_cast<unsigned>(arg_num(a, 1)),
                               POINT{x, y}, DIMENSION{w, h}, arg_num(a, 4), std::forward<Extra>(extra)...);
}

void register_edits() {
    define_class("SLESTANDARD", "SINGLELINEEDIT")
        .factory([](const Array& a) { return make_edit<SLESTANDARD>(a); })
        .method<SLESTANDARD>("SETKEY", [](SLESTANDARD& e, const Array& a) {
            e.SETKEY(static_cast<unsigned>(arg_num(a, 0)), arg(a, 1));
            return Usual(e.weak_from_this().lock());
        })
        .method<SLESTANDARD>("SETRIGHTMOUSEKEY", [](SLESTANDARD& e, const Array& a) {
            e.SETRIGHTMOUSEKEY(arg(a, 0));
            return Usual(e.weak_from_this().lock());
        })
        .assign<SLESTANDARD>("VALIDBLOCK", [](SLESTANDARD& e, const Array& a) { e.VALIDBLOCK(arg(a, 0)); })
        .assign<SLESTANDARD>("WHENBLOCK", [](SLESTANDARD& e, const Array& a) { e.WHENBLOCK(arg(a, 0)); });
    define_class("MLESTANDARD", "MULTILINEEDIT").factory([](const Array& a) { return make_edit<MLESTANDARD>(a); });
    define_class("MLEBACKGROUND", "MULTILINEEDIT").factory([](const Array& a) { return make_edit<MLEBACKGROUND>(a); });
    define_class("SLEMASKE", "SINGLELINEEDIT")
        .factory([](const Array& a) { return make_edit<SLEMASKE>(a); })
        .assign<SLEMASKE>("MASKE", [](SLEMASKE& e, const Array& a) { e.MASKE(arg(a, 0).str()); })
        .assign<SLEMASKE>("UNIQUE", [](SLEMASKE& e, const Array& a) { e.UNIQUE(arg(a, 0).logic()); });
    define_class("SLEDATE", "SINGLELINEEDIT").factory([](const Array& a) { return make_edit<SLEDATE>(a); });
    define_class("SLEPICTURE", "SINGLELINEEDIT")
        .factory([](const Array& a) {
            return make_edit<SLEPICTURE>(a, std::dynamic_pointer_cast<PUSHBUTTON>(arg_obj(a, 5)));
        })
        .access<SLEPICTURE>("PICTURE", [](SLEPICTURE& e, const Array&) { return Usual(e.PICTURE()); })
        .assign<SLEPICTURE>("PICTURE", [](SLEPICTURE& e, const Array& a) { e.PICTURE(arg(a, 0).str()); })
        .method<SLEPICTURE>("ALIGNRIGHT", [](SLEPICTURE& e, const Array& a) {
            e.ALIGNRIGHT(arg(a, 0));
            return Usual(e.weak_from_this().lock());
        })
        .method<SLEPICTURE>("FILLRIGHT", [](SLEPICTURE& e, const Array& a) {
            e.FILLRIGHT(arg(a, 0).str(), arg(a, 1).str());
            return Usual(e.weak_from_this().lock());
        })
        .assign<SLEPICTURE>("CANCELBUTTON", [](SLEPICTURE& e, const Array& a) {
            // Only a push button is taken.
            if (auto b = std::dynamic_pointer_cast<PUSHBUTTON>(arg_obj(a, 0))) e.CANCELBUTTON(b);
        })
        .access<SLEPICTURE>("CANCELLED", [](SLEPICTURE& e, const Array&) { return Usual(e.CANCELLED()); });
}

} // namespace

void register_control_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        register_edits();
    });
}

} // namespace kv
