#include "platform/gui/singlelineedit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>

#include "platform/gui/eventloop.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/runtime/numentry.h"
#include "platform/runtime/text.h"
#include "platform/runtime/transform.h"
#include "platform/xbase/fieldspec.h"

namespace kv {

// Typing into an edit of a number field: the edit always shows the number
// it holds. A digit typed on a lone 0 replaces it, digits push the number to
// the left like a calculator, a full field overwrites its last digit, and a
// typed selection goes first. The edit shows the number without the
// picture's leading blanks; the numeric entry works on the text as the
// picture gives it, and this host maps text and caret between the two.
class NumberTyping final : public NumEntryHost {
public:
    explicit NumberTyping(SINGLELINEEDIT& edit) : edit_(edit) {}

    // One typed character (a selection goes first); true when taken.
    bool type(char c);
    // Delete (VK_DELETE_KEY) or Backspace (VK_BACK_KEY).
    void erase(unsigned key);
    // Ctrl with a key code ('X', 'C', 'V'); true when handled.
    bool clipboard(int key);
    // The shown text as the number it reads as (after a paste by the mouse, say).
    void normalise();
    // The shown text of a number.
    std::string shown_of(double value) const;

    std::string CURRENTTEXT() const override;
    long selection_start() const override;
    long selection_end() const override;
    void set_caret(long pos) override;
    std::string CEDITPICTURE() const override;
    long field_decimals() const override;
    Symbol SYVALUEKIND() const override;
    std::string CDECIMALSEP() const override { return decimal_sep_; }
    void CDECIMALSEP(const std::string& sep) override { decimal_sep_ = sep; }
    std::string CTHOUSANDSEP() const override { return thousand_sep_; }
    void CTHOUSANDSEP(const std::string& sep) override { thousand_sep_ = sep; }
    bool insert_toggle() const override;
    bool ctrl_down() const override { return ctrl_; }
    void APPTEXTVALUE(const std::string& text) override;
    void CUT() override;
    void COPY() override;
    void PASTE() override;
    void FRAMEWORKBEEP() override;

private:
    // Blanks the picture puts before the shown text.
    long pad() const;
    // Takes out the selected characters and shows what is left as a number.
    bool drop_selection();
    SINGLELINEEDIT& edit_;
    std::string decimal_sep_, thousand_sep_;
    bool ctrl_ = false;
    // The typing mode of the next character: the Insert key's, or fixed.
    enum class Mode { Toggle, Insert, Overwrite } mode_ = Mode::Toggle;
};



namespace {

// The picture's text without its leading blanks; a sign stays beside the digits.
std::string compact(const std::string& text) {
    std::string t = LTRIM(text);
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) return t.substr(0, 1) + LTRIM(t.substr(1));
    return t;
}

long picture_width(const std::string& picture) { return static_cast<long>(picture_template(picture).size()); }

} // namespace

long NumberTyping::pad() const {
    return std::max(0L, picture_width(CEDITPICTURE()) - static_cast<long>(edit_.CURRENTTEXT().size()));
}

std::string NumberTyping::CURRENTTEXT() const {
    return std::string(static_cast<std::size_t>(pad()), ' ') + edit_.CURRENTTEXT();
}

// The left end of the shown text stands for the picture's leading blanks.
long NumberTyping::selection_start() const {
    const long s = edit_.SELECTION()->START();
    return s == 0 ? 0 : s + pad();
}

long NumberTyping::selection_end() const {
    const long e = edit_.SELECTION()->FINISH();
    return e == 0 ? 0 : e + pad();
}

void NumberTyping::set_caret(long pos) {
    const long c = std::max(0L, pos - pad());
    edit_.SELECTION(kv::SELECTION(c, c));
}

std::string NumberTyping::CEDITPICTURE() const { return edit_.number_picture(); }

long NumberTyping::field_decimals() const {
    auto fs = edit_.CONTROL::FIELDSPEC();
    return fs ? fs->DECIMALS() : 0;
}

Symbol NumberTyping::SYVALUEKIND() const { return Symbol(field_decimals() > 0 ? "FLOAT" : "NUMERIC"); }

bool NumberTyping::insert_toggle() const {
    if (mode_ != Mode::Toggle) return mode_ == Mode::Insert;
    return insert_toggled();
}

void NumberTyping::APPTEXTVALUE(const std::string& text) {
    const std::string shown = compact(text);
    edit_.user_edit(shown, static_cast<int>(shown.size()));
}

void NumberTyping::CUT() { edit_.CUT(); }
void NumberTyping::COPY() { edit_.COPY(); }

