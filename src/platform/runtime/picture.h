#pragma once
// The pictures of the single-line edit: functions ("@!" all upper case, "@D"
// a date) and a template, one character per text position:
//   "!" any character, upper case     "X" any character
//   "9" a digit                       "#" a digit, blank or sign
//   "A" a letter                      "N" a letter or digit
//   "L" a logic letter (T, F, Y, N, J) "Y" Y, N or J
// Any other template character is a literal that stays in place. A template
// with literals has a fixed layout: the text always has the template's length
// and typing fills the places between the literals. Texts are cp1252.
#include <string>
#include <string_view>

namespace kv {

class Picture {
public:
    Picture() = default;
    explicit Picture(std::string_view picture);

    const std::string& text() const { return picture_; }
    bool empty() const { return picture_.empty(); }
    const std::string& tmpl() const { return template_; }
    bool upper_all() const { return upper_all_; }
    bool is_date() const { return date_; }
    // A template with literal characters: the text keeps the template's layout.
    bool fixed_layout() const { return fixed_; }
    // The longest text the template allows (0: no limit).
    std::size_t limit() const { return template_.size(); }
    bool is_placeholder(std::size_t pos) const;

    // The character as it may stand at a position (0-based), or 0 when it may not.
    char accept(std::size_t pos, char c) const;
    // The text of the empty template: blanks in the places, literals in place.
    std::string blank() const;
    // Types one character at the caret; insert or overwrite (a fixed layout
    // always fills the place). False, text and caret unchanged, when refused.
    bool type(std::string& text, int& caret, char c, bool overwrite) const;
    // Clears the place before (backspace) or at (delete) the caret of a fixed layout.
    void erase(std::string& text, int& caret, bool backspace) const;
    // Clears the places of a selection [from, to) of a fixed layout.
    void clear_range(std::string& text, int from, int to) const;
    // A text set by code, put into the picture's form.
    std::string format(std::string_view text) const;

private:
    std::string picture_;
    std::string template_;
    bool upper_all_ = false;
    bool date_ = false;
    bool fixed_ = false;
};

} // namespace kv
