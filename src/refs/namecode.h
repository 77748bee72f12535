#pragma once
// The observer code NAMECODE of an address: three characters of the
// surname, two of the first name (blanks and umlauts kept) and a suffix,
// the lowest character from "1" upward that no code of the master list
// with the same five characters uses.
#include <optional>
#include <string>
#include <vector>

namespace kv {

// Caption and text of the warning about names too short for a code.
extern const char* const kNameCodeWarningCaption;
std::string namecode_warning_text();

// The five-character prefix; nothing when the surname (trailing blanks not
// counted) has fewer than three characters or the first name fewer than two.
std::optional<std::string> namecode_prefix(const std::string& surname, const std::string& first_name);

// The code for a prefix among the codes in use (blank codes take no part);
// nothing when every suffix character is taken.
std::optional<std::string> next_namecode(const std::string& prefix, const std::vector<std::string>& codes);

} // namespace kv
