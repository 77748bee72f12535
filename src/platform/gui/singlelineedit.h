#pragma once
// The single-line edit over QLineEdit: text and value members of CONTROL,
// the platform's text, date and logic pictures, overwrite mode, selection,
// text limit and the clipboard. A character that cp1252 cannot hold is
// refused as it is typed. An edit of a number field takes typing as a
// number (numbertyping.h); one of a date field without a picture of its own
// has the date picture.
#include <memory>

#include "platform/gui/control.h"
#include "platform/runtime/picture.h"

class QLineEdit;

namespace kv {

// A selection of an edit: caret positions counted from 0; START = FINISH is the caret alone.
class SELECTION : public Object {
public:
    SELECTION(long start = 0, long finish = 0) : start_(start), finish_(finish) {}
    const char* class_name() const override { return "SELECTION"; }
    long START() const { return start_; }
    long FINISH() const { return finish_; }

private:
    long start_, finish_;
};
using SelectionPtr = std::shared_ptr<SELECTION>;

// OVERWRITE modes.
inline constexpr long OVERWRITE_NEVER = 0, OVERWRITE_ONKEY = 1, OVERWRITE_ALWAYS = 2;

class NumberTyping;

class SINGLELINEEDIT : public CONTROL {
public:
    SINGLELINEEDIT(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style = 0,
                   const HyperLabelPtr& hl = nullptr);
    ~SINGLELINEEDIT() override;
    const char* class_name() const override { return "SINGLELINEEDIT"; }
    QLineEdit* edit() const;

    std::string TEXTVALUE() const override { return CURRENTTEXT(); }
    void TEXTVALUE(const std::string& text) override;
    // The text as it stands in the edit; assigned, set by code (MODIFIED stays).
    std::string CURRENTTEXT() const;
    void CURRENTTEXT(const std::string& text) { TEXTVALUE(text); }

    const std::string& PICTURE() const { return picture_.text(); }
    void PICTURE(const std::string& picture);
    void FIELDSPEC(std::shared_ptr<kv::FIELDSPEC> fs) override;
    using CONTROL::FIELDSPEC;

    // 0 insert, 1 as the Insert key's toggle says, 2 overwrite.
    long OVERWRITE() const { return overwrite_; }
    void OVERWRITE(long mode) { overwrite_ = mode; }
    // Whether a typed character replaces the one at the caret (else it is inserted).
    virtual bool typing_overwrites() const;
    SelectionPtr SELECTION() const;
    void SELECTION(const kv::SELECTION& sel);
    bool READONLY() const;
    void READONLY(bool on);
    // The longest text the edit takes (0: no limit).
    long TEXTLIMIT() const;
    void TEXTLIMIT(long n);
    void CUT();
    void COPY();
    void PASTE();
    // The text shown now stands for "anything" (a search's "****"): the
    // first character typed replaces it whole, wherever the caret is. Any
    // other change of the text ends that.
    void mark_placeholder() { placeholder_ = true; }
    bool placeholder() const { return placeholder_; }

    // The edit of a number field (its field spec's type is "N") keeps a
    // number: the picture it is typed through is the edit's numeric
    // picture, else one of the field's width and decimals.
    bool number_field() const;
    std::string number_picture() const;
    // A date picture whose text has digits but reads as no date.
    bool unreadable_date() const;
    // An unreadable date fails with "Datum falsch!"; it counts as a change
    // to be checked and is never written (as the empty date it reads as).
    bool PERFORMVALIDATIONS() override;
    void UPDATE__() override;
    bool GATHER__() override;
    // Leaving a number field shows what it holds as the number it reads as.
    void FOCUSCHANGE(EVENT& e) override;

protected:
    bool key_input(QKeyEvent* ke) override;
    long dialog_code() const override { return DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS; }
    Usual read_value() const override;
    // Types a text as the user would (each character through the picture). False when nothing was taken.
    bool type_text(const QString& text);

private:
    friend class NumberTyping;
    bool overwriting() const;
    void set_text(const std::string& text, int caret);
    // A change the user made: shown, and the control counts as modified.
    void user_edit(const std::string& text, int caret);
    // The numeric entry of a number field; null for any other edit.
    NumberTyping* numbers();
    // The native edit's own length limit: the picture's or the text limit;
    // none for a number field, whose width the numeric entry keeps.
    void apply_max_length();
    Picture picture_;
    std::unique_ptr<NumberTyping> numbers_;
    long overwrite_ = OVERWRITE_NEVER;
    long limit_ = 0;
    bool setting_ = false;
    bool placeholder_ = false;
};
using SingleLineEditPtr = std::shared_ptr<SINGLELINEEDIT>;

} // namespace kv
