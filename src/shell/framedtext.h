#pragma once
// Three small classes of the application frame, ready for forms that want
// them (no window of the program makes them; they are created by name):
//
// FRAMEDTEXT: a static text inside a thin frame. The frame is a disabled,
// bordered single-line edit (control 1000, owned by the text's owner) a few
// pixels larger than the text; together they behave as one control. For a
// text at (x, y) of size (w, h) the frame lies at (x - 3, y - 2 - margin)
// with size (w + 6, h + 4 + 2 * margin); construction, SIZE, ORIGIN and
// SETMARGIN keep that rule.
//
// ICDIALOGWINDOW: a dialog window that knows its shell (its owner, which
// must be a WINSHELL) and ends with result 0 on its Cancel command.
//
// ICDATABROWSER: a data browser that passes a double click on a cell on to
// the owner of its owner (BROWSERDOUBLECLICK, when that has it).
#include <memory>
#include <string>

#include "platform/gui/controlwindow.h"
#include "platform/gui/databrowser.h"
#include "platform/gui/dialogwindow.h"

namespace kv {

class FIXEDTEXT;
class SINGLELINEEDIT;
class WINSHELL;

class FRAMEDTEXT : public CONTROLWINDOW {
public:
    FRAMEDTEXT(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& text = {});
    const char* class_name() const override { return "FRAMEDTEXT"; }

    // The frame gets a hyperlabel named after the given one's name with "SLE"
    // appended, an empty caption and its description and help context.
    void HYPERLABEL(HyperLabelPtr hl) override;
    using WINDOW::HYPERLABEL;
    DIMENSION SIZE() const override;
    void SIZE(DIMENSION d) override;
    POINT ORIGIN() const override;
    void ORIGIN(POINT p) override;
    // Extra space between text and frame above and below (1 after construction).
    void SETMARGIN(unsigned margin = 1);
    unsigned margin() const { return margin_; }
    void TEXTCOLOR(std::shared_ptr<COLOR> color);
    void BACKGROUND(std::shared_ptr<BRUSH> brush);
    void SETSTANDARDSTYLE(long style);
    void HIDE() override;
    void SHOW(int state = SHOWNORMAL) override;
    void DESTROY() override;

    FIXEDTEXT* text() const { return text_.get(); }
    SINGLELINEEDIT* frame() const { return frame_.get(); }

private:
    POINT frame_origin(POINT text_origin) const;
    DIMENSION frame_size(DIMENSION text_size) const;
    std::shared_ptr<FIXEDTEXT> text_;
    std::shared_ptr<SINGLELINEEDIT> frame_;
    unsigned margin_ = 1;
};

class ICDIALOGWINDOW : public DIALOGWINDOW {
public:
    // An owner that is not a WINSHELL is a type error reported through the error handler.
    ICDIALOGWINDOW(ObjectPtr owner, const std::string& resource = {}, bool modal = false);
    const char* class_name() const override { return "ICDIALOGWINDOW"; }
    std::shared_ptr<kv::WINSHELL> WINSHELL() const { return shell_.lock(); }
    // The dialog's own handling, then a command with first parameter 2 ends the dialog with result 0.
    void BUTTONCLICK(CONTROLEVENT& e) override;
    void CLOSE(EVENT& e) override { DIALOGWINDOW::CLOSE(e); }
    // Escape without a button of id 2 reaches BUTTONCLICK as the Cancel command.
    long DISPATCH(EVENT& e) override;

private:
    std::weak_ptr<kv::WINSHELL> shell_;
};

class ICDATABROWSER : public DATABROWSER {
public:
    ICDATABROWSER(WINDOW* owner, unsigned id, POINT origin, DIMENSION size) : DATABROWSER(owner, id, origin, size) {}
    const char* class_name() const override { return "ICDATABROWSER"; }
    void CELLDOUBLECLICK() override;
};

// Registers the three classes by name.
void register_framed_text_classes();

} // namespace kv
