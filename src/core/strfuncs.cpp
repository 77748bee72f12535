/*
 * Searches, splits, compares and recodes byte strings one byte at a time, so an umlaut counts as a
 * single character. Counting, locating and matching of tokens share one scanner, which skips
 * delimiter runs and hands each token's 1-based position and length to a callback. The phonetic
 * code is a chain of the simpler character functions, and the comparison of two texts by words
 * builds on both that code and the token scanner. Except for the tokenizer, which keeps a read
 * position between calls, the functions hold no changing state.
 */
#include "core/strfuncs.h"

#include <algorithm>

#include "platform/runtime/cp1252.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

bool in_set(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

// Calls fn(position, length) for every token (positions 1-based) until fn returns false.
template <class Fn>
void for_each_token(std::string_view text, std::string_view delims, Fn fn) {
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && in_set(text[i], delims)) ++i;
        // Only delimiters were left, so trailing ones yield no token.
        if (i >= text.size()) break;
        std::size_t start = i;
        while (i < text.size() && !in_set(text[i], delims)) ++i;
        // i already stands behind the token, so fn sees each one once. The position is start + 1,
        // and callers subtract 1 again before they use substr.
        if (!fn(start + 1, i - start)) return;
    }
}

} // namespace

std::string wildcard_pattern(std::string_view pattern) {
    // A "?" following a "*" in the same run of wildcards asks for no character.
    std::string p;
    p.reserve(pattern.size());
    // Set by "*" and kept through following "?", so "*?a" becomes "*a". A "?" ahead of the star
    // stays: "?*?" becomes "?*" and still needs one character.
    bool star_run = false;
    for (char c : pattern) {
        if (c == '*') star_run = true;
        else if (c == '?') { if (star_run) continue; }
        else star_run = false;
        p.push_back(c);
    }
    return p;
}

bool wildcard_match(std::string_view p, std::string_view text) {
    // Iterative match with one back-track point (the last "*"): linear for the
    // long "*" runs the search criteria start with, no deep recursion.
    std::size_t pi = 0, ti = 0;
    // star is the pattern index behind the last "*", npos while there was none; mark is the text
    // index where that star's run currently ends.
    std::size_t star = std::string::npos, mark = 0;
    while (ti < text.size()) {
        // Tested before the literal comparison, so a "*" in the pattern is a wildcard even when
        // the text holds a "*" at this place.
        if (pi < p.size() && p[pi] == '*') {
            while (pi < p.size() && p[pi] == '*') ++pi;
            // A star at the end of the pattern takes whatever text is left.
            if (pi == p.size()) return true;
            star = pi;
            mark = ti;
        } else if (pi < p.size() && (p[pi] == '?' || p[pi] == text[ti])) {
            ++pi;
            ++ti;
        } else if (star != std::string::npos) {
            // Let the last star swallow one more character and try again behind it. With "*ab" on
            // "aab" the "b" fails at index 2, mark goes from 0 to 1, and "ab" then matches to the
            // end.
            pi = star;
            ti = ++mark;
        } else {
            return false;
        }
    }
    while (pi < p.size() && p[pi] == '*') ++pi;
    // The text is used up, so the pattern may have nothing but stars left.
    return pi == p.size();
}

bool WILDCARD(std::string_view pattern, std::string_view text) { return wildcard_match(wildcard_pattern(pattern), text); }

// CHRSWAP("abc", "bc", "x") gives "axx": "c" is at index 1, beyond the end of to, and so takes its
// first character.
std::string CHRSWAP(std::string_view text, std::string_view from, std::string_view to) {
    std::string r;
    r.reserve(text.size());
    for (char c : text) {
        auto k = from.find(c);
        if (k == std::string_view::npos) r.push_back(c);
        else if (to.empty()) continue;
        else r.push_back(k < to.size() ? to[k] : to.front());
    }
    return r;
}

// Collects characters into one buffer and clears it only when the next token begins. The last
// token therefore survives trailing delimiters, which n = 0 relies on.
std::string TOKEN2(std::string_view text, std::string_view delims, unsigned n) {
    std::string token;
    unsigned number = 1;
    bool closed = false;  // the token collected last was ended by a delimiter
    for (char c : text) {
        if (in_set(c, delims)) {
            if (!token.empty() && !closed) {
                if (number == n) return token;
                ++number;
                // number now belongs to the token that may follow, while the buffer still holds
                // the previous one.
                closed = true;
            }
        } else {
            if (closed) {
                token.clear();
                closed = false;
            }
            token.push_back(c);
        }
    }
    if (n == 0) return token;
    // With closed set, token number has not begun: "a b " has number 3 at the end, and asking for
    // 3 gives "" rather than "b".
    if (closed || number != n) return {};
    return token;
}