void NumberTyping::PASTE() {
    std::string pasted;
    for (QChar qc : QApplication::clipboard()->text()) {
        const int b = unicode_to_cp1252(qc.unicode());
        if (b >= 0x20 && b != 0x7F) pasted += static_cast<char>(b);
    }
    const auto sel = edit_.SELECTION();
    std::string t = edit_.CURRENTTEXT();
    const auto from = static_cast<std::size_t>(std::min<long>(sel->START(), static_cast<long>(t.size())));
    t.replace(from, static_cast<std::size_t>(sel->FINISH() - sel->START()), pasted);
    edit_.user_edit(t, static_cast<int>(from + pasted.size()));
}

void NumberTyping::FRAMEWORKBEEP() { beep(); }

bool NumberTyping::drop_selection() {
    const auto sel = edit_.SELECTION();
    if (sel->START() == sel->FINISH()) return false;
    std::string t = edit_.CURRENTTEXT();
    t.erase(static_cast<std::size_t>(sel->START()), static_cast<std::size_t>(sel->FINISH() - sel->START()));
    edit_.user_edit(t, static_cast<int>(sel->START()));
    return true;
}

bool NumberTyping::type(char c) {
    ctrl_ = false;
    const bool digit = c >= '0' && c <= '9';
    mode_ = Mode::Toggle;
    if (digit && drop_selection()) {
        // The digit takes the selection's place: put in where text follows,
        // added at the end.
        const auto sel = edit_.SELECTION();
        mode_ = sel->START() < static_cast<long>(edit_.CURRENTTEXT().size()) ? Mode::Insert : Mode::Overwrite;
    }
    const long r = TRANSVALUEADD(static_cast<unsigned char>(c));
    mode_ = Mode::Toggle;
    return r > 0;
}

void NumberTyping::erase(unsigned key) {
    ctrl_ = false;
    if (drop_selection()) {
        const long at = edit_.SELECTION()->START();
        REFORMATVALUE();
        const long n = static_cast<long>(edit_.CURRENTTEXT().size());
        edit_.SELECTION(kv::SELECTION(std::min(at, n), std::min(at, n)));
        return;
    }
    TRANSVALUEDEL(key);
}

bool NumberTyping::clipboard(int key) {
    unsigned char code = 0;
    switch (key) {
    case 'X': code = 24; break;
    case 'C': code = 3; break;
    case 'V': code = 22; break;
    default: return false;
    }
    ctrl_ = true;
    TRANSVALUEADD(code);
    ctrl_ = false;
    return true;
}

std::string NumberTyping::shown_of(double value) const { return compact(TRANSFORM(value, CEDITPICTURE())); }

void NumberTyping::normalise() {
    const std::string t = edit_.CURRENTTEXT();
    const std::string n = shown_of(value_from_text(t, "N").num());
    if (n != t) edit_.user_edit(n, static_cast<int>(n.size()));
}


SINGLELINEEDIT::SINGLELINEEDIT(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style,
                               const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl) {
    auto* e = new QLineEdit;
    QObject::connect(e, &QLineEdit::textEdited, signal_receiver(), [this](const QString&) {
        if (setting_) return;
        placeholder_ = false;
        user_changed();
    });
    attach(e, origin, size);
    paint_messages_ = true;
    STYLE(static_cast<unsigned long>(style) | WS_VISIBLE | WS_TABSTOP | WS_BORDER);
    if (style & ES_READONLY) e->setReadOnly(true);
}

SINGLELINEEDIT::~SINGLELINEEDIT() = default;

QLineEdit* SINGLELINEEDIT::edit() const { return qobject_cast<QLineEdit*>(HANDLE()); }

std::string SINGLELINEEDIT::CURRENTTEXT() const { return edit() ? from_qstring(edit()->text()) : std::string(); }

void SINGLELINEEDIT::set_text(const std::string& text, int caret) {
    QLineEdit* e = edit();
    if (!e) return;
    setting_ = true;
    e->setText(to_qstring(text));
    e->setCursorPosition(caret);
    setting_ = false;
}

void SINGLELINEEDIT::user_edit(const std::string& text, int caret) {
    placeholder_ = false;
    set_text(text, caret);
    user_changed();
}

void SINGLELINEEDIT::TEXTVALUE(const std::string& text) {
    placeholder_ = false;
    std::string t = number_field() ? text : picture_.format(text);
    set_text(t, 0);
    value_ = read_value();
}

void SINGLELINEEDIT::PICTURE(const std::string& picture) {
    std::string old = CURRENTTEXT();
    picture_ = Picture(picture);
    apply_max_length();
    if (!picture_.empty() && !number_field()) set_text(picture_.format(old), 0);
}

void SINGLELINEEDIT::FIELDSPEC(std::shared_ptr<kv::FIELDSPEC> fs) {
    CONTROL::FIELDSPEC(fs);
    if (fs && !fs->PICTURE().empty() && picture_.empty()) PICTURE(fs->PICTURE());
    // A date field is typed into the date's template.
    else if (fs && fs->VALTYPE() == "D" && picture_.empty()) PICTURE("@D");
    apply_max_length();
}

