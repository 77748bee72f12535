/*
 * Keeps process-wide values in one ordered list of key/value pairs and handles each access in
 * FUNGLOBAL, which the short wrappers call with a fixed action. Keys are found by a linear scan.
 * The list is created by the first action other than AXIT; AXIT drops it, so a later access starts
 * again with an empty one.
 */
#include "core/globals.h"

#include <optional>
#include <utility>

namespace kv {

namespace {

using Entry = std::pair<Symbol, Usual>;

// Absent until the first action other than AXIT.
std::optional<std::vector<Entry>>& registry() {
    static std::optional<std::vector<Entry>> list;
    return list;
}

// Fonts, brushes, drawing objects and the help display hold native resources.
bool destroyable(const Usual& v) {
    static const std::vector<Symbol> classes{Symbol("FONT"), Symbol("BRUSH"), Symbol("DRAWOBJECT"),
                                             Symbol("HELPDISPLAY")};
    return v.is_object() && ISINSTANCEINLIST(v.object(), classes);
}

} // namespace

bool ISINSTANCEINLIST(const ObjectPtr& object, const std::vector<Symbol>& class_names) {
    if (!object) return false;
    const Symbol own(object->class_name());
    for (const auto& n : class_names)
        if (n == own) return true;
    return false;
}

Usual FUNGLOBAL(Symbol key, Usual value, Symbol action) {
    auto& list = registry();
    if (action == "AXIT") {
        if (list) {
            // Take the list first: a destroy handler that reads the registry
            // must not change the list being walked.
            std::vector<Entry> entries = std::move(*list);
            // Moving out leaves the optional engaged, so the reset is what makes the list absent;
            // a handler that reads the registry below then builds a fresh one.
            list.reset();
            for (auto& e : entries)
                if (destroyable(e.second)) e.second.object()->DESTROY();
        }
        return Usual();
    }
    if (!list) list.emplace();

    std::size_t pos = list->size();
    for (std::size_t i = 0; i < list->size(); ++i) {
        if ((*list)[i].first == key) { pos = i; break; }
    }
    const bool found = pos < list->size();
    // Copied before any change, so ADD and SET can return the value they replace and KILL can
    // destroy it once its entry has gone.
    Usual result = found ? (*list)[pos].second : Usual();

    if (action == "ADD" || action == "SET") {
        if (found) {
            (*list)[pos].second = std::move(value);
        } else {
            // Stored first and moved second: the other order would append a moved-from value.
            list->emplace_back(key, value);
            result = std::move(value);
        }
    } else if (action == "KILL" && found) {
        list->erase(list->begin() + static_cast<long>(pos));
        if (destroyable(result)) result.object()->DESTROY();
    }
    return result;
}

Usual GETGLOBAL(Symbol key) { return FUNGLOBAL(key, Usual(), Symbol("GET")); }
Usual ADDGLOBAL(Symbol key, Usual value) { return FUNGLOBAL(key, std::move(value), Symbol("ADD")); }
Usual SETGLOBAL(Symbol key, Usual value) { return FUNGLOBAL(key, std::move(value), Symbol("SET")); }
Usual AXITGLOBAL() { return FUNGLOBAL(Symbol(), Usual(), Symbol("AXIT")); }

} // namespace kv
