#include "platform/report/ptrdevice.h"

#include "platform/profile/profile.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {
std::function<std::string()>& settings_file() {
    static std::function<std::string()> f;
    return f;
}

const bool registered = [] {
    define_class("PTRDEVICE").access<PTRDEVICE>("LANDSCAPE", [](PTRDEVICE& d, const Array&) {
        return Usual(d.LANDSCAPE());
    });
    return true;
}();
} // namespace

void set_printer_settings_file(std::function<std::string()> file) { settings_file() = std::move(file); }

bool PTRDEVICE::LANDSCAPE() const {
    const std::string file = settings_file() ? settings_file()() : std::string();
    if (file.empty()) return false;
    return UPPER(profile_get_string(file, "Drucker", "Querformat")) == "TRUE";
}

} // namespace kv
