#pragma once
// Keeps the definitions of the named classes for the life of the object and
// then puts them back (a class unknown before is removed again): a test that
// registers a stand-in under a program class's name, or adds to a program
// class, leaves the real class to the tests after it, in whatever order they
// run. The real classes are best registered before: one registered while a
// stand-in holds the name would be removed with it.
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/runtime/dispatch.h"

namespace kvtest {

class KeptClasses {
public:
    KeptClasses() = default;
    KeptClasses(std::initializer_list<std::string_view> names) {
        for (std::string_view n : names) keep(n);
    }
    // Keeps the class's definition as it is now.
    void keep(std::string_view name) { saved_.emplace_back(std::string(name), kv::class_definition(name)); }
    // Keeps the class and gives an empty definition in its place: a stand-in
    // has nothing of the real class, whether that was registered before or not.
    kv::ClassDef& stand_in(std::string_view name) {
        keep(name);
        kv::restore_class_definition(name, std::nullopt);
        return kv::define_class(name);
    }
    // Last kept first back: a class kept twice ends as it was kept first.
    ~KeptClasses() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) kv::restore_class_definition(it->first, it->second);
    }
    KeptClasses(const KeptClasses&) = delete;
    KeptClasses& operator=(const KeptClasses&) = delete;

private:
    std::vector<std::pair<std::string, std::optional<kv::ClassDef>>> saved_;
};

} // namespace kvtest
