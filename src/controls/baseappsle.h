#pragma once
// BASEAPPSLE: the framework's single-line edit bound to a table field. It
// keeps its own copy of its field spec and picture; numbers ("N" fields,
// pictures beginning with "9" or "@E") stay with the edit and are typed
// through the formatted numeric entry, every other field spec and picture
// also goes to the platform edit. It reads its field, writes the shown text
// back under a record lock, undoes with Ctrl+Z and shows the Insert mode
// in the shell's status bar. APPSLEDIT adds the tooltip, the focus colours
// and the Return hand-over to the form.
#include <memory>
#include <string>

#include "controls/fieldbound.h"
#include "platform/runtime/numentry.h"
#include "platform/gui/singlelineedit.h"

namespace kv {

class STATUSBAR;

class BASEAPPSLE : public FormControl<SINGLELINEEDIT>, public NumEntryHost {
public:
    // A style of 0 becomes WS_CHILD + WS_CLIPSIBLINGS + ES_AUTOHSCROLL.
    BASEAPPSLE(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
               const HyperLabelPtr& hl = nullptr);
    const char* class_name() const override { return "BASEAPPSLE"; }

    // ---- exported fields
    ObjectPtr OCOL, OTBROWSE;
    Usual UORGVALUE;
    std::shared_ptr<STATUSBAR> OSTATUSBAR;
    FieldSpecPtr OAPPFIELDSPEC;

    // ---- flags
    bool LMODIFIED() const { return changed_; }
    void LMODIFIED(bool on) { changed_ = on; }
    bool VALUECHANGED() const { return changed_; }
    void VALUECHANGED(bool on) {
        changed_ = on;
        SINGLELINEEDIT::VALUECHANGED(on);
    }
    bool SELECTEDSLE() const { return selected_sle_; }
    void SELECTEDSLE(bool on) { selected_sle_ = on; }
    const Usual& ORGVALUE() const { return UORGVALUE; }
    // The frame window, else the first shell window up the owner chain; null when neither.
    ObjectPtr GETFRAMEWIN() const;
    bool ISENABLED() const { return !(STYLE() & WS_DISABLED); }

    // ---- format
    BASEAPPSLE& SETEDITFORMAT(const Usual& type = Usual(), const Usual& length = Usual(),
                              const Usual& decimals = Usual(), const Usual& picture = Usual(),
                              const Usual& validation = Usual(), const Usual& required = Usual(),
                              const Usual& server = Usual());
    bool SETREQUIRED(const Usual& on, const Usual& message = Usual());
    Usual SETVALIDATION(const Usual& block, const Usual& message = Usual());
    // The field spec of a number is the edit's own, any other the platform's.
    FieldSpecPtr FIELDSPEC() const;
    void FIELDSPEC(FieldSpecPtr fs) override;
    FieldSpecPtr APPFIELDSPEC() const { return FIELDSPEC(); }
    void APPFIELDSPEC(FieldSpecPtr fs) { FIELDSPEC(std::move(fs)); }
    std::string PICTURE() const;
    void PICTURE(const std::string& picture);

    // ---- values and the field
    void VALUE(const Usual& v) override { VALUE__(v); }
    using SINGLELINEEDIT::VALUE;
    void VALUE__(const Usual& v);
    std::shared_ptr<DATASERVER> SERVER() const { return SINGLELINEEDIT::SERVER(); }
    void SERVER(std::shared_ptr<DATASERVER> server);
    void SCATTER__() override;
    bool GATHER__() override;
    void UNDO() override { VALUE__(UORGVALUE); }

    // ---- events
    long DISPATCH(EVENT& e) override;
    void KEYDOWN(KEYEVENT& e) override;
    void KEYUP(KEYEVENT& e) override;

    // ---- the numeric entry's host
    std::string CURRENTTEXT() const override { return SINGLELINEEDIT::CURRENTTEXT(); }
    long selection_start() const override;
    long selection_end() const override;
    void set_caret(long pos) override;
    std::string CEDITPICTURE() const override { return edit_picture_; }
    long field_decimals() const override { return OAPPFIELDSPEC ? OAPPFIELDSPEC->DECIMALS() : 0; }
    Symbol SYVALUEKIND() const override { return kind_; }
    std::string CDECIMALSEP() const override { return decimal_sep_; }
    void CDECIMALSEP(const std::string& sep) override { decimal_sep_ = sep; }
    std::string CTHOUSANDSEP() const override { return thousand_sep_; }
    void CTHOUSANDSEP(const std::string& sep) override { thousand_sep_ = sep; }
    bool insert_toggle() const override;
    bool typing_overwrites() const override { return entry_overwrites(FormControl<SINGLELINEEDIT>::typing_overwrites()); }
    bool ctrl_down() const override;
    void APPTEXTVALUE(const std::string& text) override;
    void CUT() override { SINGLELINEEDIT::CUT(); }
    void COPY() override { SINGLELINEEDIT::COPY(); }
    void PASTE() override { SINGLELINEEDIT::PASTE(); }
    void FRAMEWORKBEEP() override;

protected:
    long dialog_code() const override { return selected_sle_ ? 0x8F : 0x87; }
    unsigned init_steps() const override { return INIT_REGISTER_ON_DIALOG | INIT_COPY_RETURN_KEY; }

private:
    Symbol field_symbol() const;
    // The Insert toggle to the status bar; for text values the overwrite mode follows it.
    void follow_insert_toggle();
    // The owner's EDITMODIFIED, when it has one.
    void tell_owner();

    bool changed_ = false;
    bool backspace_taken_ = false;
    bool selected_sle_ = false;
    std::string edit_picture_;
    std::string decimal_sep_, thousand_sep_;
    Symbol kind_;
};

class APPSLEDIT : public BASEAPPSLE {
public:
    using BASEAPPSLE::BASEAPPSLE;
    const char* class_name() const override { return "APPSLEDIT"; }
    void SETFOCUS() override;
    void FOCUSCHANGE(EVENT& e) override;
};

// The "@E" picture of a length and decimals: 10, 2 gives "@E 9,999,999.99".
std::string european_picture(long length, long decimals);

} // namespace kv
