#pragma once
// String, token and wildcard functions over cp1252 byte strings.
// Positions count from 1; 0 means "none".
//
// A delimiter set is a string whose every character is a delimiter; a token is
// a maximal run of non-delimiters (leading, trailing and repeated delimiters
// give no empty tokens). STRING2ARRAY and STREXTRACT split at every single
// delimiter instead, so adjacent delimiters enclose an empty piece.
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime/usual.h"

namespace kv {

// True when text matches pattern: "*" any run (also empty), "?" one character,
// anything else itself, case-sensitive; anchored at both ends. A "?" inside a
// run of "*" and "?" that begins with "*" requires no character.
bool WILDCARD(std::string_view pattern, std::string_view text);
// The pattern as WILDCARD matches it (the "?" that ask for no character left
// out), and the match of such a prepared pattern: for one pattern against many texts.
std::string wildcard_pattern(std::string_view pattern);
bool wildcard_match(std::string_view prepared, std::string_view text);

// Each character found in from (first occurrence, position k) becomes the k-th
// character of to, or the first one when to is shorter; dropped when to is empty.
std::string CHRSWAP(std::string_view text, std::string_view from, std::string_view to);

// Token n (1-based; 0 = the last token), or "".
std::string TOKEN2(std::string_view text, std::string_view delimiters, unsigned n);

// Pieces between single delimiters, each without blanks on either side.
// An empty text gives one empty piece.
std::vector<std::string> STRING2ARRAY(std::string_view text, std::string_view delimiter = ",");

unsigned NUMTOKEN(std::string_view text, std::string_view delimiters);
// Position of token n's first character (n = 0: the last token), 0 when missing.
unsigned ATTOKEN(std::string_view text, std::string_view delimiters, unsigned n);
// Number of the first token equal to token, 0 when none is.
unsigned MATCHTOKEN(std::string_view text, std::string_view delimiters, std::string_view token);
// Field n between single delimiters (the delimiter's first character); 0 or a
// number beyond the last field give the last field.
std::string STREXTRACT(std::string_view text, std::string_view delimiter, unsigned n);

unsigned CHRCOUNT(std::string_view chr, std::string_view text);
std::string CHRKEEP(std::string_view keep, std::string_view text);
std::string CHRONE(std::string_view text);
std::string CHRUNIQUE(std::string_view text);
// Umlauts spelt out: Ä AE, Ö OE, Ü UE, ä ae, ö oe, ü ue, ß SS.
std::string EXPUMLAUT(std::string_view text);
// First letter (digit) after position start (0: from the first character), 0 when none.
unsigned POSALPHA(std::string_view text, unsigned start);
unsigned POSNUMERIC(std::string_view text, unsigned start);
std::string REVERSE(std::string_view text);
// Character pairs of pairs replaced by the pair at the same place of replacements.
std::string WORDSWAP(std::string_view text, std::string_view pairs, std::string_view replacements);
// 0 when equal, else -1 or 1 by the runtime's byte ordering.
int COMPARESTRINGBIN(std::string_view a, std::string_view b);
// Ten-character phonetic code of a German word.
std::string PHONEM(std::string_view text);
// Whether the words of two texts agree: all of them (all) or at least one,
// compared as they are or by their phonetic codes (phonetic).
bool TOKENCOMP(std::string_view a, std::string_view b, bool all, bool phonetic);

// Splits a text at a delimiter string, token by token. Adjacent delimiters
// give empty tokens; a delimiter at the very end gives no empty last token.
class TOKENIZER {
public:
    TOKENIZER() = default;
    explicit TOKENIZER(std::string_view text, std::string_view delimiter = ",") { INIT(text, delimiter); }

    void INIT(std::string_view text, std::string_view delimiter = ",");
    std::vector<std::string> ASARRAY();
    TOKENIZER& RESET();
    // Token n (1-based); a number beyond the count gives the last token.
    std::string TOKEN(unsigned n);
    bool TOKENEND() const;
    std::string TOKENNEXT();

private:
    std::string text_;
    std::string delimiter_;
    std::size_t pos_ = 1;
};

} // namespace kv
