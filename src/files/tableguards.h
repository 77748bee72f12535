#pragma once
// Settings the file-set commands change while they write tables, each put
// back on every way out of the command.
#include "platform/runtime/error.h"
#include "platform/runtime/settings.h"

namespace kv {

// The ANSI switch off while tables are created or written (OEM tables),
// on again on every way out.
class AnsiOff {
public:
    AnsiOff() { runtime().ansi = false; }
    ~AnsiOff() { runtime().ansi = true; }
    AnsiOff(const AnsiOff&) = delete;
    AnsiOff& operator=(const AnsiOff&) = delete;
};

// Deleted records hidden while a table is copied, as in the running program.
class DeletedHidden {
public:
    DeletedHidden() : saved_(runtime().deleted_hidden) { runtime().deleted_hidden = true; }
    ~DeletedHidden() { runtime().deleted_hidden = saved_; }
    DeletedHidden(const DeletedHidden&) = delete;
    DeletedHidden& operator=(const DeletedHidden&) = delete;

private:
    bool saved_;
};

// The engine's errors answered with the default result: the command reports
// its failure in its own box and leaves the files as they were.
class QuietErrors {
public:
    QuietErrors() : saved_(error_handler()) {
        set_error_handler([this](const ErrorPtr& e) {
            if (!first_) first_ = e;
            return Usual(false);
        });
    }
    ~QuietErrors() { set_error_handler(saved_); }
    QuietErrors(const QuietErrors&) = delete;
    QuietErrors& operator=(const QuietErrors&) = delete;

    // The first error answered so (null when none).
    const ErrorPtr& first() const { return first_; }

private:
    ErrorHandler saved_;
    ErrorPtr first_;
};

} // namespace kv
