#pragma once
// Progress windows that run a caller's process from start to end: PROCESSBAR
// shows a bar that grows with the reported value, PROCESSMSG a character
// that turns on every report. The process starts once the window is first
// shown (queued, so the window is visible first); SHOW returns after the
// process has returned, with dialog result 1 and the process's value as
// RESULTVALUE. A press of the cancel button is only learnt from the next
// SHOWSLIDER; the window stays until the process returns.
#include <QColor>
#include <QPointer>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/control.h"
#include "platform/gui/dialogwindow.h"
#include "platform/gui/drawing.h"
#include "platform/gui/radiobuttongroup.h"

class QCursor;

namespace kv {

// Designer class of "fmProcessBar": animation area, message line, scale
// marks, the bar's frame (a disabled push button) and the cancel button.
class FMPROCESSBAR : public DIALOGWINDOW {
public:
    explicit FMPROCESSBAR(ObjectPtr owner = nullptr, const Usual& extra = {});
    const char* class_name() const override { return "FMPROCESSBAR"; }

    FIXEDTEXT* FIXEDTEXT2() const { return animation_area_.get(); }
    FIXEDTEXT* SLIDERTITLE() const { return title_.get(); }
    PUSHBUTTON* SLIDER_BUTTON() const { return slider_.get(); }
    PUSHBUTTON* PBCANCEL_BUTTON() const { return cancel_.get(); }

private:
    std::shared_ptr<FIXEDTEXT> animation_area_, title_;
    std::vector<std::shared_ptr<FIXEDTEXT>> marks_;
    std::shared_ptr<PUSHBUTTON> slider_, cancel_;
};

// Designer class of "fmProcessMsg": animation area, a frame with the turning
// character between brackets and the message line, and the cancel button.
class FMPROCESSMSG : public DIALOGWINDOW {
public:
    explicit FMPROCESSMSG(ObjectPtr owner = nullptr, const Usual& extra = {});
    const char* class_name() const override { return "FMPROCESSMSG"; }

    FIXEDTEXT* FIXEDTEXT2() const { return animation_area_.get(); }
    GROUPBOX* GRB() const { return frame_.get(); }
    FIXEDTEXT* BLINK() const { return blink_.get(); }
    FIXEDTEXT* SLIDERTITLE() const { return title_.get(); }
    PUSHBUTTON* PBCANCEL_BUTTON() const { return cancel_.get(); }

private:
    std::shared_ptr<FIXEDTEXT> animation_area_, blink1_, blink_, blink2_, title_;
    std::shared_ptr<GROUPBOX> frame_;
    std::shared_ptr<PUSHBUTTON> cancel_;
};

// Centres a window over its owner's window area; a coordinate that would
// fall below 0 (an owner smaller than the window) is 0. Without an owner
// nothing changes.
void CENTERONOWNER(WINDOW& window);

// What the two progress windows share: the run in the first paint, the
// cancel button, the busy pointer of the owner and the busy animation.
template <class Designer>
class ProcessWindow : public Designer {
public:
    ProcessWindow(const Usual& owner, const Usual& func);
    ~ProcessWindow() override;

    // Starts the process on the first paint only.
    void EXPOSE(EVENT& e) override;
    // Runs the process; the window ends itself with result 1.
    ProcessWindow& STARTPROCESS();
    // Sets cancel pressed; the window stays open.
    ProcessWindow& PBCANCEL();

    // A subclass's own work when no process function is set.
    virtual bool has_run_process() const { return false; }
    virtual Usual RUNPROCESS() { return Usual(); }

    void ENABLECANCEL(bool on) { cancel_enabled_ = on; }
    bool ENABLECANCEL() const { return cancel_enabled_; }
    bool PROCESSMODAL() const { return modal_; }
    void PROCESSMODAL(bool on) { modal_ = on; }
    Usual PROCESSFUNC() const { return func_; }
    // A value that is not a code block is ignored.
    void PROCESSFUNC(const Usual& func);
    Usual RESULTVALUE() const { return CARGO; }
    // The message line's control; writing sets its text.
    FIXEDTEXT* MESSAGE() const { return this->SLIDERTITLE(); }
    void MESSAGE(const std::string& text);
    std::shared_ptr<WINDOW> OWINDOW() const { return owner_window_; }
    // A value that is not a window object is ignored.
    void OWINDOW(const Usual& window);
    ObjectPtr application() const { return application_; }

