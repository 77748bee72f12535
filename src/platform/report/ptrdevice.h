#pragma once
// PTRDEVICE: the printer device of the report engine, as far as the program
// asks it something: whether the printer is set to landscape.
//
// Qt knows no default orientation of a printer that every platform reports,
// so it is the program's own setting: key "Querformat" of section "Drucker"
// in the program INI ("TRUE": landscape; missing or anything else: portrait).
// The map print jobs take the same orientation.
#include <functional>
#include <string>

#include "platform/runtime/usual.h"

namespace kv {

class PTRDEVICE : public Object {
public:
    explicit PTRDEVICE(ObjectPtr owner = nullptr) : owner_(std::move(owner)) {}
    const char* class_name() const override { return "PTRDEVICE"; }

    // Read from the INI at every call.
    bool LANDSCAPE() const;

private:
    ObjectPtr owner_;
};

// Where the program INI is: asked at every LANDSCAPE; none set (or "") reads as portrait.
void set_printer_settings_file(std::function<std::string()> file);

} // namespace kv
