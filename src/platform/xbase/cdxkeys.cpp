// Key bytes of values as CDX stores them.
#include "platform/xbase/cdxfile.h"

#include <algorithm>
#include <cstring>

#include "platform/runtime/usual.h"

namespace kv::xbase {

// Turns values into key bytes whose bytewise order follows the values' order. A value's type picks
// the letter and the natural width; the encoder goes by the letter and length its caller passes.
// Both append overloads share one template, so string and bulk-build buffers get identical bytes.
char key_type_of(const Usual& v) {
    if (v.is_number()) return 'N';
    if (v.is_date()) return 'D';
    if (v.is_logic()) return 'L';
    return 'C';
}

int cdx_key_len(const Usual& v) {
    switch (key_type_of(v)) {
    case 'N':
    case 'D': return 8;
    case 'L': return 1;
    default: return static_cast<int>(v.str().size());
    }
}

std::string cdx_key(const Usual& v, char type, int len) {
    std::string s;
    append_cdx_key(s, v, type, len);
    return s;
}

namespace {
template <class Bytes>
void append_key(Bytes& out, const Usual& v, char type, int len) {
    if (type == 'C') {
        // A negative length counts as 0, and a non-string value gives all blanks: "AB" at length 4
        // becomes "AB" plus two blanks, at length 1 "A".
        const std::size_t n = std::size_t(std::max(0, len));
        std::string_view s = v.is_string() ? std::string_view(v.str()) : std::string_view();
        s = s.substr(0, n);
        out.append(s);
        out.append(n - s.size(), ' ');
        return;
    }
    if (type == 'L') {
        out += v.logic() ? 'T' : 'F';
        return;
    }
    double d = type == 'D' ? static_cast<double>(v.date().julian()) : v.num();
    // Otherwise -0.0 would be inverted to 7F FF.. and sort apart from 0.0 at 80 00...
    if (d == 0) d = 0; // no negative zero
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    // Ordered double: positive numbers get the sign bit, negative ones are inverted.
    bits = (bits >> 63) ? ~bits : bits | (1ull << 63);
    char b[8];
    // Highest byte first: 1.0 gives BF F0 00.., above -1.0 with 40 0F FF...
    for (int i = 0; i < 8; ++i) b[i] = char(bits >> (56 - 8 * i));
    out.append(b, 8);
}
} // namespace

void append_cdx_key(std::string& out, const Usual& v, char type, int len) { append_key(out, v, type, len); }
void append_cdx_key(BuildBytes& out, const Usual& v, char type, int len) { append_key(out, v, type, len); }

} // namespace kv::xbase
