/*
 * Keeps a list as two parallel arrays, shown texts and return values, and picks the entry in both
 * with one position counted from 1. FILLUSING fills the arrays, and the position lives in the
 * spinner once there is one, in startpos_ before that. Typed keys, spinner moves and assignments
 * end in POSITION__, and SHOWVALUE copies the entry's text into the edit and marks the control
 * unless LSETBYCODE is set. The button classes make their spinner on the first paint, and
 * LSPINPENDING holds SHOWVALUE back until then. The last part registers the classes by name and
 * turns loosely typed argument arrays into calls of these methods.
 */
#include "controls/appbasespin.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <algorithm>
#include <cmath>
#include <mutex>

#include "platform/gui/datawindow.h"
#include "platform/runtime/date.h"
#include "platform/runtime/str.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {

// Both button classes give their spinner this id.
constexpr unsigned kSpinnerId = 9999;
constexpr long kDefaultStyle = 0x40810280;  // WS_CHILD, WS_BORDER, WS_TABSTOP, 0x0200, ES_AUTOHSCROLL
constexpr long kSpinnerStyle = 0x40000020;  // WS_CHILD, UDS_ARROWKEYS
// DISPATCH answers WM_GETDLGCODE with this value itself and does not ask the base class.
constexpr long kSpinDialogCode = 0x8B;

// An empty prefix fits any string, so assigning an empty TEXTVALUE moves to the first entry.
bool starts_with(const std::string& s, const std::string& prefix) {
    return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

} // namespace

// FILLUSING stores this text for each entry, and the searches compare against it, so a change of
// format here also changes what TEXTVALUE and typing can find. Types without a case below give an
// empty text.
std::string spin_display_text(const Usual& v) {
    if (v.is_string()) return v.str();
    if (v.is_number()) {
        const double n = v.num();
        // Whole numbers skip STR and get no decimal point: 12 becomes "12". The limit of 1e15
        // keeps the cast to long long in range.
        if (n == std::floor(n) && std::fabs(n) < 1e15) return std::to_string(static_cast<long long>(n));
        // STR pads to six decimals, so 2.5 arrives as "2.500000" and the loop cuts it back to
        // "2.5".
        std::string s = ALLTRIM(STR(n, 20, 6));
        while (!s.empty() && s.back() == '0') s.pop_back();
        return s;
    }
    if (v.is_date()) return DTOC(v.date());
    if (v.is_logic()) return v.logic() ? ".T." : ".F.";
    if (v.is_nil()) return "NIL";
    if (v.is_symbol()) return UPPER(v.symbol().name());
    return std::string();
}

// ---- APPBASESPIN

APPBASESPIN::APPBASESPIN(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style)
    : FieldBound<SINGLELINEEDIT>(owner, id, origin, size, style) {}

// Replaces the list. A server is first turned into its lookup table; anything that is then no
// array leaves the old list as it was. An empty array does clear both lists.
void APPBASESPIN::FILLUSING(const Usual& list, const Usual& field1, const Usual& field2) {
    Usual rows = list;
    if (auto db = list.as<DBSERVER>()) rows = Usual(db->GETLOOKUPTABLE(0, field1, field2));
    if (!rows.is_array() || !rows.array()) return;
    const Array& items = *rows.array();
    display_.clear();
    returns_.clear();
    if (items.empty()) return;  // CHOICES keeps the previous list
    CHOICES = rows;
    display_.reserve(items.size());
    returns_.reserve(items.size());
    for (const Usual& item : items) {
        // A plain value is both shown and returned. A row {"Red", 1} shows "Red" and returns 1; a
        // row of any other length except zero uses its first element for both.
        Usual shown = item, back = item;
        if (item.is_array() && item.array() && !item.array()->empty()) {
            const Array& row = *item.array();
            shown = row[0];
            back = row.size() == 2 ? row[1] : row[0];
        }
        // The two lists must grow together, because position p reads index p - 1 in both of them.
        display_.push_back(spin_display_text(shown));
        returns_.push_back(back);
    }
    // Without a spinner startpos_ stays as it was, even if it lies past the end of the new list;
    // SHOWVALUE clamps it when it draws.
    if (spin_) {
        spin_->RANGE(1, static_cast<long>(display_.size()));
        // A new list is no choice of the user's.
        LSETBYCODE = true;
        spin_->POSITION(1);
    }
}

