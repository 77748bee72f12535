#pragma once
// Spin edits: a single-line edit that always shows one entry of a fixed
// list. The user moves with the spinner, Home, End and by typing the start
// of an entry; the field gets the entry's return value, which may differ
// from the text shown.
//
// Changes made by code (VALUE, TEXTVALUE, CURRENTITEMNO, UNDO, scatter,
// paints) set LSETBYCODE before the spinner moves, so the SHOWVALUE that
// follows does not mark the control; every other move marks it.
#include <memory>
#include <string>

#include "controls/fieldbound.h"
#include "platform/gui/singlelineedit.h"
#include "platform/gui/spinner.h"

namespace kv {

class APPBASESPIN : public FieldBound<SINGLELINEEDIT> {
public:
    APPBASESPIN(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0);
    const char* class_name() const override { return "APPBASESPIN"; }

    // The list last given to FILLUSING (shared, not copied).
    Usual CHOICES;
    std::string CKEYBUFFER;
    bool LSETBYCODE = true;
    bool LINSHOW = false;
    bool LSPINPENDING = false;
    bool LBS = false;
    bool ENABLESEARCH = true;
    unsigned long CURSORPOS = 0;
    unsigned long SPINDIGITS = 1;
    Usual DEFAULTERRORMSG;

    // A list of rows ({display, return}, {both}, or plain values) or a
    // server, whose lookup table of the two fields is taken.
    void FILLUSING(const Usual& list, const Usual& field1 = Usual(), const Usual& field2 = Usual());
    // The whole numbers MIN..MAX; a range with MAX below MIN - 1 gives an empty list.
    void RANGE(long min, long max);
    void SHOWVALUE();
    void REPAINT() { SHOWVALUE(); }
    // The incremental search with a typed character (or 8 for Backspace).
    void SPINSEARCH(unsigned k);

    const std::shared_ptr<SPINNER>& OSPIN() const { return spin_; }
    const std::vector<std::string>& DISPLAYVALUES() const { return display_; }
    const Array& RETURNVALUES() const { return returns_; }
    unsigned long COUNTVALUES() const { return static_cast<unsigned long>(display_.size()); }
    unsigned long STARTPOS() const { return startpos_; }

    // The current position: the spinner's, else STARTPOS.
    long POSITION__() const;
    void POSITION__(long p);
    long CURRENTITEMNO() const { return POSITION__(); }
    void CURRENTITEMNO(long p) {
        LSETBYCODE = true;
        POSITION__(p);
    }

    // Text and return value of the current entry; NIL without a spinner.
    Usual text_value() const;
    std::string TEXTVALUE() const override { return text_value().is_string() ? text_value().str() : std::string(); }
    // Moves to the first entry whose text begins with the text; no match changes nothing.
    void TEXTVALUE(const std::string& text) override;
    Usual VALUE() override;
    void VALUE(const Usual& v) override;
    using FieldBound<SINGLELINEEDIT>::VALUE;
    bool value_changed() const { return POSITION__() != static_cast<long>(startpos_); }

    bool WRAPMODE() const { return wrap_; }
    void WRAPMODE(const Usual& v) {
        if (v.is_logic()) wrap_ = v.logic();
    }
    const Usual& SEARCHBLOCK() const { return search_block_; }
    void SEARCHBLOCK(const Usual& b) {
        if (b.is_block()) search_block_ = b;
    }

    void SET2BUFFER__();
    // A written value is no longer the user's change.
    bool GATHER__() override {
        const bool ok = FieldBound<SINGLELINEEDIT>::GATHER__();
        if (ok) LMODIFIED(false);
        return ok;
    }
    void UNDO() override;
    void FOCUSCHANGE(EVENT& e) override;
    void KEYUP(KEYEVENT& e) override { SINGLELINEEDIT::KEYUP(e); }
    long DISPATCH(EVENT& e) override;
    void DESTROY() override;

