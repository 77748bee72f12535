#include "controls/controlfunctions.h"

namespace kv {

long COUNTOCCURRENCES(const std::string& search, const std::string& text) {
    if (search.empty()) return 0;
    long n = 0;
    for (std::size_t at = text.find(search); at != std::string::npos; at = text.find(search, at + search.size())) ++n;
    return n;
}

} // namespace kv