// Builds the numbers as an ordinary list, so a position is not the number itself: RANGE(5, 8) has
// four entries, and position 3 stands for 7. With max below min the array stays empty and
// FILLUSING clears the list.
void APPBASESPIN::RANGE(long min, long max) {
    Array numbers;
    if (max >= min) {
        numbers.reserve(static_cast<std::size_t>(max - min + 1));
        for (long n = min; n <= max; ++n) numbers.push_back(Usual(n));
    }
    FILLUSING(Usual(std::move(numbers)));
}

long APPBASESPIN::POSITION__() const { return spin_ ? spin_->POSITION() : static_cast<long>(startpos_); }

// Position 0 is taken as 1. With a spinner the value is handed on without a further check; without
// one startpos_ is itself the position, so the move also changes the point UNDO goes back to, and
// -3 is stored as 1.
void APPBASESPIN::POSITION__(long p) {
    if (p == 0) p = 1;
    if (spin_) {
        spin_->POSITION(p);
        return;
    }
    startpos_ = static_cast<unsigned long>(std::max(1L, p));
    // Without a spinner nothing else shows the new entry.
    SHOWVALUE();
}

// The End key goes here. A spinner's own upper limit comes before the length of the list.
long APPBASESPIN::last_pos() const { return spin_ ? spin_->RANGE().MAX() : static_cast<long>(COUNTVALUES()); }

Usual APPBASESPIN::text_value() const {
    if (!spin_) return Usual();
    // The spinner's position can lie outside the list, for example when the list is empty, so it
    // is checked before it becomes an index.
    const long p = spin_->POSITION();
    if (p < 1 || p > static_cast<long>(display_.size())) return Usual();
    return Usual(display_[static_cast<std::size_t>(p - 1)]);
}

void APPBASESPIN::TEXTVALUE(const std::string& text) {
    LSETBYCODE = true;
    // The runtime's non-exact comparison: an entry that begins with the text.
    for (std::size_t i = 0; i < display_.size(); ++i) {
        if (!starts_with(display_[i], text)) continue;
        show_pos(static_cast<long>(i + 1));
        return;
    }
}

Usual APPBASESPIN::VALUE() {
    if (!spin_) return Usual();
    const long p = spin_->POSITION();
    if (p < 1 || p > static_cast<long>(returns_.size())) return Usual();
    return returns_[static_cast<std::size_t>(p - 1)];
}

// Moves to the first entry whose return value equals v. With return values 1, 2, 2 the value 2
// gives position 2, and the third entry can be reached only by position or text. Without a match
// the position stays.
void APPBASESPIN::VALUE(const Usual& v) {
    LSETBYCODE = true;
    for (std::size_t i = 0; i < returns_.size(); ++i) {
        if (!(returns_[i] == v)) continue;
        show_pos(static_cast<long>(i + 1));
        return;
    }
}

// TEXTVALUE and VALUE finish here, having set LSETBYCODE before the move.
void APPBASESPIN::show_pos(long p) {
    if (spin_) spin_->POSITION(p);
    else if (!display_.empty()) POSITION__(p);
}

void APPBASESPIN::SHOWVALUE() {
    // Returning here leaves LSETBYCODE as it is, so a change made by code while the spinner is
    // pending is still known as such at the first real show. LINSHOW stops a second entry from a
    // paint that setting the text below may cause.
    if (LSPINPENDING || display_.empty() || LINSHOW) return;
    LINSHOW = true;
    // startpos_ may be larger than the list: 7 with three entries shows the third. The list is not
    // empty here, so the upper limit is at least 1.
    const long p = std::clamp(POSITION__(), 1L, static_cast<long>(display_.size()));
    const std::string& text = display_[static_cast<std::size_t>(p - 1)];
    // Only a real change reaches the widget: a paint that sets its own text would paint again.
    if (CURRENTTEXT() != text) SINGLELINEEDIT::TEXTVALUE(text);
    // After a Backspace that found nothing the buffer must stay empty for one show; filling it
    // again would undo the deletion.
    if (LBS) {
        LBS = false;
    } else {
        // The buffer takes the whole text shown and the caret goes behind it, so after "12" the
        // next typed character continues from "12". The selection is touched only if the caret is
        // elsewhere or text is selected.
        CKEYBUFFER = text;
        CURSORPOS = static_cast<unsigned long>(text.size());
        if (QLineEdit* e = edit(); e && (e->cursorPosition() != static_cast<int>(CURSORPOS) || e->hasSelectedText()))
            SELECTION(kv::SELECTION(static_cast<long>(CURSORPOS), static_cast<long>(CURSORPOS)));
    }
    // Reached without LSETBYCODE the move counts as the user's. The flag holds for one show only
    // and is cleared below, so code has to set it again before its next move.
    if (!LSETBYCODE) {
        MODIFIED(true);
        VALUECHANGED(true);
        MARK();
    }
    LINSHOW = false;
    LSETBYCODE = false;
}

