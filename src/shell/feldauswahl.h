#pragma once
// The carry-over field choice of the shell's "&Feldauswahl": which fields
// of the find record the entry form copies into the next new record
// (program INI, section "Felder", "True" or "False" per field). The lists
// apart from the chooser, so that kvtool and tests reach them.
#include <string>
#include <utility>
#include <vector>

namespace kv {

class INIFILE;

struct FieldChoice {
    std::vector<std::string> left;  // offered, not carried over ("False")
    std::vector<std::string> right; // carried over (any other value)
    std::vector<std::string> offered; // both, in the section's order
};

// The fields offered from the section's pairs in file order: an empty
// section is the layout "KORVAN_KVL" with "False"; the first key of each
// name never offered is left out.
FieldChoice field_choice(std::vector<std::pair<std::string, std::string>> section);
FieldChoice field_choice(const INIFILE& ini);

// Writes the choice as an OK of the chooser: the right list "True", then the left "False".
void write_field_choice(INIFILE& ini, const FieldChoice& choice);

} // namespace kv
