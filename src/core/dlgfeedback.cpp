/*
 * Drives the progress window of a long operation. The operation sets COUNT once, then calls
 * UPDATE, UPDATEBAR or UPDATETEXT as it goes; these first let waiting window messages run, so a
 * click or Esc can set the cancel flag, and then change the display. The updates answer with that
 * flag, and the operation must stop by itself when it gets false. SHOW and on_closed form a pair
 * around the input block on the other windows, with blocking_ remembering the widget it was set up
 * for.
 */
#include "core/dlgfeedback.h"

#include <QApplication>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/gui/eventloop.h"
#include "platform/gui/keyboardholder.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"

namespace kv {

void feedback_log(const std::string& kind, const std::string& text) {
    const char* path = std::getenv("KORVAN_FEEDBACKLOG");
    // An unset and an empty variable both switch the log off.
    if (!path || !*path) return;
    // The file is opened and closed for each entry, so what was logged so far stays readable if
    // the program dies during the operation. A file that cannot be opened is passed over silently,
    // as logging must not stop the operation.
    if (std::FILE* f = std::fopen(path, "ab")) {
        std::string line = kind + "\t" + cp1252_to_utf8(text) + "\n";
        std::fwrite(line.data(), 1, line.size(), f);
        std::fclose(f);
    }
}

DLGFEEDBACK_FM::DLGFEEDBACK_FM(ObjectPtr owner, const Usual& extra) : DLGWINDOW(owner, "dlgFeedback_fm", false) {
    PRE_INIT(extra);
    set_close_box(false);
    set_template_size(238, 41);
    auto place = [this](int x, int y, int w, int h) { return template_rect(x, y, w, h); };
    auto [o1, s1] = place(8, 7, 148, 10);
    txtfeedback_ = std::make_shared<FIXEDTEXT>(this, 100, o1, s1, "Fixed Text", SS_LEFT,
                                               make_hyperlabel("TXTFEEDBACK", "Fixed Text"));
    auto [o2, s2] = place(156, 7, 21, 10);
    txtpercent_ = std::make_shared<FIXEDTEXT>(this, 101, o2, s2, "99 %", SS_RIGHT,
                                              make_hyperlabel("TXTPERCENT", "99 %"));
    auto [o3, s3] = place(8, 22, 168, 8);
    barfeedback_ = std::make_shared<PROGRESSBAR>(this, 102, o3, s3, make_hyperlabel("BARFEEDBACK"));
    barfeedback_->TOOLTIPTEXT("Laufbalken 1-100%");
    auto [o4, s4] = place(188, 18, 42, 11);
    pshcancel_ = std::make_shared<PUSHBUTTON>(this, 103, o4, s4, "&Abbruch", make_hyperlabel("PSHCANCEL", "&Abbruch"));
    pshcancel_->TOOLTIPTEXT("Abbruch des Prozesses [Esc]");
    CAPTION("Feedback");
    HYPERLABEL(make_hyperlabel("DLGFEEDBACK_FM", "Feedback"));
    POST_INIT(extra);
}

DLGFEEDBACK::DLGFEEDBACK(ObjectPtr owner) : DLGFEEDBACK_FM(owner) {
    percent_ = true;
    cancel_requested_ = false;
    cancel_allowed_ = true;
    // Positions are percentages, so 100 is a full bar whatever COUNT holds.
    BARFEEDBACK()->RANGE(1, 100);
}

unsigned long DLGFEEDBACK::COUNT(double n) {
    // Fractions are cut and the result is kept to 32 bits: 12.9 gives 12, 0.5 gives 0, and
    // 4294967297 wraps to 1. Zero and negative counts become 0, which the updates take as "no
    // measure" and which keeps bar_value from dividing by zero.
    count_ = n <= 0 ? 0 : static_cast<unsigned long>(static_cast<unsigned long long>(n) & 0xFFFFFFFFull);
    return count_;
}

DLGFEEDBACK& DLGFEEDBACK::CANCEL(bool allowed) {
    cancel_allowed_ = allowed;
    // Greying the button is not enough, since Esc does not go through it; the flag above makes
    // PSHCANCEL ignore that way too.
    if (!allowed && PSHCANCEL_BUTTON()) PSHCANCEL_BUTTON()->DISABLE();
    return *this;
}

bool DLGFEEDBACK::handle_messages_and_report() {
    // A handled message may drop the last outside reference to this dialog. The extra reference
    // keeps the object alive until the flag below has been read; lock() merely gives null if no
    // shared pointer owns it.
    auto keep = weak_from_this().lock();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !cancel_requested_;
}

void DLGFEEDBACK::set_feedback_text(const std::string& text) {
    if (TXTFEEDBACK()) TXTFEEDBACK()->CAPTION(text);
    feedback_log("text", text);
}

bool DLGFEEDBACK::UPDATETEXT(const std::string& text) {
    handle_messages_and_report();
    set_feedback_text(text);
    return !cancel_requested_;
}

namespace {
// value * 100 / count as the bar's unsigned 16-bit position (held at its
// top rather than wrapped round).
long bar_value(double value, unsigned long count) {
    if (value <= 0) return 0;
    // Rounds down, so 100 appears only once the count is reached: 999 of 1000 gives 99. The caller
    // must have ruled out a count of 0. A value of 700 with a count of 1 gives 70000 and is held
    // at 65535.
    long double v = std::floor(static_cast<long double>(value) * 100.0L / count);
    return v > 65535.0L ? 65535 : static_cast<long>(v);
}
} // namespace

void DLGFEEDBACK::show_position(long pos, const Usual& text) {
    PROGRESSBAR* bar = BARFEEDBACK();
    bar->POSITION(pos);
    // The position is read back because the bar may hold another value than the one set; label and
    // comparison follow what the bar reports.
    long shown = bar->POSITION();
    // Text and label change only when the whole percentage does, which spares repainting and log
    // lines in tight loops. With a count of 1000, UPDATE at 101 and at 109 both give 10, so the
    // text passed with the second call is not shown. UPDATETEXT has no such condition.
    if (shown != last_position_) {
        last_position_ = shown;
        if (text.is_string()) set_feedback_text(text.str());
        if (percent_ && TXTPERCENT()) TXTPERCENT()->CAPTION(ALLTRIM(STR(static_cast<double>(shown))) + " %");
    }
}

bool DLGFEEDBACK::UPDATEBAR(double steps) {
    handle_messages_and_report();
    // Without a count there is nothing to measure against: the bar stays.
    if (count_ == 0) return true;
    // Each step weighs ten units of COUNT: with a count of 200, step 5 gives 50 * 100 / 200 = 25
    // percent. UPDATE takes its value unscaled.
    show_position(bar_value(std::floor(steps) * 10.0, count_), Usual());
    return !cancel_requested_;
}

bool DLGFEEDBACK::UPDATE(double value, const Usual& text) {
    handle_messages_and_report();
    if (count_ == 0) return true;
    show_position(bar_value(std::floor(value), count_), text);
    return !cancel_requested_;
}

void DLGFEEDBACK::PSHCANCEL() {
    // Only a flag is set; the window stays open until the operation sees it and calls ENDDIALOG.
    // Nothing in the class clears it again.
    if (cancel_allowed_) cancel_requested_ = true;
}

long DLGFEEDBACK::DISPATCH(EVENT& e) {
    // Esc arrives as this command. The base class handles the message as well, and a second
    // request changes nothing because the flag only goes to true.
    if (e.MESSAGE() == WM_COMMAND && e.WPARAM() == IDCANCEL) PSHCANCEL();
    return DLGFEEDBACK_FM::DISPATCH(e);
}

void DLGFEEDBACK::ENDDIALOG(long) {
    // The result 99 doubles as the mark that the dialog has already ended.
    if (RESULT() == 99) return;
    DLGFEEDBACK_FM::ENDDIALOG(99);
}

void DLGFEEDBACK::SHOW(int state) {
    QWidget* w = HANDLE();
    if (!w) return;
    // The window asks nothing: while another program holds the keyboard it
    // is shown without taking it; the input blocker keeps the program's
    // other windows still either way.
    const bool first = blocking_ != w;
    // Preparation comes before the window appears and the blocker after it. Both run once per
    // widget, so a repeated SHOW does not stack a second blocker that on_closed would not match.
    if (first) gui::prepare_modal(w);
    DLGFEEDBACK_FM::SHOW(state);
    if (first) gui::push_input_blocker(w);
    blocking_ = w;
    feedback_log("caption", CAPTION());
}

void DLGFEEDBACK::on_closed() {
    gui::end_quiet_modal(blocking_);
    // Cleared so that a later SHOW sets up the block again.
    blocking_ = nullptr;
    DLGFEEDBACK_FM::on_closed();
}

std::string DLGFEEDBACK::feedback_text() const { return TXTFEEDBACK() ? TXTFEEDBACK()->CAPTION() : std::string(); }
std::string DLGFEEDBACK::percent_text() const { return TXTPERCENT() ? TXTPERCENT()->CAPTION() : std::string(); }
long DLGFEEDBACK::bar_position() const { return BARFEEDBACK() ? BARFEEDBACK()->POSITION() : 0; }
bool DLGFEEDBACK::cancel_button_enabled() const { return PSHCANCEL_BUTTON() && PSHCANCEL_BUTTON()->ISENABLED(); }

} // namespace kv