// Builds the text to look for from CKEYBUFFER and the typed key, then moves to a fitting entry.
// The new text lives only in the local b; SHOWVALUE later refills CKEYBUFFER from the entry it
// shows.
void APPBASESPIN::SPINSEARCH(unsigned k) {
    const long count = static_cast<long>(display_.size());
    if (count == 0) return;
    const long p = POSITION__();
    // The search starts behind the current entry so that a repeated key moves on. With entries "1"
    // and "12", position 1, buffer "1" and SPINDIGITS 1, typing 1 starts at entry 2 and finds
    // "12". At the last entry, or with a blank buffer, it starts at the top.
    long s = p < count ? p + 1 : 1;
    std::string b = CKEYBUFFER;
    std::size_t n = b.size();
    const char c = upper_char(static_cast<char>(k));
    if (ALLTRIM(b).empty()) s = 1;
    if (k == 8) {
        // Backspace shortens the text until an entry equals it entirely; a mere beginning is not
        // enough. With entries "1", "12" and "123" the buffer "123" becomes "12" and gives
        // position 2.
        while (n > 1) {
            --n;
            b = b.substr(0, n);
            for (long i = 0; i < count; ++i) {
                if (UPPER(display_[static_cast<std::size_t>(i)]) == b) {
                    POSITION__(i + 1);
                    return;
                }
            }
        }
        // No shorter entry exists, so the search starts afresh at the first entry with an empty
        // buffer. LBS is set after the move, to keep the next SHOWVALUE from filling the buffer
        // again.
        POSITION__(1);
        CKEYBUFFER.clear();
        CURSORPOS = 0;
        SELECTION(kv::SELECTION(0, 0));
        LBS = true;
        return;
    }
    // A buffer that already holds SPINDIGITS characters gets its last one replaced: with
    // SPINDIGITS 2, "12" and a typed 5 give "15". At any other length the character is appended.
    if (n == SPINDIGITS && n > 0) b = b.substr(0, n - 1) + c;
    else b += c;
    auto find_from = [&](long from) -> long {
        for (long i = from; i <= count; ++i)
            if (starts_with(UPPER(display_[static_cast<std::size_t>(i - 1)]), b)) return i;
        return 0;
    };
    // A search that began further down goes round once from the top. If that fails too, the
    // position stays and the current entry is shown again.
    long found = find_from(s);
    if (!found && s > 1) found = find_from(1);
    if (found) POSITION__(found);
    else REPAINT();
}

// Takes the current position as the new starting point: value_changed() compares with it and UNDO
// returns to it.
void APPBASESPIN::SET2BUFFER__() {
    startpos_ = static_cast<unsigned long>(POSITION__());
    VALUECHANGED(false);
    LMODIFIED(false);
}

// The modified flags are cleared after the move, so that a show during the move cannot leave them
// set.
void APPBASESPIN::UNDO() {
    if (startpos_ == 0) return;
    LSETBYCODE = true;
    POSITION__(static_cast<long>(startpos_));
    LMODIFIED(false);
    VALUECHANGED(false);
}

