#include "platform/runtime/str.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/runtime/error.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

// STR cannot give its number: the error goes to the handler; a default
// answer leaves the field's overflow mark.
std::string str_failed(long gencode, const std::string& why, long width) {
    auto e = std::make_shared<Error>();
    e->GENCODE = gencode;
    e->SEVERITY = ES_ERROR;
    e->SUBSYSTEM = "BASE";
    e->OPERATION = "STR";
    e->DESCRIPTION = gencode_text(gencode) + ": STR " + why;
    e->CANDEFAULT = true;
    raise_error(e);
    return std::string(static_cast<std::size_t>(std::clamp<long>(width, 0, kMaxStringLength)), '*');
}

} // namespace

std::string STR(double n, int len, int dec) {
    if (dec < 0) dec = 0;
    const long width = len >= 0 ? len : dec > 0 ? 10L + dec + 1 : 10L;
    if (width > static_cast<long>(kMaxStringLength))
        return str_failed(EG_STROVERFLOW, "mit " + std::to_string(width) + " Stellen (mehr als " +
                                              std::to_string(kMaxStringLength) + ")", 0);
    const auto stars = [&] { return std::string(static_cast<std::size_t>(width), '*'); };
    // A digit, the point and every decimal: when they cannot fit, nothing need be formatted.
    if (dec > 0 && dec + 2L > width) return stars();
    char small[64];
    const int need = std::snprintf(small, sizeof small, "%.*f", dec, n);
    if (need < 0) return str_failed(errno == ENOMEM ? EG_MEM : EG_NUMERR, "kann die Zahl nicht darstellen", width);
    std::string s;
    if (static_cast<std::size_t>(need) < sizeof small) {
        s.assign(small, static_cast<std::size_t>(need));
    } else {
        if (need > width + 1) return stars();   // + 1: a negative zero loses its sign below
        s.resize(static_cast<std::size_t>(need));
        if (std::snprintf(s.data(), s.size() + 1, "%.*f", dec, n) != need)
            return str_failed(errno == ENOMEM ? EG_MEM : EG_NUMERR, "kann die Zahl nicht darstellen", width);
    }
    if (s.find_first_not_of("-0.") == std::string::npos && s[0] == '-') s.erase(0, 1);   // no negative zero
    if (static_cast<long>(s.size()) > width) return stars();
    return std::string(static_cast<std::size_t>(width) - s.size(), ' ') + s;
}

} // namespace kv
