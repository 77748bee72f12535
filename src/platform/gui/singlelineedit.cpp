#include "platform/gui/singlelineedit.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>

#include "platform/gui/qtext.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/date.h"
#include "platform/xbase/fieldspec.h"

namespace kv {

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
    std::string t = picture_.format(text);
    set_text(t, 0);
    value_ = read_value();
}

void SINGLELINEEDIT::PICTURE(const std::string& picture) {
    std::string old = CURRENTTEXT();
    picture_ = Picture(picture);
    if (QLineEdit* e = edit()) e->setMaxLength(picture_.limit() ? static_cast<int>(picture_.limit()) : limit_ ? static_cast<int>(limit_) : 32767);
    if (!picture_.empty()) set_text(picture_.format(old), 0);
}

void SINGLELINEEDIT::FIELDSPEC(std::shared_ptr<kv::FIELDSPEC> fs) {
    CONTROL::FIELDSPEC(fs);
    if (fs && !fs->PICTURE().empty() && picture_.empty()) PICTURE(fs->PICTURE());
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
    if (auto* e = edit(); e && !picture_.limit()) e->setMaxLength(limit_ ? static_cast<int>(limit_) : 32767);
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

bool SINGLELINEEDIT::overwriting() const {
    return overwrite_ == OVERWRITE_ALWAYS || (overwrite_ == OVERWRITE_ONKEY && !insert_mode());
}

bool SINGLELINEEDIT::type_text(const QString& text) {
    QLineEdit* e = edit();
    if (!e) return false;
    std::string t = CURRENTTEXT();
    int caret = e->cursorPosition();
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
    if (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)) return false;
    const int key = ke->key();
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