// Colours the background only on forms with ENABLESLECOLOR: table entry 1 with the focus, entry 2
// without it if the field is required, else entry 0.
void APPBASESPIN::FOCUSCHANGE(EVENT& e) {
    const bool got = e.MESSAGE() == WM_SETFOCUS;
    visit_form(owner(), [&](auto& form) {
        if (!form.ENABLESLECOLOR()) return;
        const auto& table = FOCUSCOLOURTABLE();
        if (got) BACKGROUND(table[1]);
        else if (FIELDSPEC() && FIELDSPEC()->REQUIRED()) BACKGROUND(table[2]);
        else BACKGROUND(table[0]);
    });
}

long APPBASESPIN::DISPATCH(EVENT& e) {
    const unsigned msg = e.MESSAGE();
    const unsigned long key = e.WPARAM();
    // Return and Tab must be caught before the general WM_CHAR branch below, which would empty the
    // key buffer for them as for other control characters.
    if (msg == WM_CHAR && (key == VK_RETURN || key == VK_TAB)) {
        EVENTRETURNVALUE = 1;
        return 1;
    }
    if (msg == WM_GETDLGCODE) {
        EVENTRETURNVALUE = kSpinDialogCode;
        return kSpinDialogCode;
    }
    // Return and Tab move between controls when the key is released. A cell editor skips this, and
    // if the navigation declines, the event goes on to the base class.
    if (msg == WM_KEYUP && (key == VK_RETURN || key == VK_TAB) && !cell_editor_ && CONTROLKEYNAVIGATION(*this, e)) {
        EVENTRETURNVALUE = 0;
        return 0;
    }
    if (msg == WM_KEYDOWN) {
        switch (key) {
        case VK_END: POSITION__(last_pos()); return 1;
        case VK_HOME: POSITION__(1); return 1;
        case VK_TAB:
            if (!cell_editor_) return 0;
            break;
        // A search block, if set, takes the place of SPINSEARCH and gets this control and the key
        // code, here 8. With the search switched off the key just empties the buffer.
        case VK_BACK:
            if (!ENABLESEARCH) CKEYBUFFER.clear();
            else if (search_block_.is_block()) search_block_.eval({Usual(weak_from_this().lock()), Usual(8)});
            else SPINSEARCH(8);
            return 1;
        default: break;
        }
    }
    // A typed character searches; the edit itself never takes it, so its text stays the current entry.
    if (msg == WM_CHAR) {
        // Control characters, codes below 32 and 127, never start a search; they empty the buffer.
        const unsigned k = static_cast<unsigned>(key & 0xFF);
        if (k < 32 || k == 127 || !ENABLESEARCH) CKEYBUFFER.clear();
        else if (search_block_.is_block()) search_block_.eval({Usual(weak_from_this().lock()), Usual(static_cast<long>(k))});
        else SPINSEARCH(k);
        EVENTRETURNVALUE = 1;
        return 1;
    }
    return FieldBound<SINGLELINEEDIT>::DISPATCH(e);
}

bool APPBASESPIN::key_input(QKeyEvent* ke) {
    // Keys without a character (arrows, Delete, Shift) only empty the key buffer;
    // copying the shown text is still allowed.
    if ((ke->modifiers() & Qt::ControlModifier) && ke->key() == Qt::Key_C) return false;
    // Ctrl+C has already returned above, so copying does not interrupt a search that is under way.
    CKEYBUFFER.clear();
    return true;
}

// Both callers set LSPINPENDING first. The spinner is joined to this edit before it is ranged and
// positioned, so its messages can already reach SHOWVALUE; the flag makes those calls return
// without drawing or marking. spin_ is set last, so POSITION__ reads startpos_ until the spinner
// is complete.
void APPBASESPIN::make_spinner(const std::shared_ptr<SPINNER>& s, bool position_first) {
    s->HYPERLABEL(HYPERLABEL());
    s->CLIENT(std::static_pointer_cast<CONTROL>(weak_from_this().lock()));
    const long count = static_cast<long>(display_.size());
    if (position_first) {
        s->POSITION(static_cast<long>(startpos_));
        s->RANGE(1, count);
    } else {
        s->RANGE(1, count);
        s->POSITION(static_cast<long>(startpos_));
    }
    s->SHOW();
    spin_ = s;
    LSPINPENDING = false;
    // The spinner is no data control of the form.
    if (auto* dw = dynamic_cast<DATAWINDOW*>(owner())) dw->UNREGISTERDATACONTROL__(*s);
}

