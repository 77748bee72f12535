#pragma once
// The feedback dialog of long operations: one line of text, a percentage,
// a progress bar and a cancel button. The operation drives it; every update
// first lets the waiting window messages be handled and reports whether the
// user has cancelled. While it is shown, input to the other windows is
// refused. With KORVAN_FEEDBACKLOG=<file> every shown caption and text is
// appended to that file ("caption" or "text", TAB, the text; UTF-8).
#include <memory>
#include <string>

#include "core/dlgwindow.h"
#include "platform/gui/control.h"

class QWidget;

namespace kv {

// Designer class of the dialog template "dlgFeedback_fm".
class DLGFEEDBACK_FM : public DLGWINDOW {
public:
    explicit DLGFEEDBACK_FM(ObjectPtr owner = nullptr, const Usual& extra = {});
    const char* class_name() const override { return "DLGFEEDBACK_FM"; }

    FIXEDTEXT* TXTFEEDBACK() const { return txtfeedback_.get(); }
    FIXEDTEXT* TXTPERCENT() const { return txtpercent_.get(); }
    PROGRESSBAR* BARFEEDBACK() const { return barfeedback_.get(); }
    PUSHBUTTON* PSHCANCEL_BUTTON() const { return pshcancel_.get(); }

protected:
    virtual void PRE_INIT(const Usual& extra) {}
    virtual void POST_INIT(const Usual& extra) {}

private:
    std::shared_ptr<FIXEDTEXT> txtfeedback_, txtpercent_;
    std::shared_ptr<PROGRESSBAR> barfeedback_;
    std::shared_ptr<PUSHBUTTON> pshcancel_;
};

class DLGFEEDBACK : public DLGFEEDBACK_FM {
public:
    explicit DLGFEEDBACK(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGFEEDBACK"; }

    unsigned long COUNT() const { return count_; }
    unsigned long COUNT(double n);
    bool PERCENT() const { return percent_; }
    bool PERCENT(bool on) { return percent_ = on; }
    // Cancel requested (read) / cancel allowed (write).
    bool CANCEL() const { return cancel_requested_; }
    DLGFEEDBACK& CANCEL(bool allowed);

    bool UPDATETEXT(const std::string& text);
    bool UPDATEBAR(double steps);
    bool UPDATE(double value, const Usual& text = {});
    void PSHCANCEL();
    long DISPATCH(EVENT& e) override;
    // Ends the dialog with the result 99; a second call does nothing.
    void ENDDIALOG(long ignored = 0) override;
    void SHOW(int state = SHOWNORMAL) override;
    // The dialog never closes itself: the close request is refused.
    bool QUERYCLOSE(EVENT& e) override { return false; }

    // What the dialog shows (for the program's own checks and tests).
    std::string feedback_text() const;
    std::string percent_text() const;
    long bar_position() const;
    bool cancel_button_enabled() const;

protected:
    void on_closed() override;

private:
    bool handle_messages_and_report();
    void set_feedback_text(const std::string& text);
    void show_position(long pos, const Usual& text);

    unsigned long count_ = 0;
    long last_position_ = 0;
    bool cancel_requested_ = false;
    bool percent_ = true;
    bool cancel_allowed_ = true;
    QWidget* blocking_ = nullptr;
};

// Appends a line to the feedback log when KORVAN_FEEDBACKLOG is set.
void feedback_log(const std::string& kind, const std::string& text);

} // namespace kv
