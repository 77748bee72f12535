#pragma once
// A variant of the feedback dialog with an animation above the text. No
// window of the program creates it; it keeps the same protocol, computes
// UPDATEBAR as value * 100 / count and holds the bar and label at 100.
#include <QPointer>
#include <memory>
#include <string>

#include "core/dlgwindow.h"
#include "platform/gui/control.h"

class QWidget;

namespace kv {

// Designer class of the dialog template "dlgProgress_fm".
class DLGPROGRESS_FM : public DLGWINDOW {
public:
    explicit DLGPROGRESS_FM(ObjectPtr owner = nullptr, const Usual& extra = {});
    const char* class_name() const override { return "DLGPROGRESS_FM"; }

    FIXEDTEXT* TXTAVI() const { return txtavi_.get(); }
    FIXEDTEXT* TXTFEEDBACK() const { return txtfeedback_.get(); }
    FIXEDTEXT* TXTPERCENT() const { return txtpercent_.get(); }
    PROGRESSBAR* BARFEEDBACK() const { return barfeedback_.get(); }
    PUSHBUTTON* PSHCANCEL_BUTTON() const { return pshcancel_.get(); }

private:
    std::shared_ptr<FIXEDTEXT> txtavi_, txtfeedback_, txtpercent_;
    std::shared_ptr<PROGRESSBAR> barfeedback_;
    std::shared_ptr<PUSHBUTTON> pshcancel_;
};

class DLGPROGRESS : public DLGPROGRESS_FM {
public:
    explicit DLGPROGRESS(ObjectPtr owner = nullptr);
    const char* class_name() const override { return "DLGPROGRESS"; }

    unsigned long COUNT() const { return count_; }
    unsigned long COUNT(double n);
    bool PERCENT() const { return percent_; }
    bool PERCENT(bool on) { return percent_ = on; }
    // Cancel allowed; the request is reported by the updates only.
    DLGPROGRESS& CANCEL(bool allowed);

    bool UPDATETEXT(const std::string& text);
    bool UPDATEBAR(double value);
    bool UPDATE(double value, const Usual& text = {});
    void PSHCANCEL();
    long DISPATCH(EVENT& e) override;
    void ENDDIALOG(long ignored = 0) override;
    bool QUERYCLOSE(EVENT& e) override { return false; }

    std::string feedback_text() const { return TXTFEEDBACK()->CAPTION(); }
    std::string percent_text() const { return TXTPERCENT()->CAPTION(); }
    long bar_position() const { return BARFEEDBACK()->POSITION(); }
    // The animation widget in place of TXTAVI (null once ended).
    QWidget* animation() const { return animation_.data(); }

private:
    void show_position(long pos, const Usual& text);
    unsigned long count_ = 0;
    long last_position_ = 0;
    bool cancel_requested_ = false;
    bool percent_ = true;
    bool cancel_allowed_ = true;
    QPointer<QWidget> animation_;
};

} // namespace kv
