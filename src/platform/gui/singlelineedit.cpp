#include "platform/gui/singlelineedit.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>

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
// Text put in whole (a paste, a drop) must make a number the field can
// show, or it is refused with a beep.
class NumberTyping final : public NumEntryHost {
public:
    explicit NumberTyping(SINGLELINEEDIT& edit);

    // One typed character (a selection goes first); true when taken.
    bool type(char c);
    // Typed text (keys, an input method's text), character by character;
    // text with a character the field takes from no key is refused whole.
    bool type_text(const QString& text);
    // Text put in at the selection, in place of a shown 0: taken when the
    // result is a number the field holds and can show, else refused with a
    // beep, the field keeping its number.
    bool put(const QString& text);
    // Delete (VK_DELETE_KEY) or Backspace (VK_BACK_KEY).
    void erase(unsigned key);
    // Ctrl with a key code ('X', 'C'); true when handled.
    bool clipboard(int key);
    // The shown text as the number it reads as.
    void normalise();
    // Tells the owner the field was left (its check and write run), as a
    // focus change would; the edit may be gone afterwards.
    void left() { edit_.notify(EN_KILLFOCUS); }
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
    // Whether a key of that character can go into the field.
    bool takes(char c) const;
    // Whether the field can show the number.
    bool fits(double value) const;
    // Takes out the selected characters and shows what is left as a number.
    bool drop_selection();
    SINGLELINEEDIT& edit_;
    // The way in for text that comes without a key (NumberInput).
    std::unique_ptr<QObject> input_;
    std::string decimal_sep_, thousand_sep_;
    bool ctrl_ = false;
    // The typing mode of the next character: the Insert key's, or fixed.
    enum class Mode { Toggle, Insert, Overwrite } mode_ = Mode::Toggle;
};

// The ways text comes into the edit of a number field other than by a key:
// a paste by the middle button (the X selection) or the context menu, a
// drop, an input method's text. The native edit would take each in as it
// is; here each goes the numeric entry's way.
class NumberInput final : public QObject {
public:
    NumberInput(SINGLELINEEDIT& edit, NumberTyping& typing) : edit_(edit), typing_(typing) {}
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    SINGLELINEEDIT& edit_;
    NumberTyping& typing_;
};

NumberTyping::NumberTyping(SINGLELINEEDIT& edit) : edit_(edit), input_(std::make_unique<NumberInput>(edit, *this)) {
    if (QLineEdit* e = edit_.edit()) e->installEventFilter(input_.get());
}

namespace {

// A number field takes a sign unless its field spec puts its lower bound
// at 0 or above (a count, a height above ground).
bool takes_sign(const SINGLELINEEDIT& edit) {
    const auto fs = edit.CONTROL::FIELDSPEC();
    return !(fs && fs->MIN().is_number() && fs->MIN().num() >= 0);
}

// The picture's text without its leading blanks; a sign stays beside the digits.
std::string compact(const std::string& text) {
    std::string t = LTRIM(text);
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) return t.substr(0, 1) + LTRIM(t.substr(1));
    return t;
}

long picture_width(const std::string& picture) { return static_cast<long>(picture_template(picture).size()); }

// Text put into a number field read as the number it writes: an optional
// sign (where the field takes one), digits, and, with decimals, one point
// or comma and no more decimal digits than the field has. False for
// anything else.
bool read_number(const std::string& t, long decimals, bool sign, double& value) {
    std::string n;
    std::size_t i = 0;
    if (!t.empty() && (t[0] == '-' || t[0] == '+')) {
        if (!sign) return false;
        if (t[0] == '-') n += '-';
        i = 1;
    }
    bool digits = false, point = false;
    long after = 0;
    for (; i < t.size(); ++i) {
        const char c = t[i];
        if (c >= '0' && c <= '9') {
            digits = true;
            if (point && ++after > decimals) return false;
            n += c;
        } else if ((c == '.' || c == ',') && decimals > 0 && !point) {
            point = true;
            n += '.';
        } else {
            return false;
        }
    }
    if (!digits) return false;
    value = VAL(n);
    return true;
}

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

