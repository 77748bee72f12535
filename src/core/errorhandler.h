#pragma once
// The program's error handler: sharing conflicts go back to the failing
// operation as FALSE; every other error is logged to FMERROR.LOG and shown
// in the error dialog, whose outcome ends the operation or the program.
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "platform/runtime/error.h"
#include "platform/runtime/usual.h"

namespace kv {

// Value type code of a pointer substitute: such errors are made catastrophic.
inline constexpr long SUBSTITUTE_TYPE_PTR = 18;

// Makes the runtime call MYDEFERROR for every error raised from now on.
void INSTALLERRORHANDLER();

// The handler. Returns what the failed operation continues with; on abort it
// throws BreakException inside a guarded scope, otherwise ends the program.
Usual MYDEFERROR(const ErrorPtr& error);
// A plain value handed to the error block is wrapped into an error first.
Usual MYDEFERROR(const Usual& value);

// The German multi-line description; every line ends with CR LF.
std::string ERRORMESSAGE(const ErrorPtr& error);

// The stack lines "NAME (Zeile: N)" from the innermost routine outwards,
// up to the first level without a line number.
std::vector<std::string> error_stack_lines();

// Opens (or creates) FMERROR.LOG and writes the entry's header line.
// Returns nullptr when nothing could be opened.
std::FILE* OPENERRORLOG();
// Writes the text unchanged (no line end added).
void WRITEERRORLOG(std::FILE* handle, const std::string& text);

// Seams for the window-free parts. Each setter with an empty function puts
// the standard behaviour back.
// Shows the error dialog and returns its choice (1 ignore, 2 retry, 3 abort, 0 closed).
using ErrorDialogRunner = std::function<unsigned long(const std::string& message,
                                                      const std::vector<std::string>& stack_lines,
                                                      const std::string& caption)>;
void set_error_dialog_runner(ErrorDialogRunner runner);
// Ends the process with the exit code (after the open tables were closed).
void set_program_exit(std::function<void(int)> exit_fn);

// The error block of guarded sequences (the shell's and the file-set
// commands'): with lBreak it abandons the innermost guarded sequence at once.
Usual MYHANDLER(const ErrorPtr& error, bool lbreak);

} // namespace kv
