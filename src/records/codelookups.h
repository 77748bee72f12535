#pragma once
// What the entry form's and the table view's code-list checks share: per
// check its field, widths and code field, its lookup server and its picker.
#include <memory>
#include <string_view>

#include "platform/runtime/usual.h"

namespace kv {

class MYDBSERVER;
class DLGREFERENZ;

struct CodeCheck {
    const char* check;        // "ANZSPEZCHECK"
    const char* field;        // the find record's field (and the form's edit)
    long code_width;
    long name_width;
    const char* code_field;   // the lookup table's code
    const char* focus_after;  // the form's edit that takes the focus after the picker
};

// The check of that name, or of that find-record field; nullptr for another name.
const CodeCheck* code_check(std::string_view check);
const CodeCheck* code_check_of_field(std::string_view field);

// The check's lookup server, opened (USED tells whether that worked).
std::shared_ptr<MYDBSERVER> open_code_lookup(std::string_view check);
// The check's picker over the server, with the owner.
std::shared_ptr<DLGREFERENZ> make_code_picker(std::string_view check, const ObjectPtr& owner, const Usual& server);

} // namespace kv