void SINGLELINEEDIT::apply_max_length() {
    QLineEdit* e = edit();
    if (!e) return;
    int n = 32767;
    // A number field's width is the numeric entry's to keep (a sign comes beside it).
    if (!number_field()) {
        if (picture_.limit()) n = static_cast<int>(picture_.limit());
        else if (limit_) n = static_cast<int>(limit_);
    }
    e->setMaxLength(n);
}

bool SINGLELINEEDIT::number_field() const {
    const auto fs = CONTROL::FIELDSPEC();
    return fs && fs->VALTYPE() == "N";
}

std::string SINGLELINEEDIT::number_picture() const {
    const std::string& own = picture_.text();
    const bool numeric = !own.empty() && own.find_first_not_of("9.,") == std::string::npos;
    if (numeric) return own;
    const auto fs = CONTROL::FIELDSPEC();
    const long length = fs && fs->LENGTH() > 0 ? fs->LENGTH() : 10;
    const long decimals = fs ? fs->DECIMALS() : 0;
    std::string p(static_cast<std::size_t>(length), '9');
    if (decimals > 0 && decimals < length) p[static_cast<std::size_t>(length - decimals - 1)] = '.';
    return p;
}

NumberTyping* SINGLELINEEDIT::numbers() {
    if (!number_field()) return nullptr;
    if (!numbers_) numbers_ = std::make_unique<NumberTyping>(*this);
    return numbers_.get();
}

bool SINGLELINEEDIT::unreadable_date() const {
    if (!picture_.is_date()) return false;
    const std::string t = CURRENTTEXT();
    return t.find_first_of("0123456789") != std::string::npos && CTOD(ALLTRIM(t)).empty();
}

bool SINGLELINEEDIT::PERFORMVALIDATIONS() {
    if (unreadable_date()) {
        STATUS(std::make_shared<kv::HYPERLABEL>(NAMESYM(), "Datum falsch!", "Datum falsch!"));
        return false;
    }
    return CONTROL::PERFORMVALIDATIONS();
}

void SINGLELINEEDIT::UPDATE__() {
    const bool typed = MODIFIED();
    CONTROL::UPDATE__();
    if (typed && unreadable_date()) VALUECHANGED(true);
}

bool SINGLELINEEDIT::GATHER__() { return !unreadable_date() && CONTROL::GATHER__(); }

void SINGLELINEEDIT::FOCUSCHANGE(EVENT& e) {
    CONTROL::FOCUSCHANGE(e);
    if (e.MESSAGE() != WM_KILLFOCUS || !MODIFIED() || READONLY()) return;
    if (NumberTyping* n = numbers()) n->normalise();
    else if (picture_.is_date()) {
        // A date typed with a two-digit year shows its century once left.
        const std::string t = CURRENTTEXT();
        const Date d = CTOD(ALLTRIM(t));
        if (!d.empty() && DTOC(d) != t) user_edit(DTOC(d), 0);
    }
}

Usual SINGLELINEEDIT::read_value() const {
    if (!CONTROL::FIELDSPEC() && picture_.is_date()) return Usual(CTOD(CURRENTTEXT()));
    return value_of_text(CURRENTTEXT());
}

SelectionPtr SINGLELINEEDIT::SELECTION() const {
    QLineEdit* e = edit();
    if (!e) return std::make_shared<kv::SELECTION>();
    if (e->hasSelectedText()) {
        long start = e->selectionStart();
        return std::make_shared<kv::SELECTION>(start, start + e->selectedText().size());
    }
    return std::make_shared<kv::SELECTION>(e->cursorPosition(), e->cursorPosition());
}

void SINGLELINEEDIT::SELECTION(const kv::SELECTION& sel) {
    QLineEdit* e = edit();
    if (!e) return;
    long n = e->text().size();
    long start = std::clamp(sel.START(), 0L, n), finish = std::clamp(sel.FINISH(), 0L, n);
    if (start == finish) e->setCursorPosition(static_cast<int>(start));
    else e->setSelection(static_cast<int>(start), static_cast<int>(finish - start));
}

bool SINGLELINEEDIT::READONLY() const { return edit() && edit()->isReadOnly(); }
void SINGLELINEEDIT::READONLY(bool on) {
    if (auto* e = edit()) e->setReadOnly(on);
}

long SINGLELINEEDIT::TEXTLIMIT() const { return picture_.limit() ? static_cast<long>(picture_.limit()) : limit_; }
void SINGLELINEEDIT::TEXTLIMIT(long n) {
    limit_ = n > 0 ? n : 0;
    apply_max_length();
}

