/*
 * Asks the user whether a failed open should be tried again and carries the answer back to the
 * code that opens. While an open runs, OPENERRORRETRY is the error handler: it shows the dialog
 * and throws the answer as a ValueBreak. retry_open_errors catches that break and either runs the
 * open again or gives up. The handler must therefore be installed before retry_open_errors is
 * called, as OPENDBSERVER does, and the previous one put back afterwards.
 */
#include "framework/dlgopenerror.h"

#include <QFont>
#include <mutex>

#include "forms/fwfunctions.h"
#include "platform/gui/control.h"
#include "platform/gui/boxseam.h"
#include "platform/gui/messagebox.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/oserror.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

std::shared_ptr<FIXEDTEXT> fixed_text(DIALOGWINDOW& d, unsigned id, const char* name, int x, int y, int w, int h,
                                      const std::string& text) {
    auto [o, s] = d.template_rect(x, y, w, h);
    return std::make_shared<FIXEDTEXT>(&d, id, o, s, text, SS_LEFT, make_hyperlabel(name, text));
}

std::shared_ptr<PUSHBUTTON> push_button(DIALOGWINDOW& d, unsigned id, const char* name, int x, int y, int w, int h,
                                        const std::string& text) {
    auto [o, s] = d.template_rect(x, y, w, h);
    return std::make_shared<PUSHBUTTON>(&d, id, o, s, text, make_hyperlabel(name, text));
}

constexpr unsigned kOpenErrorStyle = MB_RETRYCANCEL | MB_ICONHAND;

} // namespace

// Lays out the form with stand-by texts; the derived constructor replaces the caption and, when
// there is an error, the file name and description.
FMDLGOPENERROR__::FMDLGOPENERROR__(ObjectPtr owner) : DIALOGWINDOW(std::move(owner), "__fmDlgOpenError", true) {
    KV_ROUTINE("__FMDLGOPENERROR:INIT");
    if (QWidget* w = HANDLE()) {
        QFont bold = dialog_font();
        bold.setBold(true);
        w->setFont(bold);
    }
    set_template_size(272, 114);
    CAPTION("Dialog Caption");
    HYPERLABEL(make_hyperlabel("__FMDLGOPENERROR", "Dialog Caption"));
    file1_ = fixed_text(*this, 100, "FT_FILE1", 6, 15, 20, 10, "Datei:");
    file2_ = fixed_text(*this, 101, "FT_FILE2", 6, 30, 211, 10, "Filename");
    error1_ = fixed_text(*this, 102, "FT_ERROR1", 6, 50, 40, 10, "Fehler:");
    error2_ = fixed_text(*this, 103, "FT_ERROR2", 6, 65, 261, 10, "Description");
    retry_ = push_button(*this, 104, "PB_RETRY", 49, 90, 53, 11, "Wiederholen");
    cancel_ = push_button(*this, 105, "PB_CANCEL", 169, 90, 53, 11, "Abbruch");
}

DLGOPENERROR__::DLGOPENERROR__(ObjectPtr owner, const ErrorPtr& error, const Usual& caption)
    : FMDLGOPENERROR__(std::move(owner)) {
    KV_ROUTINE("__DLGOPENERROR:INIT");
    static std::once_flag once;
    // The classes are defined once per process, however many dialogs are built. The method entries
    // let PB_RETRY and PB_CANCEL be called by name.
    std::call_once(once, [] {
        define_class("__FMDLGOPENERROR", "DIALOGWINDOW");
        define_class("__DLGOPENERROR", "__FMDLGOPENERROR")
            .method<DLGOPENERROR__>("PB_RETRY", [](DLGOPENERROR__& d, const Array&) { d.PB_RETRY(); })
            .method<DLGOPENERROR__>("PB_CANCEL", [](DLGOPENERROR__& d, const Array&) { d.PB_CANCEL(); });
    });
    // A number names one of the framework's messages (11: "Datei Oeffnungsfehler").
    CAPTION(caption.is_number() ? FRAMEWORKMESSAGE(static_cast<long>(caption.integer()))
            : caption.is_string() ? caption.str()
                                  : std::string());
    // Without an error object the form's texts "Filename" and "Description" stay in place.
    if (error) {
        file2_->CAPTION(error->FILENAME);
        error2_->CAPTION(oscode_text(error->OSCODE));
    }
}