// The lists go first, so a SHOWVALUE called while the spinner is being destroyed finds nothing to
// show. The spinner goes before the edit it belongs to.
void APPBASESPIN::DESTROY() {
    display_.clear();
    returns_.clear();
    CHOICES = Usual();
    if (spin_) {
        spin_->DESTROY();
        spin_.reset();
    }
    FieldBound<SINGLELINEEDIT>::DESTROY();
}

// ---- the buttons

APPSPINVBUTTON::APPSPINVBUTTON(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style,
                               const std::string& keep)
    : APPBASESPIN(owner, id, origin, size, style == 0 ? kDefaultStyle : style) {
    (void)keep;  // only a dialog template carries a read-only style to keep
    // The full rectangle is kept before the edit is narrowed, because SPINALIGN works from it.
    // With a width of 100 and w = 16 the edit keeps 84 and the spinner gets the rest.
    full_origin_ = ORIGIN();
    full_size_ = SIZE();
    const long w = GETSYSTEMMETRICS(21);
    SIZE(DIMENSION{full_size_.width - w, full_size_.height});
    SHOW();
    LSPINPENDING = true;
}

// Sizes come from the stored full rectangle, so repeated calls do not shrink the edit step by
// step. Values other than 0, 1 and 2 are ignored. The first paint reads align_ to place the
// spinner, so choose the alignment before it.
void APPSPINVBUTTON::SPINALIGN(long a) {
    const long w = GETSYSTEMMETRICS(21);
    if (a == 0) {
        align_ = 0;
        ORIGIN(full_origin_);
        SIZE(DIMENSION{full_size_.width - w, full_size_.height});
    } else if (a == 1 || a == 2) {
        align_ = a;
        ORIGIN(full_origin_);
        SIZE(full_size_);
    } else {
        return;
    }
    SHOW();
}

long APPSPINVBUTTON::DISPATCH(EVENT& e) {
    // The spinner is made on the first paint, when list, wrap mode and alignment have had time to
    // be set; WRAPMODE is read only at that moment. The LINSHOW test skips paints that SHOWVALUE
    // itself causes.
    if (e.MESSAGE() == WM_PAINT && !LINSHOW) {
        if (!spin_) {
            const long w = GETSYSTEMMETRICS(21);
            long style = kSpinnerStyle;
            if (WRAPMODE()) style |= UDS_WRAP;
            if (align_ == 1) style |= UDS_ALIGNLEFT;
            if (align_ == 2) style |= UDS_ALIGNRIGHT;
            const POINT at = ORIGIN();
            const DIMENSION sz = SIZE();
            // Beside the edit the spinner starts where the narrowed edit ends: 10 + 84 = 94.
            // Inside it, the edit has its full width and w is taken off again: 10 + 100 - 16 = 94.
            const long x = align_ == 0 ? at.x + sz.width : at.x + sz.width - w;
            LSPINPENDING = true;
            make_spinner(std::make_shared<APPVERTICALSPINNER>(owner(), kSpinnerId, POINT{x, at.y},
                                                              DIMENSION{w, sz.height}, style),
                         false);
        }
        // A paint only redraws the current entry and must not mark the control as changed by the
        // user.
        LSETBYCODE = true;
        SHOWVALUE();
    }
    return APPBASESPIN::DISPATCH(e);
}

APPSPINHBUTTON::APPSPINHBUTTON(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style,
                               const std::string& keep)
    : APPBASESPIN(owner, id, origin, size, style == 0 ? kDefaultStyle : style) {
    (void)keep;
    // The edit moves by h and loses as much height, which frees a strip at its old origin. With
    // height 40 and h = 16 it keeps 24.
    const long h = GETSYSTEMMETRICS(3);
    ORIGIN(POINT{origin.x, origin.y + h});
    SIZE(DIMENSION{size.width, size.height - h});
    SHOW();
    LSPINPENDING = true;
}

