#pragma once
// The runtime's error object and error block. Every runtime error of the
// program (table engine, dispatch, files) is raised through raise_error(),
// which hands it to the installed handler; the handler decides between a
// default result, a retry and a break to the innermost guarded scope.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/runtime/usual.h"

namespace kv {

// Generic error codes (GENCODE).
enum GenCode : long {
    EG_ARG = 1, EG_BOUND = 2, EG_STROVERFLOW = 3, EG_NUMOVERFLOW = 4, EG_ZERODIV = 5,
    EG_NUMERR = 6, EG_SYNTAX = 7, EG_COMPLEXITY = 8, EG_MEM = 11, EG_NOFUNC = 12,
    EG_NOMETHOD = 13, EG_NOVAR = 14, EG_NOALIAS = 15, EG_NOVARMETHOD = 16,
    EG_CREATE = 20, EG_OPEN = 21, EG_CLOSE = 22, EG_READ = 23, EG_WRITE = 24,
    EG_PRINT = 25, EG_UNSUPPORTED = 30, EG_LIMIT = 31, EG_CORRUPTION = 32,
    EG_DATATYPE = 33, EG_DATAWIDTH = 34, EG_NOTABLE = 35, EG_NOORDER = 36,
    EG_SHARED = 37, EG_UNLOCKED = 38, EG_READONLY = 39, EG_APPENDLOCK = 40, EG_LOCK = 41,
};

// Operating-system codes (OSCODE) in their Windows numbering.
enum OsCode : long { OS_FILE_NOT_FOUND = 2, OS_PATH_NOT_FOUND = 3, OS_ACCESS_DENIED = 5, OS_SHARING_VIOLATION = 32, OS_LOCK_VIOLATION = 33 };

// Severity: 1 warning, 2 error, 3 catastrophic.
enum Severity : long { ES_WARNING = 1, ES_ERROR = 2, ES_CATASTROPHIC = 3 };

class Error : public Object {
public:
    const char* class_name() const override { return "ERROR"; }

    long GENCODE = 0;
    long OSCODE = 0;
    long SEVERITY = ES_ERROR;
    bool CANDEFAULT = false;
    bool CANRETRY = false;
    bool CANSUBSTITUTE = false;
    long SUBSTITUTETYPE = 0;
    std::string DESCRIPTION;
    std::string SUBSYSTEM;
    long SUBCODE = 0;
    std::string SUBCODETEXT;
    std::string OPERATION;
    Symbol FUNCSYM;
    std::string FILENAME;
    std::string ARG;
    long ARGTYPE = 0;
    long ARGNUM = 0;
    long ARGTYPEREQ = 0;
};
using ErrorPtr = std::shared_ptr<Error>;

// The error block: gets every raised error, returns what the failed operation
// continues with (FALSE for a default result, TRUE to retry).
using ErrorHandler = std::function<Usual(const ErrorPtr&)>;
void set_error_handler(ErrorHandler h);   // empty: the default handler
const ErrorHandler& error_handler();

// Thrown by a handler to abandon everything up to the innermost guarded scope.
struct BreakException {
    ErrorPtr error;
};

// Thrown by the default handler (none installed): an error nobody took.
struct UnhandledError : std::exception {
    ErrorPtr error;
    explicit UnhandledError(ErrorPtr e) : error(std::move(e)) {}
    const char* what() const noexcept override;
};

// Raises the error: calls the handler and returns its answer.
Usual raise_error(const ErrorPtr& e);
// Convenience: raise and return true when the handler asks for a retry.
bool raise_wants_retry(const ErrorPtr& e);
// Raises "wrong class" for a value stored into a member typed for a class.
void raise_type_error(std::string_view operation, std::string_view expected_class);

// While an operation calls out to the application from its middle (an
// error being handled, the progress block of an index build), nested event
// loops may run with the operation's tables half way: whatever rearranges
// open tables from the event loop waits until none runs.
class CalloutScope {
public:
    CalloutScope();
    ~CalloutScope();
    CalloutScope(const CalloutScope&) = delete;
    CalloutScope& operator=(const CalloutScope&) = delete;
};
int callouts_running();

// A guarded scope that can take a break (CanBreak while one is active).
class GuardedScope {
public:
    GuardedScope();
    ~GuardedScope();
    GuardedScope(const GuardedScope&) = delete;
    GuardedScope& operator=(const GuardedScope&) = delete;
};
bool can_break();

// Runs fn inside a guarded scope; returns false when a break ended it.
bool guarded(const std::function<void()>& fn, ErrorPtr* broken = nullptr);

// Standard German text of a generic code, and the type name of a type code.
std::string gencode_text(long gencode);
// A command's work file named as the user's file it stands for: the staged
// "~kv<n>NAME" (and the laid-aside "~kvalt<n>NAME", an earlier version's
// "~kvoldNAME") as NAME, a copy's "NAME.~kv" as NAME.
std::string user_file_names(std::string text);
// The error's words so named; those of a replacement or removal that says
// where each file lies (operation "PLACE") as they are, work names too.
std::string error_words(const Error& e);
// An error in one line, as a tool prints it: its words, the file and the
// cause, work files named as the user's files they stand for.
std::string error_line(const Error& e);
std::string type_name(long type_code);

} // namespace kv
