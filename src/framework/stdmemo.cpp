/*
 * Lets a user view or edit a long text in a modal dialog and hands the result back through the
 * caller's variables. run_memoedit builds the dialog, loads the text, shows it and reads the
 * outcome once SHOW returns. Inside the dialog, each switch between viewing, editing and saved
 * goes through MODIFYHANDLER, which the edit's change signal and both buttons use. A text counts
 * as changed only when the dialog ended with result 1 and VALUECHANGED is set. The default
 * captions are shared by the whole process, and a memo copies them when it is built.
 */
#include "framework/stdmemo.h"

#include <QPlainTextEdit>
#include <mutex>

#include "controls/appmledit.h"
#include "controls/apppushbutton.h"
#include "controls/controlfunctions.h"
#include "forms/fwfunctions.h"
#include "platform/runtime/callstack.h"
#include "platform/runtime/dispatch.h"

namespace kv {

namespace {

ObjectPtr memo_owner(const Usual& owner) {
    if (owner.is_object() && owner.object()) return owner.object();
    return FRAMEWINDOWOBJECT();
}

std::vector<std::string>& default_captions() {
    // The messages are fetched once, on the first call; after that the texts change only through
    // the returned reference.
    static std::vector<std::string> captions = {FRAMEWORKMESSAGE(35), FRAMEWORKMESSAGE(33), FRAMEWORKMESSAGE(36),
                                                FRAMEWORKMESSAGE(37)};
    return captions;
}

template <class T, class... A>
std::shared_ptr<T> memo_control(DIALOGWINDOW& d, unsigned id, int x, int y, int w, int h, A&&... a) {
    auto [origin, size] = d.template_rect(x, y, w, h);
    return make_app_control<T>(&d, id, origin, size, std::forward<A>(a)...);
}

} // namespace

std::vector<std::string> std_memo_button(const Usual& captions) {
    std::vector<std::string>& defaults = default_captions();
    const std::vector<std::string> before = defaults;
    if (captions.is_array() && captions.array()) {
        Array a = *captions.array();
        // Pads a short array with NIL and cuts a long one, so the loop can index 0 to 3. With
        // {NIL, "Back"} only position 1 changes; a value that is neither NIL nor a string makes
        // its caption empty.
        a.resize(4);
        for (std::size_t i = 0; i < 4; ++i)
            if (!a[i].is_nil()) defaults[i] = a[i].is_string() ? a[i].str() : std::string();
    }
    return before;
}

// ---- the designer form

FMSTDMEMO::FMSTDMEMO(ObjectPtr owner, const Usual& extra) : APPDIALOGWINDOW(std::move(owner), "fmStdMemo", true) {
    KV_ROUTINE("FMSTDMEMO:INIT");
    define_memo_classes();
    PREINIT();
    set_template_size(286, 141);
    CAPTION("Memoedit...");
    HYPERLABEL(make_hyperlabel("FMSTDMEMO", "Memoedit..."));
    mle_ = memo_control<APPMLEDIT>(*this, 100, 3, 2, 280, 121, 0L, make_hyperlabel("MLE"));
    save_ = memo_control<APPPUSHBUTTON>(*this, 101, 37, 128, 40, 11, std::string("&Save"),
                                        make_hyperlabel("PBSAVE", "&Save"));
    save_->DISABLE();
    cancel_ = memo_control<APPPUSHBUTTON>(*this, 102, 208, 128, 40, 11, std::string("&Close"),
                                          make_hyperlabel("PBCANCEL", "&Close"));
    // The edit fills the window; the buttons keep to the bottom, Save on the left, the close button on the right.
    REGISTERRESIZECTRL(mle_, Usual(1L), Usual(true));
    REGISTERRESIZECTRL(save_, Usual(1L));
    REGISTERRESIZECTRL(cancel_, Usual(3L));
    RESIZEORIGIN(Usual(1L));
    POSTINIT();
}

// ---- the memo editor

STDMEMO::STDMEMO(const Usual& owner, const Usual& editable, const Usual&, const Usual&)
    : FMSTDMEMO(memo_owner(owner)) {
    KV_ROUTINE("STDMEMO:INIT");
    editable_ = editable.is_logic() && editable.logic();
    // NIL changes nothing, so this call just reads the current defaults.
    captions_ = std_memo_button(Usual());
    save_->CAPTION(captions_[2]);
    if (!editable_) mle_->READONLY(true);
    // Any change the user makes starts editing, a paste or a cut by menu
    // as well as a key: Save is never disabled while the text differs.
    if (QPlainTextEdit* e = mle_->edit())
        text_watch_ = QObject::connect(e, &QPlainTextEdit::textChanged, e, [this] {
            // Only the first user change passes: quiet_ holds back texts set by the program, and
            // editing_ stops later keystrokes from running the switch again.
            if (!quiet_ && !editing_ && editable_ && mle_ && mle_->MODIFIED()) MODIFYHANDLER(Usual(1L));
        });
    // editing_ is still false here, so this sets up the buttons and the focus without touching the
    // text.
    MODIFYHANDLER(Usual(0L));
}

// The signal's handler uses this object, so it must be cut off before the base class destroys the
// edit.
STDMEMO::~STDMEMO() { QObject::disconnect(text_watch_); }

void STDMEMO::put_text(const std::string& text) {
    last_text_ = text;
    quiet_ = true;
    mle_->TEXTVALUE(text);
    quiet_ = false;
    // The flags are cleared after the text is set, so a loaded or restored text does not count as
    // a user change.
    mle_->MODIFIED(false);
    mle_->LMODIFIED(false);
}

std::string STDMEMO::VALUE() const {
    // A modal dialog's window is gone once SHOW returned: the text as it was at the end.
    if (mle_ && mle_->edit()) return mle_->TEXTVALUE();
    return last_text_;
}

void STDMEMO::VALUE(const Usual& text) {
    initial_ = text.is_string() ? text.str() : std::string();
    put_text(initial_);
}

void STDMEMO::PTRVALUE(const char* text) {
    // Only the pointer is kept and a discard reads it again, so the caller's buffer must stay
    // valid while the memo can be edited.
    initial_ptr_ = text;
    put_text(text ? std::string(text) : std::string());
}

void STDMEMO::MEMOPBCAPTION(const Usual& captions) {
    if (!captions.is_array() || !captions.array()) return;
    Array a = *captions.array();
    if (a.size() < 4) a.resize(4);
    for (std::size_t i = 0; i < 4; ++i)
        if (a[i].is_string() && !a[i].str().empty()) captions_[i] = a[i].str();
    save_->CAPTION(captions_[2]);
    cancel_->CAPTION(captions_[1]);
}

STDMEMO& STDMEMO::EDITMODIFIED(const Usual&) {
    if (!editing_ && editable_) MODIFYHANDLER(Usual(1L));
    return *this;
}

STDMEMO& STDMEMO::MODIFYHANDLER(const Usual& mode) {
    if (!mode.is_number()) return *this;
    switch (mode.integer()) {
    case 0:
        // The initial text comes back only when an edit is being discarded.
        if (editing_) {
            editing_ = false;
            put_text(initial_ptr_ ? std::string(initial_ptr_) : initial_);
        }
        save_->DISABLE();
        cancel_->CAPTION(captions_[1]);
        SETFOCUSTO(Usual(ObjectPtr(cancel_)));
        cancel_->SETFOCUS();
        break;
    case 1:
        editing_ = true;
        save_->ENABLE();
        cancel_->CAPTION(captions_[3]);
        SETFOCUSTO(Usual(ObjectPtr(mle_)));
        mle_->SETFOCUS();
        break;
    case 2:
        editing_ = false;
        // Either flag is enough; take_unsaved relies on LMODIFIED to have an untouched text count
        // as changed.
        if (mle_->MODIFIED() || mle_->LMODIFIED()) value_changed_ = true;
        break;
    default: break;
    }
    return *this;
}

void STDMEMO::PBSAVE() {
    KV_ROUTINE("STDMEMO:PBSAVE");
    MODIFYHANDLER(Usual(2L));
    // Taken before the dialog ends, because VALUE falls back to this copy once the edit is gone.
    last_text_ = VALUE();
    ENDDIALOG(1);
}

void STDMEMO::PBCANCEL() {
    KV_ROUTINE("STDMEMO:PBCANCEL");
    // While editing, the button discards the changes and the dialog stays open; a second press,
    // now viewing, closes it with result 0.
    if (editing_) {
        MODIFYHANDLER(Usual(0L));
        return;
    }
    last_text_ = VALUE();
    ENDDIALOG(0);
}

long STDMEMO::DISPATCH(EVENT& e) {
    if (e.MESSAGE() == WM_COMMAND && !e.control && e.LPARAM() == 0 && e.WPARAM() == IDCANCEL) {
        // Going through click gives Escape the same two stages as the button. With the button
        // disabled, the command is still consumed.
        if (cancel_ && cancel_->ISENABLED()) cancel_->click();
        return EVENTRETURNVALUE;
    }
    return FMSTDMEMO::DISPATCH(e);
}

void STDMEMO::take_unsaved() {
    if (!editable_) return;
    MODIFYHANDLER(Usual(1L));
    mle_->LMODIFIED(true);
}

namespace {
Usual run_memoedit(const Usual& owner, const Usual& caption, Usual& text, const Usual& editable, Usual& changed,
                   const Usual& captions, const Usual& extra1, const Usual& extra2, bool unsaved) {
    if (!text.is_string()) return text;
    changed = Usual(false);
    auto memo = std::make_shared<STDMEMO>(owner, editable, extra1, extra2);
    memo->VALUE(text);
    // Must follow VALUE, since loading the text clears the LMODIFIED flag set here.
    if (unsaved) memo->take_unsaved();
    if (!caption.is_nil()) memo->CAPTION(caption.is_string() ? caption.str() : std::string());
    if (captions.is_array()) memo->MEMOPBCAPTION(captions);
    memo->SHOW();
    if (memo->RESULT() == 1 && memo->VALUECHANGED()) {
        text = Usual(memo->VALUE());
        changed = Usual(true);
    }
    memo->DESTROYDIALOG();
    return text;
}
} // namespace

Usual MEMOEDIT(const Usual& owner, const Usual& caption, Usual& text, const Usual& editable, Usual& changed,
               const Usual& captions, const Usual& extra1, const Usual& extra2) {
    KV_ROUTINE("MEMOEDIT");
    return run_memoedit(owner, caption, text, editable, changed, captions, extra1, extra2, false);
}

std::string edit_unsaved_memo(const Usual& owner, const std::string& caption, const std::string& text, bool& changed) {
    KV_ROUTINE("MEMOEDIT");
    Usual value(text), flag(false);
    // An empty caption is passed as NIL, which leaves the form's own caption in place.
    run_memoedit(owner, caption.empty() ? Usual() : Usual(caption), value, Usual(true), flag, Usual(), Usual(), Usual(),
                 true);
    changed = flag.logic();
    return value.is_string() ? value.str() : text;
}

} // namespace kv