std::string DLGOPENERROR__::file_text() const { return file2_->CAPTION(); }
std::string DLGOPENERROR__::error_text() const { return error2_->CAPTION(); }

// A reply other than 0 from the box seam answers in place of the dialog, which is then not shown;
// only BOXREPLY_RETRY counts as a retry. With reply 0 the real dialog opens.
void DLGOPENERROR__::SHOW(int state) {
    const unsigned reply = box_seam_reply(WINDOW::CAPTION(), "Datei: " + file_text() + "\r\nFehler: " + error_text(),
                                          kOpenErrorStyle, IDCANCEL);
    if (reply != 0) {
        result_ = reply == BOXREPLY_RETRY ? 1 : 0;
        return;
    }
    // Closed by its frame the dialog keeps the result 0: give up.
    result_ = 0;
    DIALOGWINDOW::SHOW(state);
}

long DLGOPENERROR__::DISPATCH(EVENT& e) {
    // A cancel command without a control behind it, the form Escape takes in a Windows dialog, is
    // treated like a press of "Abbruch". A command that names a control goes on to the base class.
    if (e.MESSAGE() == WM_COMMAND && !e.control && e.LPARAM() == 0 && e.WPARAM() == IDCANCEL) {
        PB_CANCEL();
        return EVENTRETURNVALUE;
    }
    return FMDLGOPENERROR__::DISPATCH(e);
}

// The result is read before DESTROY and reduced to 0 for giving up or 1 for another try.
long ask_open_error(const ErrorPtr& error) {
    auto dlg = std::make_shared<DLGOPENERROR__>(nullptr, error, Usual(11L));
    dlg->SHOW();
    const long result = dlg->RESULT();
    dlg->DESTROY();
    return result == 0 ? 0 : 1;
}

Usual OPENERRORRETRY(const ErrorPtr& error) {
    KV_ROUTINE("OPENERRORRETRY");
    // Errors other than a failed open get FALSE at once, without a dialog.
    if (!error || error->GENCODE != EG_OPEN) return Usual(false);
    const long answer = ask_open_error(error);
    // Outside a guarded scope nobody could catch a break, so the answer is returned as a logic
    // value. Inside one it is thrown as the number 0 or 1, the form retry_open_errors checks for.
    if (!can_break()) return Usual(answer != 0);
    ValueBreak b;
    b.error = error;
    b.value = Usual(answer);
    throw b;
}

// Runs open until it returns normally or the user gives up: a break with 1 starts the next round,
// one with 0 or with a value that is no number ends with FALSE. An exception that is no ValueBreak
// passes through to the caller. TRUE says only that open came back, so callers still check the
// server itself.
bool retry_open_errors(const std::function<void()>& open) {
    for (;;) {
        try {
            // Makes the break possible in the first place; OPENERRORRETRY throws only where
            // can_break answers TRUE. Each round gets a new scope, which has ended before the
            // catch below runs.
            GuardedScope scope;
            open();
            return true;
        } catch (const ValueBreak& b) {
            if (!b.value.is_number() || b.value.integer() == 0) return false;
        }
    }
}

// Answers a server only when it is in use and has no error status. Otherwise ok is FALSE, a
// half-opened server is closed, and the failure goes on as a break, or as null when the caller has
// no guarded scope.
std::shared_ptr<DBSERVER> OPENDBSERVER(const Usual& file, const Usual& shared, const Usual& read_only, bool& ok,
                                       const Usual& driver) {
    KV_ROUTINE("OPENDBSERVER");
    struct Restore {
        ErrorHandler previous = error_handler();
        ~Restore() { set_error_handler(previous); }
    } restore;
    set_error_handler([](const ErrorPtr& e) { return OPENERRORRETRY(e); });
    ok = true;
    std::shared_ptr<DBSERVER> server;
    retry_open_errors([&] { server = std::make_shared<DBSERVER>(file, shared, read_only, driver); });
    if (server && server->USED() && !server->STATUS()) return server;
    ok = false;
    if (server) server->CLOSE();
    set_error_handler(restore.previous);
    // The scope inside retry_open_errors is gone by now, so this asks about the caller's own.
    if (!can_break()) return nullptr;
    auto e = std::make_shared<Error>();
    e->GENCODE = EG_OPEN;
    e->OPERATION = "OPENDBSERVER";
    e->FILENAME = file.is_string() ? file.str() : std::string();
    throw BreakException{e};
}

} // namespace kv