void NumberTyping::PASTE() { put(QApplication::clipboard()->text()); }

void NumberTyping::FRAMEWORKBEEP() { beep(); }

bool NumberTyping::drop_selection() {
    const auto sel = edit_.SELECTION();
    if (sel->START() == sel->FINISH()) return false;
    std::string t = edit_.CURRENTTEXT();
    t.erase(static_cast<std::size_t>(sel->START()), static_cast<std::size_t>(sel->FINISH() - sel->START()));
    edit_.user_edit(t, static_cast<int>(sel->START()));
    return true;
}

bool NumberTyping::takes(char c) const {
    if (c >= '0' && c <= '9') return true;
    if (c == '-' || c == '+') return takes_sign(edit_);
    return c == '.' && field_decimals() > 0;
}

bool NumberTyping::fits(double value) const { return TRANSFORM(value, CEDITPICTURE()).find('*') == std::string::npos; }

bool NumberTyping::type(char c) {
    ctrl_ = false;
    const bool digit = c >= '0' && c <= '9';
    mode_ = Mode::Toggle;
    if ((c == '-' || c == '+') && !fits(std::fabs(VAL(edit_.CURRENTTEXT())) * (c == '-' ? -1 : 1))) {
        // No room for the sign beside the number.
        FRAMEWORKBEEP();
        return true;
    }
    if (digit && drop_selection()) {
        // The digit takes the selection's place: put in where text follows,
        // added at the end.
        const auto sel = edit_.SELECTION();
        mode_ = sel->START() < static_cast<long>(edit_.CURRENTTEXT().size()) ? Mode::Insert : Mode::Overwrite;
    } else if (digit && insert_toggled() &&
               edit_.SELECTION()->START() >= static_cast<long>(edit_.CURRENTTEXT().size())) {
        // Inserting behind the last digit adds the digit while the field has
        // room (a full one gives up its last digit), as overwriting there does.
        mode_ = Mode::Overwrite;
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

bool NumberTyping::type_text(const QString& text) {
    std::string typed;
    for (QChar qc : text) {
        const int b = unicode_to_cp1252(qc.unicode());
        if (b < 0x20 || b == 0x7F || !takes(static_cast<char>(b))) {
            FRAMEWORKBEEP();
            return false;
        }
        typed += static_cast<char>(b);
    }
    if (typed.empty()) return false;
    if (edit_.placeholder()) edit_.user_edit(std::string(), 0);
    for (char c : typed) type(c);
    return true;
}

bool NumberTyping::put(const QString& text) {
    std::string t;
    for (QChar qc : text.trimmed()) {
        const int b = unicode_to_cp1252(qc.unicode());
        t += b >= 0x20 && b != 0x7F ? static_cast<char>(b) : '\x7F';
    }
    if (t.empty()) return false;
    const std::string shown = edit_.CURRENTTEXT();
    std::string result = t;
    // Characters of the shown text behind the put text.
    long behind = 0;
    if (!edit_.placeholder() && VAL(shown) != 0) {
        const auto sel = edit_.SELECTION();
        const auto from = static_cast<std::size_t>(std::clamp<long>(sel->START(), 0, static_cast<long>(shown.size())));
        const auto to = static_cast<std::size_t>(std::clamp<long>(sel->FINISH(), static_cast<long>(from), static_cast<long>(shown.size())));
        result = shown.substr(0, from) + t + shown.substr(to);
        behind = static_cast<long>(shown.size() - to);
    }
    double value = 0;
    if (!read_number(result, field_decimals(), takes_sign(edit_), value) || !fits(value)) {
        FRAMEWORKBEEP();
        return false;
    }
    const std::string now = shown_of(value);
    edit_.user_edit(now, static_cast<int>(std::max(0L, static_cast<long>(now.size()) - behind)));
    return true;
}

bool NumberTyping::clipboard(int key) {
    unsigned char code = 0;
    switch (key) {
    case 'X': code = 24; break;
    case 'C': code = 3; break;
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

bool NumberInput::eventFilter(QObject* obj, QEvent* ev) {
    QLineEdit* e = edit_.edit();
    if (obj != e || !e || e->isReadOnly() || !edit_.number_field()) return false;
    switch (ev->type()) {
    case QEvent::MouseButtonRelease: {
        QClipboard* cb = QApplication::clipboard();
        if (static_cast<QMouseEvent*>(ev)->button() != Qt::MiddleButton || !cb->supportsSelection()) return false;
        // The X selection goes in where the press put the caret.
        e->deselect();
        typing_.put(cb->text(QClipboard::Selection));
        return true;
    }
    case QEvent::Drop: {
        auto* de = static_cast<QDropEvent*>(ev);
        if (!de->mimeData() || !de->mimeData()->hasText()) return false;
        const QString text = de->mimeData()->text();
        // A drop is taken as typing is, and what the field shows is stored.
        // Into the field being typed in it goes at the drop point; the field
        // is left later, as ever. Any other field is typed into and left at
        // once: its check and write run now, while the keyboard stays where
        // the user works (a window that is not active hears of no focus
        // change, so moving the focus could never be relied on).
        const bool typing_here = e->hasFocus();
        e->setCursorPosition(e->cursorPositionAt(de->position().toPoint()));
        const bool taken = typing_.put(text);
        if (taken) {
            // Copied: a source that moves its text keeps it.
            de->setDropAction(Qt::CopyAction);
            de->accept();
        } else {
            de->ignore();
        }
        // The edit takes down its drop marker.
        QDragLeaveEvent leave;
        QApplication::sendEvent(e, &leave);
        if (taken && !typing_here) typing_.left();
        return true;
    }
    case QEvent::InputMethod: {
        auto* im = static_cast<QInputMethodEvent*>(ev);
        if (im->commitString().isEmpty()) return false;
        const QString text = im->commitString();
        // The given text is typed; the edit still shows what is being composed.
        im->setCommitString(QString());
        typing_.type_text(text);
        return false;
    }
    case QEvent::ContextMenu: {
        // A context menu of the window's own comes first.
        if (edit_.CONTEXTMENU()) return false;
        QMenu* menu = e->createStandardContextMenu();
        if (!menu) return false;
        // The native edit's "Paste" (its own text, before the shortcut).
        for (QAction* paste : menu->actions()) {
            if (paste->text().section(QLatin1Char('\t'), 0, 0) != QLineEdit::tr("&Paste")) continue;
            QObject::disconnect(paste, &QAction::triggered, e, nullptr);
            QObject::connect(paste, &QAction::triggered, this, [this] { edit_.PASTE(); });
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(static_cast<QContextMenuEvent*>(ev)->globalPos());
        return true;
    }
    default:
        return false;
    }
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
    // A number field's entry takes the text that comes in without a key, too.
    numbers();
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
    if (NumberTyping* n = numbers()) n->put(QApplication::clipboard()->text());
    else type_text(QApplication::clipboard()->text());
}

// A number is typed over unless the Insert key asked for inserting.
bool SINGLELINEEDIT::typing_overwrites() const { return number_field() ? !insert_toggled() : overwriting(); }

bool SINGLELINEEDIT::overwriting() const {
    return overwrite_ == OVERWRITE_ALWAYS || (overwrite_ == OVERWRITE_ONKEY && !insert_mode());
}

bool SINGLELINEEDIT::type_text(const QString& text) {
    QLineEdit* e = edit();
    if (!e) return false;
    if (NumberTyping* n = numbers()) return n->type_text(text);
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
        if (ke->matches(QKeySequence::Paste) || (mods == Qt::ControlModifier && key == Qt::Key_V) ||
            (mods == Qt::ShiftModifier && key == Qt::Key_Insert)) {
            n->put(QApplication::clipboard()->text());
            return true;
        }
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
