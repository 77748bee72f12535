/*
 * Keeps a process-wide table of callable blocks under upper-cased names, with one mutex held by
 * both registering and lookup.
 */
#include "platform/runtime/functions.h"

#include <map>
#include <mutex>

#include "platform/runtime/text.h"

namespace kv {

namespace {
std::mutex& functions_mutex() {
    static std::mutex m;
    return m;
}
std::map<std::string, CodeBlockPtr>& functions() {
    static std::map<std::string, CodeBlockPtr> f;
    return f;
}
} // namespace

void register_function(std::string_view name, CodeBlock fn) {
    std::lock_guard lock(functions_mutex());
    // A name registered again gets the new block; callers still holding the earlier pointer keep
    // that block alive.
    functions()[UPPER(name)] = std::make_shared<CodeBlock>(std::move(fn));
}

CodeBlockPtr find_function(std::string_view name) {
    std::lock_guard lock(functions_mutex());
    auto it = functions().find(UPPER(name));
    return it == functions().end() ? nullptr : it->second;
}

} // namespace kv
