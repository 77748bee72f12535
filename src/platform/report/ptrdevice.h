#pragma once
// PTRDEVICE: the printer device of the report engine, as far as the program
// asks it something: whether the printer is set to landscape. The printer's
// settings are the ones chosen in the print dialog (choose), which the jobs
// printed afterwards take over (setup); before that, the ones offered.
#include <string>

#include "platform/gui/printer.h"
#include "platform/runtime/usual.h"

namespace kv {

class PTRDEVICE : public Object {
public:
    explicit PTRDEVICE(ObjectPtr owner = nullptr) : owner_(std::move(owner)) {}
    const char* class_name() const override { return "PTRDEVICE"; }

    bool LANDSCAPE() const { return setup_.landscape(); }

    // The print dialog over the owner for the jobs to come, offering the
    // orientation given; false when it was cancelled.
    bool choose(const std::string& job_name, bool landscape);
    const PrintSetup& setup() const { return setup_; }

private:
    ObjectPtr owner_;
    PrintSetup setup_;
};

} // namespace kv
