#pragma once
// The open-error dialog (which file failed to open and why, "Wiederholen"
// or "Abbruch"), the error block OPENERRORRETRY that shows it for an open
// error, and OPENDBSERVER, the table open under that error block.
//
// The dialog answers through the message-box seam, so a scripted run can
// answer it: it is logged as a box (caption, "Datei: NAME\r\nFehler: TEXT",
// style 21) and takes Retry (4) or Cancel (2); a seam without an answer of
// its own gives up, so an unattended run never loops.
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/dialogwindow.h"
#include "platform/runtime/error.h"

namespace kv {

class DBSERVER;
class FIXEDTEXT;
class PUSHBUTTON;

// The break with which OPENERRORRETRY leaves a guarded block: 1 retry, 0 give up.
struct ValueBreak : BreakException {
    Usual value;
};

class FMDLGOPENERROR__ : public DIALOGWINDOW {
public:
    explicit FMDLGOPENERROR__(ObjectPtr owner);
    const char* class_name() const override { return "__FMDLGOPENERROR"; }

protected:
    std::shared_ptr<FIXEDTEXT> file1_, file2_, error1_, error2_;
    std::shared_ptr<PUSHBUTTON> retry_, cancel_;
};

class DLGOPENERROR__ : public FMDLGOPENERROR__ {
public:
    // caption: a text, or a number of the framework's messages.
    DLGOPENERROR__(ObjectPtr owner, const ErrorPtr& error, const Usual& caption);
    const char* class_name() const override { return "__DLGOPENERROR"; }

    std::string file_text() const;
    std::string error_text() const;
    // Through the box seam when it answers, else modal on the screen.
    void SHOW(int state = SHOWNORMAL) override;
    void PB_RETRY() { ENDDIALOG(1); }
    void PB_CANCEL() { ENDDIALOG(0); }
    // Escape gives up.
    long DISPATCH(EVENT& e) override;
};

// Shows the open-error dialog for an error and returns its result: 1 retry, 0 give up.
long ask_open_error(const ErrorPtr& error);

// The error block around a table open: for an open error (general code 21)
// asks the user and breaks out of the innermost guarded scope with the
// value 1 (retry) or 0 (give up) - outside one it answers TRUE or FALSE, so
// the failed open is retried or fails; any other error gives FALSE.
Usual OPENERRORRETRY(const ErrorPtr& error);

// Runs an open under OPENERRORRETRY's breaks (OPENERRORRETRY must be the
// handler): repeats it while the user asks for a retry; FALSE when the user gave up.
bool retry_open_errors(const std::function<void()>& open);

// Opens a table server under OPENERRORRETRY, as often as the user asks for
// a retry. On failure (given up, or a server that reports a status) ok is
// FALSE and it breaks out of the caller's guarded scope (outside one: null).
// The handler installed before is back on every way out.
std::shared_ptr<DBSERVER> OPENDBSERVER(const Usual& file, const Usual& shared, const Usual& read_only, bool& ok,
                                       const Usual& driver = Usual());

} // namespace kv