std::vector<std::string> STRING2ARRAY(std::string_view text, std::string_view delimiter) {
    std::vector<std::string> pieces;
    // find would report an empty delimiter at start each time and the loop below would not end.
    if (delimiter.empty()) {
        pieces.push_back(ALLTRIM(text));
        return pieces;
    }
    std::size_t start = 0;
    for (;;) {
        auto d = text.find(delimiter, start);
        if (d == std::string_view::npos) break;
        pieces.push_back(ALLTRIM(text.substr(start, d - start)));
        start = d + delimiter.size();
    }
    // The rest is added even when empty, so "a," gives "a" and "", where TOKENIZER gives only "a".
    pieces.push_back(ALLTRIM(text.substr(start)));
    return pieces;
}

unsigned NUMTOKEN(std::string_view text, std::string_view delims) {
    unsigned n = 0;
    for_each_token(text, delims, [&](std::size_t, std::size_t) { ++n; return true; });
    return n;
}

unsigned ATTOKEN(std::string_view text, std::string_view delims, unsigned n) {
    unsigned number = 0;
    std::size_t found = 0;
    for_each_token(text, delims, [&](std::size_t pos, std::size_t) {
        ++number;
        // For n = 0 each token overwrites found, which leaves the last one. With blanks as
        // delimiters, token 2 of "  ab cd" is at position 6.
        if (n == 0 || number == n) found = pos;
        return n == 0 || number < n;
    });
    return static_cast<unsigned>(found);
}

unsigned MATCHTOKEN(std::string_view text, std::string_view delims, std::string_view token) {
    unsigned number = 0, found = 0;
    for_each_token(text, delims, [&](std::size_t pos, std::size_t len) {
        ++number;
        // Tokens from the scanner are at least one character long, so an empty token gives 0.
        if (text.substr(pos - 1, len) == token) {
            found = number;
            return false;
        }
        return true;
    });
    return found;
}

std::string STREXTRACT(std::string_view text, std::string_view delimiter, unsigned n) {
    if (delimiter.empty()) return std::string(text);
    const char d = delimiter.front();
    unsigned number = 1;
    std::size_t start = 0;
    for (;;) {
        auto e = text.find(d, start);
        if (e == std::string_view::npos) return std::string(text.substr(start));  // the last field
        // n = 0 does not match, as number starts at 1, so the loop runs on to the last field.
        if (number == n) return std::string(text.substr(start, e - start));
        ++number;
        start = e + 1;
    }
}

unsigned CHRCOUNT(std::string_view chr, std::string_view text) {
    if (chr.empty()) return 0;
    return static_cast<unsigned>(std::count(text.begin(), text.end(), chr.front()));
}

std::string CHRKEEP(std::string_view keep, std::string_view text) {
    std::string r;
    for (char c : text)
        if (in_set(c, keep)) r.push_back(c);
    return r;
}

std::string CHRONE(std::string_view text) {
    std::string r;
    for (char c : text)
        if (r.empty() || r.back() != c) r.push_back(c);
    return r;
}

// Keeps the first occurrence of each byte in text order, while CHRONE only merges equal
// neighbours.
std::string CHRUNIQUE(std::string_view text) {
    std::string r;
    bool seen[256] = {};
    for (char c : text) {
        // Unsigned, because umlauts lie above 127 and could give a negative index as plain char.
        auto u = static_cast<unsigned char>(c);
        if (!seen[u]) {
            seen[u] = true;
            r.push_back(c);
        }
    }
    return r;
}

std::string EXPUMLAUT(std::string_view text) {
    // from and to run in parallel: the index found in one selects the spelling in the other, so
    // both must be changed together.
    static const std::string from = "ÄÖÜäöüß"_cp;
    static const char* const to[] = {"AE", "OE", "UE", "ae", "oe", "ue", "SS"};
    std::string r;
    r.reserve(text.size() + 8);
    for (char c : text) {
        auto k = from.find(c);
        if (k == std::string::npos) r.push_back(c);
        else r += to[k];
    }
    return r;
}

namespace {
template <class Test>
unsigned pos_first(std::string_view text, unsigned start, Test test) {
    // The 1-based position start equals the 0-based index of the character after it.
    // POSNUMERIC("a1b2", 2) begins at "b" and gives 4.
    for (std::size_t i = start; i < text.size(); ++i)
        if (test(text[i])) return static_cast<unsigned>(i + 1);
    return 0;
}
} // namespace

unsigned POSALPHA(std::string_view text, unsigned start) { return pos_first(text, start, is_alpha_cp); }
unsigned POSNUMERIC(std::string_view text, unsigned start) { return pos_first(text, start, is_digit_cp); }

std::string REVERSE(std::string_view text) { return std::string(text.rbegin(), text.rend()); }

std::string WORDSWAP(std::string_view text, std::string_view pairs, std::string_view replacements) {
    // An odd last character of pairs is ignored.
    const std::size_t npairs = pairs.size() / 2;
    std::string r;
    r.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        bool swapped = false;
        if (i + 1 < text.size()) {
            for (std::size_t k = 0; k < npairs; ++k) {
                if (pairs[2 * k] == text[i] && pairs[2 * k + 1] == text[i + 1]) {
                    // A pair whose counterpart is missing from replacements is dropped from the
                    // text.
                    if (2 * k + 1 < replacements.size()) r.append(replacements.substr(2 * k, 2));
                    // Going on behind the pair keeps matches from overlapping, and the replacement
                    // itself is not searched again.
                    i += 2;
                    swapped = true;
                    break;
                }
            }
        }
        if (!swapped) r.push_back(text[i++]);
    }
    return r;
}

