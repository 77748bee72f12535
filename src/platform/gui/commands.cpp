/*
 * Keeps two process-wide tables of upper-cased names: the commands each class declares, and the
 * classes a command may construct. A query has to pass both its table and the runtime's own check,
 * so a declaration alone opens nothing. The mutex guards the tables and is released before that
 * last check.
 */
#include "platform/gui/commands.h"

#include <map>
#include <mutex>
#include <set>
#include <string>

#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {
struct Registry {
    std::mutex m;
    std::map<std::string, std::set<std::string>> commands; // class -> command names
    std::set<std::string> classes;
};
Registry& registry() {
    static Registry r;
    return r;
}
std::string up(std::string_view s) { return UPPER(std::string(s)); }
} // namespace

void register_commands(std::string_view cls, std::initializer_list<std::string_view> names) {
    auto& r = registry();
    std::lock_guard lock(r.m);
    auto& set = r.commands[up(cls)];
    for (auto n : names) set.insert(up(n));
}

void register_command_class(std::string_view cls) {
    auto& r = registry();
    std::lock_guard lock(r.m);
    r.classes.insert(up(cls));
}

bool is_command(const Object& o, std::string_view name) {
    const std::string n = up(name);
    bool declared = false;
    {
        auto& r = registry();
        std::lock_guard lock(r.m);
        // Walks from the object's own class up through its parents, so a subclass answers to what
        // a parent declared. The walk ends at an empty parent name.
        for (std::string cls = class_name_of(o); !cls.empty(); cls = class_parent(cls)) {
            auto it = r.commands.find(cls);
            if (it != r.commands.end() && it->second.count(n)) {
                declared = true;
                break;
            }
        }
    }
    return declared && has_method(o, n);
}

bool is_command_class(std::string_view cls) {
    const std::string c = up(cls);
    {
        auto& r = registry();
        std::lock_guard lock(r.m);
        if (!r.classes.count(c)) return false;
    }
    return class_creatable(c);
}

} // namespace kv