void SINGLELINEEDIT::CUT() {
    QLineEdit* e = edit();
    if (!e || e->isReadOnly() || !e->hasSelectedText()) return;
    COPY();
    std::string t = CURRENTTEXT();
    int from = e->selectionStart(), len = static_cast<int>(e->selectedText().size());
    if (picture_.fixed_layout()) picture_.clear_range(t, from, from + len);
    else t.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(len));
    user_edit(t, from);
}

void SINGLELINEEDIT::COPY() {
    QLineEdit* e = edit();
    if (e && e->hasSelectedText()) QApplication::clipboard()->setText(e->selectedText());
}

void SINGLELINEEDIT::PASTE() {
    QLineEdit* e = edit();
    if (!e || e->isReadOnly()) return;
    type_text(QApplication::clipboard()->text());
}

// A number is typed over unless the Insert key asked for inserting.
bool SINGLELINEEDIT::typing_overwrites() const { return number_field() ? !insert_toggled() : overwriting(); }

bool SINGLELINEEDIT::overwriting() const {
    return overwrite_ == OVERWRITE_ALWAYS || (overwrite_ == OVERWRITE_ONKEY && !insert_mode());
}

bool SINGLELINEEDIT::type_text(const QString& text) {
    QLineEdit* e = edit();
    if (!e) return false;
    if (NumberTyping* n = numbers()) {
        if (placeholder_) user_edit(std::string(), 0);
        bool taken = false;
        for (QChar qc : text) {
            const int b = unicode_to_cp1252(qc.unicode());
            if (b >= 0x20 && b != 0x7F && n->type(static_cast<char>(b))) taken = true;
        }
        return taken;
    }
    std::string t = CURRENTTEXT();
    int caret = e->cursorPosition();
    // Into a date not begun, the first digit goes to the day, wherever a click put the caret.
    if (picture_.is_date() && !e->hasSelectedText() && t == picture_.blank()) caret = 0;
    if (placeholder_) {
        t = picture_.fixed_layout() ? picture_.blank() : std::string();
        caret = 0;
    } else if (e->hasSelectedText()) {
        // Typing replaces the selection.
        int from = e->selectionStart(), len = static_cast<int>(e->selectedText().size());
        if (picture_.fixed_layout()) picture_.clear_range(t, from, from + len);
        else t.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(len));
        caret = from;
    }
    const long limit = TEXTLIMIT();
    bool taken = false;
    for (QChar qc : text) {
        int b = unicode_to_cp1252(qc.unicode());
        // A character cp1252 cannot hold never enters the text.
        if (b < 0x20 || b == 0x7F) continue;
        char c = static_cast<char>(b);
        if (picture_.empty()) {
            std::size_t p = std::min(static_cast<std::size_t>(caret), t.size());
            if (overwriting() && p < t.size()) t[p] = c;
            else {
                if (limit && static_cast<long>(t.size()) >= limit) {
                    // A full text gives up a trailing blank (a field's padding) for the inserted character.
                    if (t.back() != ' ' || p >= t.size()) continue;
                    t.pop_back();
                }
                t.insert(t.begin() + static_cast<std::ptrdiff_t>(p), c);
            }
            ++caret;
            taken = true;
        } else if (picture_.type(t, caret, c, overwriting())) {
            taken = true;
        }
    }
    if (!taken) return false;
    user_edit(t, caret);
    return true;
}

bool SINGLELINEEDIT::key_input(QKeyEvent* ke) {
    QLineEdit* e = edit();
    if (!e || e->isReadOnly()) return false;
    const int key = ke->key();
    if (NumberTyping* n = numbers()) {
        // The clipboard keys keep the text a number; the native edit's would not.
        const auto mods = ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier);
        if (mods == Qt::ControlModifier && n->clipboard(key)) return true;
        if (!(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) &&
            (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
            n->erase(key == Qt::Key_Backspace ? VK_BACK_KEY : VK_DELETE_KEY);
            return true;
        }
    }
    if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    if (picture_.fixed_layout() && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        // A fixed layout keeps its length: the place is cleared, the literals stay.
        std::string t = CURRENTTEXT();
        int caret = e->cursorPosition();
        if (e->hasSelectedText()) {
            int from = e->selectionStart();
            picture_.clear_range(t, from, from + static_cast<int>(e->selectedText().size()));
            caret = from;
        } else {
            picture_.erase(t, caret, key == Qt::Key_Backspace);
        }
        user_edit(t, caret);
        return true;
    }
    const QString text = ke->text();
    if (text.isEmpty() || text.at(0).unicode() < 0x20 || text.at(0).unicode() == 0x7F) return false;
    // Every typed character goes through the picture, the overwrite mode and the cp1252 check.
    type_text(text);
    return true;
}

} // namespace kv
