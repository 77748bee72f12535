#pragma once
// The error dialog: the German description, the call stack, and the buttons
// "&Drucken" and "&Abbruch" (ignore and retry exist but stay hidden).
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/control.h"
#include "platform/gui/dialogwindow.h"
#include "platform/report/rptclass.h"

namespace kv {

// Designer form "dlgError_fm".
class DLGERROR_FM : public DIALOGWINDOW {
public:
    explicit DLGERROR_FM(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGERROR_FM"; }

    LISTBOX* LBCALLSTACK() const { return lbcallstack_.get(); }
    PUSHBUTTON* pshprint_button() const { return pshprint_.get(); }
    PUSHBUTTON* pshignore_button() const { return pshignore_.get(); }
    PUSHBUTTON* pshretry_button() const { return pshretry_.get(); }
    PUSHBUTTON* pshcancel_button() const { return pshcancel_.get(); }
    MULTILINEEDIT* MLEFEHLER() const { return mlefehler_.get(); }

private:
    std::shared_ptr<LISTBOX> lbcallstack_;
    std::shared_ptr<PUSHBUTTON> pshprint_, pshignore_, pshretry_, pshcancel_;
    std::shared_ptr<MULTILINEEDIT> mlefehler_;
};

class DLGERROR : public DLGERROR_FM {
public:
    DLGERROR(ObjectPtr owner, const std::string& message, const std::vector<std::string>& stack_lines,
             const std::string& caption);
    const char* class_name() const override { return "DLGERROR"; }

    // Prints the report; the dialog stays open.
    void PSHPRINT();
    void PSHIGNORE() { end_with(1); }
    void PSHRETRY() { end_with(2); }
    void PSHCANCEL() { end_with(3); }

    // 1 ignore, 2 retry, 3 abort; 0 while open or when closed otherwise.
    unsigned long CHOICE() const { return choice_; }
    const std::string& message_text() const { return message_; }
    const std::vector<std::string>& stack_lines() const { return stack_; }

private:
    void end_with(unsigned long choice);
    std::vector<std::string> stack_;
    std::string message_;
    unsigned long choice_ = 0;
};

// Prints one page of the error report; false: no further page.
bool DRUCKERROR(RPTCLASS& printer, const Array& stack_lines, int page, const PagePosition& pos,
                const std::string& message);
// Prints the report heading; returns the y below it.
long LISTENKOPF(RPTCLASS& printer, int page, const PagePosition& pos, const std::string& title,
                const std::string& message);
// The message as printed lines: its own line breaks, then at most 80
// characters a line, broken at blanks where possible.
std::vector<std::string> report_lines(const std::string& message);

// Shows DLGERROR modally without an owner and returns its CHOICE.
unsigned long run_dlgerror(const std::string& message, const std::vector<std::string>& stack_lines,
                           const std::string& caption);

} // namespace kv
