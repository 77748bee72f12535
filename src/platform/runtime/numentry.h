#pragma once
// Keystroke editing of a number shown through a numeric picture ("9,999.99",
// "@E 9,999.99"): typed digits push the integer part left like a calculator,
// decimals are overwritten, a sign becomes the number's sign and the
// separators are stepped over. The edits that use it (the field-bound
// single-line edit, the grid's plain cell editor) implement the host; the
// operations themselves need no window.
#include <string>

#include "platform/runtime/usual.h"

namespace kv {

inline constexpr unsigned VK_BACK_KEY = 8, VK_DELETE_KEY = 0x2E;

class NumEntryHost {
public:
    virtual ~NumEntryHost() = default;

    // ---- what the edit offers
    virtual std::string CURRENTTEXT() const = 0;
    // Selection start and end as caret positions (0 before the first character).
    virtual long selection_start() const = 0;
    virtual long selection_end() const = 0;
    virtual void set_caret(long pos) = 0;
    virtual std::string CEDITPICTURE() const = 0;
    // DECIMALS of the edit's own field spec; 0 without one.
    virtual long field_decimals() const = 0;
    virtual Symbol SYVALUEKIND() const = 0;
    // The separators as found on the first numeric key; "" until then.
    virtual std::string CDECIMALSEP() const = 0;
    virtual void CDECIMALSEP(const std::string& sep) = 0;
    virtual std::string CTHOUSANDSEP() const = 0;
    virtual void CTHOUSANDSEP(const std::string& sep) = 0;
    // The Insert key's toggle bit (set: insert mode) and the Ctrl key's state.
    virtual bool insert_toggle() const = 0;
    virtual bool ctrl_down() const = 0;
    // Sets the shown text; the caret may move anywhere, the operations set it after.
    virtual void APPTEXTVALUE(const std::string& text) = 0;
    virtual void CUT() = 0;
    virtual void COPY() = 0;
    virtual void PASTE() = 0;
    virtual void FRAMEWORKBEEP() = 0;

    // ---- the operations
    // The text made readable as a number ("1.234,56" to "1234.56" for "@E").
    std::string UNFORMATNUMVALUE(const std::string& text) const;
    // Normalises the shown text after a cut or paste.
    NumEntryHost& REFORMATVALUE();
    // Delete (0x2E) or Backspace (8): 1 when handled, 0 to leave the key to the edit.
    long TRANSVALUEDEL(unsigned key);
    // A typed character: 1 when handled, 0 to leave it to the edit.
    long TRANSVALUEADD(unsigned char c);
    // Whether typing overwrites: for a number the numeric entry's mode (the
    // Insert toggle clear), otherwise the edit's own answer.
    bool entry_overwrites(bool otherwise) const { return numeric_kind() ? !insert_toggle() : otherwise; }

private:
    bool numeric_kind() const;
    void find_separators();
    double number_of(const std::string& text) const;
    void show(const std::string& prefix, double value);
    // The steps of a typed character.
    struct Typing;
    bool clipboard_key(unsigned char c);
    bool digit_before_point(Typing& k);
    bool overwrite_digit(Typing& k);
    bool insert_digit(Typing& k);
    bool insert_into_integer_part(Typing& k);
};

// The host in memory for tests and kvtool: the text assign puts the caret at
// the end as the line edit does; cut, copy and paste use a string clipboard.
class MemoryNumEntryHost : public NumEntryHost {
public:
    MemoryNumEntryHost(std::string picture, long decimals, Symbol kind);

    std::string CURRENTTEXT() const override { return text_; }
    long selection_start() const override { return sel_start_; }
    long selection_end() const override { return sel_end_; }
    void set_caret(long pos) override { sel_start_ = sel_end_ = pos; }
    void set_selection(long start, long end);
    std::string CEDITPICTURE() const override { return picture_; }
    long field_decimals() const override { return decimals_; }
    Symbol SYVALUEKIND() const override { return kind_; }
    std::string CDECIMALSEP() const override { return decimal_sep_; }
    void CDECIMALSEP(const std::string& sep) override { decimal_sep_ = sep; }
    std::string CTHOUSANDSEP() const override { return thousand_sep_; }
    void CTHOUSANDSEP(const std::string& sep) override { thousand_sep_ = sep; }
    bool insert_toggle() const override { return insert_; }
    void insert_toggle(bool on) { insert_ = on; }
    bool ctrl_down() const override { return ctrl_; }
    void ctrl_down(bool on) { ctrl_ = on; }
    void APPTEXTVALUE(const std::string& text) override;
    void CUT() override;
    void COPY() override;
    void PASTE() override;
    void FRAMEWORKBEEP() override { ++beeps_; }

    std::string clipboard;
    int beeps() const { return beeps_; }

private:
    std::string text_;
    long sel_start_ = 0, sel_end_ = 0;
    std::string picture_;
    long decimals_ = 0;
    Symbol kind_;
    std::string decimal_sep_, thousand_sep_;
    bool insert_ = false;
    bool ctrl_ = false;
    int beeps_ = 0;
};

} // namespace kv
