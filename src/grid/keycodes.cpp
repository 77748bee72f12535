// One code per key as the grid's key handlers take it: the character or
// the virtual key, plus Shift 1000, Alt 2000 and Ctrl 4000.
#include "grid/keycodes.h"

namespace kv {

namespace {

// The German letters: cp1252 and their OEM codes.
constexpr unsigned char kGerman[7][2] = {{228, 132}, {196, 142}, {246, 148}, {214, 153},
                                         {252, 129}, {220, 154}, {223, 225}};

// Keys 113 to 121 are not listed one by one: the default counts them off as negatives, 113 giving
// -1 and 121 giving -9. Any other unlisted key gives 0, so grid_key_code then returns the bare
// modifier sum.
long virtual_key_base(unsigned vk) {
    switch (vk) {
    case 38: return 5;
    case 40: return 24;
    case 37: return 19;
    case 39: return 4;
    case 36: return 1;
    case 35: return 6;
    case 33: return 18;
    case 34: return 3;
    case 13: return 13;
    case 32: return 32;
    case 27: return 27;
    case 46: return 7;
    case 112: return 28;
    case 122: return -40;
    case 123: return -41;
    case 45: return 22;
    case 9: return 9;
    case 8: return 8;
    case 3: return 394;
    case 20: return 392;
    case 144: return 391;
    case 19: return 390;
    case 42: return 379;
    default: return vk >= 113 && vk <= 121 ? -static_cast<long>(vk - 112) : 0;
    }
}

} // namespace

// Traced: character 65 typed with Shift has m = 1000 and unshift = 1000 and stays 65; with Shift
// and Ctrl m is 5000 and the result 4065.
long grid_key_code(unsigned vk, unsigned ch, bool shift, bool sys, bool ctrl) {
    const long m = (shift ? 1000 : 0) + (sys ? 2000 : 0) + (ctrl ? 4000 : 0);
    // The character tells the shift state already.
    const long unshift = (m == 1000 || m == 3000 || m == 5000) ? 1000 : 0;
    if (ch >= 32 && ch <= 127) return static_cast<long>(ch) + m - unshift;
    // The German letters change to their OEM codes here, 228 becoming 132. Other characters of
    // this range keep the whole sum, so 233 with Shift gives 1233.
    if (ch >= 129 && ch <= 255) {
        for (const auto& pair : kGerman)
            if (pair[0] == ch) return pair[1] + m - unshift;
        return static_cast<long>(ch) + m;
    }
    // Reached without a printable character: Enter, whose character 13 lies below 32, gives 13
    // through its virtual key.
    return virtual_key_base(vk) + m;
}

unsigned char key_character(long code) {
    for (const auto& pair : kGerman)
        if (pair[1] == code) return pair[0];
    return static_cast<unsigned char>(code);
}

long key_code_of(const Usual& arg) {
    if (arg.is_array()) return arg.array()->empty() ? 0 : static_cast<long>((*arg.array())[0].integer());
    return static_cast<long>(arg.integer());
}

// Writes into the array behind the holder; a plain number has nowhere to keep the code and is left
// as it is.
void set_key_code(const Usual& holder, long code) {
    if (!holder.is_array()) return;
    if (holder.array()->empty()) holder.array()->emplace_back(code);
    else (*holder.array())[0] = Usual(code);
}

} // namespace kv
