/*
 * Keeps one settings object, created on first call, for all callers.
 */
#include "platform/runtime/settings.h"

namespace kv {
RuntimeSettings& runtime() {
    static RuntimeSettings s;
    return s;
}
} // namespace kv
