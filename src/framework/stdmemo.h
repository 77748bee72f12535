#pragma once
// The memo editor: a modal, resizable dialog that shows a long text and,
// when the caller allows it, lets the user change it, save it or throw the
// change away. It starts viewing (only the close button acts); the first
// change of the text switches to editing, which enables Save and turns the
// close button into a discard button. MEMOEDIT wraps the whole exchange.
#include <memory>
#include <string>
#include <vector>

#include <QMetaObject>

#include "forms/appdialogwindow.h"

namespace kv {

class APPMLEDIT;
class APPPUSHBUTTON;

// The designer form "fmStdMemo": the edit MLE and the buttons PBSAVE and PBCANCEL.
class FMSTDMEMO : public APPDIALOGWINDOW {
public:
    explicit FMSTDMEMO(ObjectPtr owner, const Usual& extra = Usual());
    const char* class_name() const override { return "FMSTDMEMO"; }

    APPMLEDIT* MLE() const { return mle_.get(); }
    APPPUSHBUTTON* PBSAVE_BUTTON() const { return save_.get(); }
    APPPUSHBUTTON* PBCANCEL_BUTTON() const { return cancel_.get(); }

protected:
    std::shared_ptr<APPMLEDIT> mle_;
    std::shared_ptr<APPPUSHBUTTON> save_, cancel_;
};

class STDMEMO : public FMSTDMEMO {
public:
    // owner: a window; NIL or an empty object gives the frame window (or none).
    // editable: a logic value, anything else is FALSE. The two further values have no effect.
    explicit STDMEMO(const Usual& owner = Usual(), const Usual& editable = Usual(), const Usual& extra1 = Usual(),
                     const Usual& extra2 = Usual());
    ~STDMEMO() override;
    const char* class_name() const override { return "STDMEMO"; }

    // The edit's current text.
    std::string VALUE() const;
    // Sets the edit's text and keeps it as the initial text (anything but a string: empty).
    void VALUE(const Usual& text);
    // Sets the edit's text from a zero-terminated text and keeps the pointer as the initial text.
    void PTRVALUE(const char* text);
    bool VALUECHANGED() const { return value_changed_; }
    // Brought to at least four elements; each element that is not empty replaces its caption.
    void MEMOPBCAPTION(const Usual& captions);
    const std::vector<std::string>& MEMOPBCAPTION() const { return captions_; }

    // The edit reports a change: an editable memo that is viewing starts editing.
    STDMEMO& EDITMODIFIED(const Usual& control = Usual());
    // 0 viewing (after editing: the initial text back), 1 editing, 2 saved.
    STDMEMO& MODIFYHANDLER(const Usual& mode);
    void PBSAVE();
    void PBCANCEL();
    // The text given is a change not yet stored: the memo starts editing, and Save takes it as it stands.
    void take_unsaved();

    bool editing() const { return editing_; }
    bool editable() const { return editable_; }

    // Escape acts as the close button.
    long DISPATCH(EVENT& e) override;

private:
    void put_text(const std::string& text);

    bool editing_ = false;
    bool value_changed_ = false;
    bool editable_ = false;
    const char* initial_ptr_ = nullptr;
    std::string initial_;
    std::string last_text_;
    std::vector<std::string> captions_;
    bool quiet_ = false;   // the text is being set by the program
    QMetaObject::Connection text_watch_;
};

// Shows the text in a memo editor. A text that is no string is returned
// untouched and nothing is shown (changed stays as it was). Otherwise
// changed becomes TRUE, and the text the edited one, only when the user saved
// a change; text is written back too.
Usual MEMOEDIT(const Usual& owner, const Usual& caption, Usual& text, const Usual& editable, Usual& changed,
               const Usual& captions = Usual(), const Usual& extra1 = Usual(), const Usual& extra2 = Usual());

// The editable memo editor on a text that is a change not yet stored (one a
// write failed to take): changed becomes TRUE when the user saves it, edited or not.
std::string edit_unsaved_memo(const Usual& owner, const std::string& caption, const std::string& text, bool& changed);

// The process-wide default captions {edit, close, save, discard}: the copy
// before the call; an array argument (brought to four) replaces each
// position whose element is not NIL.
std::vector<std::string> std_memo_button(const Usual& captions);

// Registers the memo editor and the picture window by name.
void define_memo_classes();
// Those, and the framework's hooks (memo editor, default captions, table
// open with the open-error dialog) and the script steps "memoedit",
// "bitmap" and "opendb".
void register_memo_classes();

} // namespace kv