    ObjectPtr OCHILD;
    Usual CARGO;
    Usual CONTAINER;

    bool cancel_pressed() const { return cancel_pressed_; }
    // The texts set into the message line, in order (for tests).
    const std::vector<std::string>& message_log() const { return message_log_; }
    // The busy animation in place of fixed text 100 (null when none plays).
    QWidget* animation() const { return animation_.data(); }

    bool QUERYCLOSE(EVENT&) override { return !running_; }
    long DISPATCH(EVENT& e) override;
    void BUTTONCLICK(CONTROLEVENT& e) override;

protected:
    // Lets pending events be handled as a report asks (steps 1 and 2 of a
    // report). FALSE when cancel was pressed.
    bool report_events();
    // The bar window's own steps around the run.
    virtual void before_run() {}
    virtual void after_run() {}

    bool start_pending_ = true;
    bool modal_ = false;
    bool cancel_pressed_ = false;
    bool cancel_enabled_ = false;
    Usual func_;
    ObjectPtr application_;
    std::shared_ptr<WINDOW> owner_window_;

private:
    void watch_first_show();
    void start_animation();
    void stop_animation();

    QPointer<QWidget> animation_;
    QPointer<QObject> show_watch_;
    std::vector<std::string> message_log_;
    bool running_ = false;
};

// One paint of the bar, kept for tests: the report it belongs to (0 is the
// start's own report, 1.. the process's; -1 for CLEARSLIDER), the painted
// width in pixels and the colour.
struct SliderDraw {
    long report = 0;
    long width = 0;
    QColor color;
};

class PROCESSBAR : public ProcessWindow<FMPROCESSBAR> {
public:
    // app: the application object (otherwise the frame window's owner is
    // taken); owner: the dialog's owner and OWINDOW; func: a code block of
    // one argument (the window); max: the value that fills the bar.
    PROCESSBAR(const Usual& app = {}, const Usual& owner = {}, const Usual& func = {}, const Usual& max = {});
    const char* class_name() const override { return "PROCESSBAR"; }

    // A report of the current value. FALSE once cancel was pressed.
    bool SHOWSLIDER(double value);
    // Empties the bar.
    PROCESSBAR& CLEARSLIDER();
    // The bar's frame.
    PUSHBUTTON* SLIDER() const { return SLIDER_BUTTON(); }

    long PROCESSSTEP() const { return step_; }
    // 0 to 65535; a larger (or negative) value is a numeric overflow error.
    void PROCESSSTEP(const Usual& step);
    Usual MAXVALUE() const { return max_; }
    void MAXVALUE(const Usual& max) { max_ = max; }

    const std::vector<SliderDraw>& slider_draws() const { return draws_; }
    // The bar's inner rectangle width for a fraction (frame width - 9, scaled).
    long bar_width(double fraction) const;

protected:
    void before_run() override;
    void after_run() override;

private:
    void paint_bar(double fraction, long report);

    Usual max_ = Usual(0);
    unsigned short step_counter_ = 0;
    unsigned short step_ = 10;
    long report_ = 0;
    BrushPtr foreground_;
    BrushPtr saved_foreground_;
    QPointer<QWidget> surface_;
    std::vector<SliderDraw> draws_;
};

class PROCESSMSG : public ProcessWindow<FMPROCESSMSG> {
public:
    // app: the application object; owner: the dialog's owner and OWINDOW;
    // func: a code block of one argument (the window); the fourth value is ignored.
    PROCESSMSG(const Usual& app = {}, const Usual& owner = {}, const Usual& func = {}, const Usual& ignored = {});
    const char* class_name() const override { return "PROCESSMSG"; }

    // A report: turns the character. FALSE once cancel was pressed.
    bool SHOWSLIDER();
    PROCESSMSG& CLEARSLIDER() { return *this; }
    PUSHBUTTON* SLIDER() const { return nullptr; }

    long PROCESSSTEP() const { return step_; }
    void PROCESSSTEP(const Usual& step);
    Usual UMAX;

    // The program-wide turn counter (0 at start), settable for tests.
    static int turn_counter();
    static void set_turn_counter(int n);

private:
    unsigned short step_ = 1;
};

} // namespace kv
