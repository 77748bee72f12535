/*
 * Makes the device's LANDSCAPE answer reachable by name through a static initializer, and lets the
 * print dialog replace the stored settings, which stay as they were when it is cancelled.
 */
#include "platform/report/ptrdevice.h"

#include "platform/gui/window.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {
const bool registered = [] {
    define_class("PTRDEVICE").access<PTRDEVICE>("LANDSCAPE", [](PTRDEVICE& d, const Array&) {
        return Usual(d.LANDSCAPE());
    });
    return true;
}();
} // namespace

bool PTRDEVICE::choose(const std::string& job_name, bool landscape) {
    std::optional<PrintSetup> chosen = choose_print_setup(dynamic_cast<WINDOW*>(owner_.get()), job_name, landscape);
    if (!chosen) return false;
    setup_ = *chosen;
    return true;
}

} // namespace kv