int COMPARESTRINGBIN(std::string_view a, std::string_view b) {
    if (a == b) return 0;
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared unsigned, so umlauts sort after the ASCII letters whatever the sign of char.
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
    }
    // One text begins with the other, and the shorter sorts first. Equal lengths were settled at
    // the top.
    return a.size() < b.size() ? -1 : 1;
}

// The steps build on each other: pairs are replaced before single letters, since "EI" must become
// "AY" before "I" turns into "Y". "Meier" and "Meyer" both become "MAYER" and, as "E" is not kept,
// "MAYR".
std::string PHONEM(std::string_view text) {
    // Read two by two, each pair with the two characters at the same place in repl. Blanks there
    // fill up one-letter results and vanish in CHRKEEP.
    static const std::string pairs = "SCSZCZTZTSDSKSQUPFPHUEAEOEEIEYEUAUOU";
    static const std::string repl = "C C C C C C X KVV V Y E Ö AYAYOYA§§ "_cp;
    static const std::string from = "ZKGQÄÜIJßFWPT§"_cp;
    static const std::string to = "CCCCEYYYSVVBDU";
    static const std::string keep = "ABCDLMNORSUVWXYÖ"_cp;
    std::string s = CHRONE(UPPER(text));
    s = WORDSWAP(s, pairs, repl);
    s = CHRSWAP(s, from, to);
    // Dropping letters can bring equal ones together, hence the second CHRONE.
    s = CHRONE(CHRKEEP(keep, s));
    return PADR(s, 10);
}

bool TOKENCOMP(std::string_view a, std::string_view b, bool all, bool phonetic) {
    static const std::string delims =
        std::string("\x09\x0A\x0D\x1A\x20\x8A\x8D", 7) + ",.;:!?/()#&%+-*";
    unsigned na = NUMTOKEN(a, delims), nb = NUMTOKEN(b, delims);
    if (all && na != nb) return false;
    if (na == 0 && nb == 0) return true;
    // Looks up the words of the text with fewer words in the other one. With all set the counts
    // are equal here and nothing is swapped.
    if (na > nb) std::swap(a, b);
    std::string second(b);
    if (phonetic) {
        second.clear();
        for_each_token(b, delims, [&](std::size_t pos, std::size_t len) {
            // Without RTRIM the padding would stay in the code. The blank added is itself in
            // delims, so MATCHTOKEN can split the codes again.
            second += RTRIM(PHONEM(b.substr(pos - 1, len))) + " ";
            return true;
        });
    }
    bool result = true;  // a first text without words
    for_each_token(a, delims, [&](std::size_t pos, std::size_t len) {
        std::string word(a.substr(pos - 1, len));
        if (phonetic) word = RTRIM(PHONEM(word));
        result = MATCHTOKEN(second, delims, word) > 0;
        // Stops as soon as the answer is known: at the first word missing when all must agree, at
        // the first one found otherwise.
        return all ? result : !result;
    });
    return result;
}

void TOKENIZER::INIT(std::string_view text, std::string_view delimiter) {
    text_.assign(text);
    delimiter_.assign(delimiter);
    pos_ = 1;
}

TOKENIZER& TOKENIZER::RESET() {
    pos_ = 1;
    return *this;
}

// pos_ is the 1-based start of the next token. Behind a final delimiter it is size + 1, so "a,b,"
// ends after "b", and an empty text has ended at once.
bool TOKENIZER::TOKENEND() const { return pos_ > text_.size(); }

std::string TOKENIZER::TOKENNEXT() {
    if (TOKENEND()) return {};
    const std::size_t from = pos_ - 1;
    // An empty delimiter is never found: the rest is one token (no endless loop).
    auto d = delimiter_.empty() ? std::string::npos : text_.find(delimiter_, from);
    if (d == std::string::npos) {
        pos_ = text_.size() + 1;
        return text_.substr(from);
    }
    pos_ = d + delimiter_.size() + 1;
    return text_.substr(from, d - from);
}

// Moves the read position: a later TOKENNEXT goes on behind token n. TOKEN(0) returns "" and
// leaves the position at the start.
std::string TOKENIZER::TOKEN(unsigned n) {
    RESET();
    std::string t;
    for (unsigned i = 0; i < n && !TOKENEND(); ++i) t = TOKENNEXT();
    return t;
}

std::vector<std::string> TOKENIZER::ASARRAY() {
    RESET();
    std::vector<std::string> r;
    while (!TOKENEND()) r.push_back(TOKENNEXT());
    return r;
}

} // namespace kv
