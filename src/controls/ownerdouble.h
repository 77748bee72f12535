#pragma once
// A stand-in for the forms that own the program's edits (the entry form, the
// complex search, the address and literature windows): a dialog that answers
// to the form's class name with the members the edits use and writes down
// every method called and member assigned. For tests and kvtool.
#include <string>
#include <vector>

#include "platform/gui/dialogwindow.h"

namespace kv {

class OWNERDOUBLE : public DIALOGWINDOW {
public:
    // form: "DTAARTNEU", "DLGKOMPLEX", "DTAADRESSE" or "DTALITERATUR".
    explicit OWNERDOUBLE(const std::string& form);
    const char* class_name() const override { return class_.c_str(); }

    bool readonly = false;
    // "NAME" for a method without arguments, "NAME .T." with them, "NAME := .F." for an assign.
    std::vector<std::string> log;
    // The known forms.
    static bool known(const std::string& form);

private:
    std::string class_;
};

} // namespace kv