long APPSPINHBUTTON::DISPATCH(EVENT& e) {
    if (e.MESSAGE() == WM_PAINT && !LINSHOW) {
        if (!spin_) {
            const long h = GETSYSTEMMETRICS(3);
            long style = kSpinnerStyle;
            if (WRAPMODE()) style |= UDS_WRAP;
            const POINT at = ORIGIN();
            LSPINPENDING = true;
            // Subtracting h leads back to the origin the edit had before the constructor moved it.
            // Unlike the vertical button, this one sets the position before the range.
            make_spinner(std::make_shared<APPHORIZONTALSPINNER>(owner(), kSpinnerId, POINT{at.x, at.y - h},
                                                                DIMENSION{SIZE().width, h}, style),
                         true);
        }
        LSETBYCODE = true;
        SHOWVALUE();
    }
    return APPBASESPIN::DISPATCH(e);
}

APPTBVERTICALSPINNER::APPTBVERTICALSPINNER(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style)
    : AppSpinner<VERTICALSPINNER>(owner, id, origin, size, style) {
    if (QWidget* w = HANDLE()) w->raise();
    SHOW();
}

} // namespace kv

// ---- by name

namespace kv {

namespace {

// A missing argument reads as NIL, so calls by name may leave out trailing arguments.
Usual arg(const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); }
// Anything that is not a number counts as 0. For the style of a button that means kDefaultStyle.
long arg_num(const Array& a, std::size_t i) { return arg(a, i).is_number() ? static_cast<long>(arg(a, i).integer()) : 0; }
// Reads a point or size given as an array of two numbers; a missing or shorter array gives {0, 0}.
std::pair<long, long> arg_pair(const Array& a, std::size_t i) {
    const Usual v = arg(a, i);
    if (!v.is_array() || !v.array() || v.array()->size() < 2) return {0, 0};
    return {static_cast<long>((*v.array())[0].integer()), static_cast<long>((*v.array())[1].integer())};
}
Usual self_of(Object& o) { return Usual(o.weak_from_this().lock()); }

template <class T>
ObjectPtr make_spin(const Array& a) {
    // Arguments by name are owner, id, {x, y}, {width, height} and style. An owner that is no
    // WINDOW is passed on as a null pointer.
    auto [x, y] = arg_pair(a, 2);
    auto [w, h] = arg_pair(a, 3);
    return make_app_control<T>(dynamic_cast<WINDOW*>(arg(a, 0).object().get()), static_cast<unsigned>(arg_num(a, 1)),
                               POINT{x, y}, DIMENSION{w, h}, arg_num(a, 4));
}

template <class T>
void spin_members(ClassDef& c) {
    using B = APPBASESPIN;
    // CURRENTITEMNO and __POSITION both move, but only the first sets LSETBYCODE, so a move
    // through __POSITION can mark the control. Reading VALUECHANGED compares the position with
    // STARTPOS and does not return the flag that assigning it sets.
    c.template method<B>("FILLUSING", [](B& s, const Array& a) {
         s.FILLUSING(arg(a, 0), arg(a, 1), arg(a, 2));
         return self_of(s);
     })
        .template assign<B>("RANGE", [](B& s, const Array& a) {
            // Takes a RANGE object; any other argument is ignored.
            if (auto r = arg(a, 0).as<kv::RANGE>()) s.RANGE(r->MIN(), r->MAX());
        })
        .template method<B>("SHOWVALUE", [](B& s, const Array&) { s.SHOWVALUE(); })
        .template method<B>("REPAINT", [](B& s, const Array&) { s.REPAINT(); })
        .template method<B>("SPINSEARCH", [](B& s, const Array& a) { s.SPINSEARCH(static_cast<unsigned>(arg_num(a, 1))); })
        .template method<B>("DISPATCH", [](B& s, const Array& a) {
            auto* e = dynamic_cast<EVENT*>(arg(a, 0).object().get());
            return e ? Usual(s.DISPATCH(*e)) : Usual(0);
        })
        .template method<B>("SETFOCUS", [](B& s, const Array&) { s.SETFOCUS(); })
        .template method<B>("__SCATTER", [](B& s, const Array&) {
            s.SCATTER__();
            return self_of(s);
        })
        .template method<B>("__GATHER", [](B& s, const Array&) { return Usual(s.GATHER__()); })
        .template method<B>("__SET2BUFFER", [](B& s, const Array&) { s.SET2BUFFER__(); })
        .template method<B>("UNDO", [](B& s, const Array&) { s.UNDO(); })
        .template method<B>("DESTROY", [](B& s, const Array&) { s.DESTROY(); })
        .template access<B>("TEXTVALUE", [](B& s, const Array&) { return s.text_value(); })
        .template assign<B>("TEXTVALUE", [](B& s, const Array& a) { s.TEXTVALUE(arg(a, 0).str()); })
        .template access<B>("CURRENTTEXT", [](B& s, const Array&) { return s.text_value(); })
        .template assign<B>("CURRENTTEXT", [](B& s, const Array& a) {
            s.LSETBYCODE = true;
            s.TEXTVALUE(arg(a, 0).str());
        })
        .template access<B>("VALUE", [](B& s, const Array&) { return s.VALUE(); })
        .template assign<B>("VALUE", [](B& s, const Array& a) { s.VALUE(arg(a, 0)); })
        .template access<B>("CURRENTITEMNO", [](B& s, const Array&) { return Usual(s.CURRENTITEMNO()); })
        .template assign<B>("CURRENTITEMNO", [](B& s, const Array& a) { s.CURRENTITEMNO(arg_num(a, 0)); })
        .template access<B>("__POSITION", [](B& s, const Array&) { return Usual(s.POSITION__()); })
        .template assign<B>("__POSITION", [](B& s, const Array& a) { s.POSITION__(arg_num(a, 0)); })
        .template access<B>("STARTPOS", [](B& s, const Array&) { return Usual(static_cast<long>(s.STARTPOS())); })
        .template access<B>("COUNTVALUES", [](B& s, const Array&) { return Usual(static_cast<long>(s.COUNTVALUES())); })
        .template access<B>("CHOICES", [](B& s, const Array&) { return s.CHOICES; })
        .template access<B>("DISPLAYVALUES", [](B& s, const Array&) {
            // An empty list reads as NIL, not as an empty array, and so does RETURNVALUES.
            if (s.DISPLAYVALUES().empty()) return Usual();
            Array out;
            for (const auto& t : s.DISPLAYVALUES()) out.push_back(Usual(t));
            return Usual(std::move(out));
        })
        .template access<B>("RETURNVALUES", [](B& s, const Array&) {
            return s.RETURNVALUES().empty() ? Usual() : Usual(s.RETURNVALUES());
        })
        .template access<B>("VALUECHANGED", [](B& s, const Array&) { return Usual(s.value_changed()); })
        .template assign<B>("VALUECHANGED", [](B& s, const Array& a) { s.VALUECHANGED(arg(a, 0).logic()); })
        .template access<B>("CURSORPOS", [](B& s, const Array&) { return Usual(static_cast<long>(s.CURSORPOS)); })
        .template assign<B>("CURSORPOS", [](B& s, const Array& a) { s.CURSORPOS = static_cast<unsigned long>(arg_num(a, 0)); })
        .template access<B>("SPINDIGITS", [](B& s, const Array&) { return Usual(static_cast<long>(s.SPINDIGITS)); })
        .template assign<B>("SPINDIGITS", [](B& s, const Array& a) { s.SPINDIGITS = static_cast<unsigned long>(arg_num(a, 0)); })
        .template access<B>("ENABLESEARCH", [](B& s, const Array&) { return Usual(s.ENABLESEARCH); })
        .template assign<B>("ENABLESEARCH", [](B& s, const Array& a) { s.ENABLESEARCH = arg(a, 0).logic(); })
        .template access<B>("ENABLERETURNKEY", [](B& s, const Array&) { return Usual(s.ENABLERETURNKEY()); })
        .template assign<B>("ENABLERETURNKEY", [](B& s, const Array& a) { s.ENABLERETURNKEY(arg(a, 0).logic()); })
        .template access<B>("LMODIFIED", [](B& s, const Array&) { return Usual(s.LMODIFIED()); })
        .template assign<B>("LMODIFIED", [](B& s, const Array& a) { s.LMODIFIED(arg(a, 0).logic()); })
        .template access<B>("DEFAULTERRORMSG", [](B& s, const Array&) { return s.DEFAULTERRORMSG; })
        .template assign<B>("DEFAULTERRORMSG", [](B& s, const Array& a) { s.DEFAULTERRORMSG = arg(a, 0); })
        .template assign<B>("WRAPMODE", [](B& s, const Array& a) { s.WRAPMODE(arg(a, 0)); })
        .template assign<B>("SEARCHBLOCK", [](B& s, const Array& a) { s.SEARCHBLOCK(arg(a, 0)); })
        .template access<B>("APPFIELDSPEC", [](B& s, const Array&) { return Usual(ObjectPtr(s.APPFIELDSPEC())); })
        .template assign<B>("APPFIELDSPEC", [](B& s, const Array& a) {
            // An object of another class becomes a null pointer here, the same as passing none.
            s.APPFIELDSPEC(std::dynamic_pointer_cast<FIELDSPEC>(arg(a, 0).object()));
        })
        .template access<B>("SERVER", [](B& s, const Array&) { return Usual(ObjectPtr(s.SERVER())); })
        .template assign<B>("SERVER", [](B& s, const Array& a) { s.SERVER(std::dynamic_pointer_cast<DATASERVER>(arg(a, 0).object())); })
        .template access<B>("ISENABLED", [](B& s, const Array&) { return Usual(s.ISENABLED()); })
        .template assign<B>("RESIZEORIGIN", [](B& s, const Array& a) { s.RESIZEORIGIN(arg(a, 0)); })
        .template access<B>("OSPIN", [](B& s, const Array&) { return s.OSPIN() ? Usual(ObjectPtr(s.OSPIN())) : Usual(); })
        .template access<B>("LSPINPENDING", [](B& s, const Array&) { return Usual(s.LSPINPENDING); })
        .template access<B>("LSETBYCODE", [](B& s, const Array&) { return Usual(s.LSETBYCODE); })
        .template access<B>("CKEYBUFFER", [](B& s, const Array&) { return Usual(s.CKEYBUFFER); });
    // Compiled in only for classes that have SPINALIGN. The horizontal buttons accept the
    // assignment and do nothing with it.
    if constexpr (requires(T& t) { t.SPINALIGN(0L); })
        c.template assign<T>("SPINALIGN", [](T& s, const Array& a) { s.SPINALIGN(arg_num(a, 0)); });
}

template <class T>
void define_spin(const char* name, const char* parent) {
    ClassDef& c = define_class(name, parent).factory([](const Array& a) { return make_spin<T>(a); });
    spin_members<T>(c);
}

// Spinners add no members of their own by name and rely on those of the parent class. They are
// built directly, without make_app_control.
template <class T>
void define_spinner(const char* name, const char* parent) {
    define_class(name, parent).factory([](const Array& a) -> ObjectPtr {
        auto [x, y] = arg_pair(a, 2);
        auto [w, h] = arg_pair(a, 3);
        return std::make_shared<T>(dynamic_cast<WINDOW*>(arg(a, 0).object().get()), static_cast<unsigned>(arg_num(a, 1)),
                                   POINT{x, y}, DIMENSION{w, h}, arg_num(a, 4));
    });
}

} // namespace

// May be called repeatedly and from several threads: the once_flag lets the definitions run a
// single time. Among the classes defined here, parents come before the classes that name them.
void register_spin_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        define_spin<APPBASESPIN>("APPBASESPIN", "SINGLELINEEDIT");
        define_spin<APPSPINVBUTTON>("APPSPINVBUTTON", "APPBASESPIN");
        define_spin<APPSPINBUTTON>("APPSPINBUTTON", "APPSPINVBUTTON");
        define_spin<APPSPINHBUTTON>("APPSPINHBUTTON", "APPBASESPIN");
        define_spin<APPHSPINBUTTON>("APPHSPINBUTTON", "APPSPINHBUTTON");
        define_spinner<APPVERTICALSPINNER>("APPVERTICALSPINNER", "VERTICALSPINNER");
        define_spinner<APPHORIZONTALSPINNER>("APPHORIZONTALSPINNER", "HORIZONTALSPINNER");
        define_spinner<APPTBVERTICALSPINNER>("APPTBVERTICALSPINNER", "VERTICALSPINNER");
    });
}

} // namespace kv