    // The grid's spin cell editor leaves Tab and Return to the grid.
    void cell_editor(bool on) { cell_editor_ = on; }
    bool cell_editor() const { return cell_editor_; }

protected:
    unsigned init_steps() const override { return INIT_REGISTER_ON_DIALOG | INIT_COPY_RETURN_KEY; }
    bool key_input(QKeyEvent* ke) override;
    Usual gather_value() override { return VALUE(); }
    // Makes the spinner: placed, joined to this edit, ranged, started and shown.
    void make_spinner(const std::shared_ptr<SPINNER>& s, bool position_first);

    std::shared_ptr<SPINNER> spin_;
    unsigned long startpos_ = 1;

private:
    void show_pos(long p);
    long last_pos() const;
    std::vector<std::string> display_;
    Array returns_;
    bool wrap_ = false;
    bool cell_editor_ = false;
    Usual search_block_;
};

// Vertical spinner beside the edit, or inside its left (SPINALIGN 1) or right (2) edge.
class APPSPINVBUTTON : public APPBASESPIN {
public:
    APPSPINVBUTTON(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
                   const std::string& keep = std::string());
    const char* class_name() const override { return "APPSPINVBUTTON"; }
    void SPINALIGN(long a);
    long SPINALIGN() const { return align_; }
    long DISPATCH(EVENT& e) override;

private:
    POINT full_origin_;
    DIMENSION full_size_;
    long align_ = 0;
};

class APPSPINBUTTON : public APPSPINVBUTTON {
public:
    APPSPINBUTTON(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0)
        : APPSPINVBUTTON(owner, id, origin, size, style, "APP32") {}
    const char* class_name() const override { return "APPSPINBUTTON"; }
};

// Horizontal spinner in a strip the edit gives up on its origin side.
class APPSPINHBUTTON : public APPBASESPIN {
public:
    APPSPINHBUTTON(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
                   const std::string& keep = std::string());
    const char* class_name() const override { return "APPSPINHBUTTON"; }
    void SPINALIGN(long) {}
    long DISPATCH(EVENT& e) override;
};

class APPHSPINBUTTON : public APPSPINHBUTTON {
public:
    APPHSPINBUTTON(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0)
        : APPSPINHBUTTON(owner, id, origin, size, style, "APP32") {}
    const char* class_name() const override { return "APPHSPINBUTTON"; }
};

// The spinners give their client, a spin edit, its caret back and show
// each new position before it reaches the up-down control.
template <class Base>
class AppSpinner : public Base {
public:
    using Base::Base;
    long DISPATCH(EVENT& e) override {
        if (auto c = std::dynamic_pointer_cast<APPBASESPIN>(this->CLIENT())) {
            const long at = static_cast<long>(c->CURSORPOS);
            c->SELECTION(kv::SELECTION(at, at));
            if (e.MESSAGE() == UDM_SETPOS) c->SHOWVALUE();
        }
        return Base::DISPATCH(e);
    }
};

class APPVERTICALSPINNER : public AppSpinner<VERTICALSPINNER> {
public:
    using AppSpinner<VERTICALSPINNER>::AppSpinner;
    const char* class_name() const override { return "APPVERTICALSPINNER"; }
};

class APPHORIZONTALSPINNER : public AppSpinner<HORIZONTALSPINNER> {
public:
    using AppSpinner<HORIZONTALSPINNER>::AppSpinner;
    const char* class_name() const override { return "APPHORIZONTALSPINNER"; }
};

// The grid's spinner: on top of the grid's cells and shown at once.
class APPTBVERTICALSPINNER : public AppSpinner<VERTICALSPINNER> {
public:
    APPTBVERTICALSPINNER(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0);
    const char* class_name() const override { return "APPTBVERTICALSPINNER"; }
};

// The default string form of a value as a spin edit shows it.
std::string spin_display_text(const Usual& v);

void register_spin_classes();

} // namespace kv
