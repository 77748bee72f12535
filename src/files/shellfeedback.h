#pragma once
// What the file-set commands take from the shell window: its species group,
// its data folder, and the feedback dialog a long step reports to.

#include <filesystem>
#include <memory>
#include <string>

#include "core/dlgfeedback.h"
#include "core/globals.h"
#include "platform/runtime/dispatch.h"
#include "core/app.h"

namespace kv {

inline std::string shell_group(Object& shell) {
    return has_access(shell, "CARTGRU") ? ivar_get(shell, "CARTGRU").str() : "";
}

inline std::filesystem::path shell_data_dir() { return data_dir_native(GETGLOBAL("DATENPATH").str()); }

// Fills the progress members of a command's io with a feedback dialog owned
// by the shell; by_steps reports a count of steps done rather than a value.
template <class Io> void attach_shell_feedback(Object& shell, Io& io, bool by_steps) {
    auto feedback = std::make_shared<std::shared_ptr<DLGFEEDBACK>>();
    ObjectPtr keep = shell.shared_from_this();
    io.progress_start = [feedback, keep](const std::string& caption, const std::string& text, long total) {
        auto d = std::make_shared<DLGFEEDBACK>(keep);
        d->CAPTION(caption);
        d->CANCEL(false);
        d->UPDATETEXT(text);
        d->COUNT(static_cast<double>(total));
        d->SHOW();
        *feedback = d;
    };
    io.progress_step = [feedback, by_steps](long n) {
        if (!*feedback) return;
        if (by_steps)
            (*feedback)->UPDATEBAR(static_cast<double>(n));
        else
            (*feedback)->UPDATE(static_cast<double>(n));
    };
    io.progress_end = [feedback] {
        if (*feedback) (*feedback)->ENDDIALOG();
        feedback->reset();
    };
}

} // namespace kv
