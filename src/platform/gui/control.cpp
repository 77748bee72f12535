/*
 * Wraps Qt widgets as the controls of a window, each with a current value and, if linked, one
 * field of a data server. A user's change comes in as a Qt signal and leaves through notify(),
 * which tells the control first and the owner's notification window second. The widget's text
 * becomes the value later, when VALUE() or UPDATE__() finds an edit pending. SCATTER__ loads the
 * field, GATHER__ writes a flagged change back, and UNDO returns to what was loaded. Each
 * constructor builds its widget and then calls attach(), since most methods reach the widget
 * through HANDLE().
 */
#include "platform/gui/control.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTextDocument>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QPointer>
#include <QCoreApplication>
#include <algorithm>
#include <optional>
#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "platform/gui/eventloop.h"
#include "platform/gui/qtext.h"
#include "platform/gui/drawing.h"
#include "platform/runtime/date.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"
#include "platform/xbase/dataserver.h"
#include "platform/xbase/fieldspec.h"

namespace kv {

// The name a control took from its label.
constexpr const char* kLabelName = "kvLabelName";

// The control joins the owner's list before it has a widget, so code that walks controls() must
// expect a null HANDLE().
CONTROL::CONTROL(WINDOW* owner, unsigned id, const HyperLabelPtr& hl) : WINDOW(nullptr), owner_window_(owner), id_(id) {
    if (owner_window_) owner_window_->controls_.push_back(this);
    if (hl) HYPERLABEL(hl);
}

CONTROL::~CONTROL() {
    // The widget may outlive this object for a moment (deleted later): no signal may reach it.
    signal_receiver_.reset();
    // The owner's list holds bare pointers: an entry left behind would dangle.
    if (owner_window_) {
        auto& v = owner_window_->controls_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
}

// The context object of the Qt connections. Qt drops a connection when its context object dies, so
// resetting it in the destructor silences the lambdas that captured this.
QObject* CONTROL::signal_receiver() {
    if (!signal_receiver_) signal_receiver_ = std::make_unique<QObject>();
    return signal_receiver_.get();
}

// Null as well while no shared pointer holds the owner, as during the owner's own constructor.
ObjectPtr CONTROL::OWNER() const { return owner_window_ ? owner_window_->weak_from_this().lock() : nullptr; }

// The widget is set first because the calls after it work through HANDLE(). The name comes last:
// label_of compares parents and positions, which a widget not yet placed does not have.
void CONTROL::attach(QWidget* w, POINT origin, DIMENSION size) {
    set_widget(w);
    if (owner_window_) owner_window_->adopt_control(*this, w, origin, size);
    if (HYPERLABEL() && !HYPERLABEL()->DESCRIPTION().empty()) w->setStatusTip(to_qstring(HYPERLABEL()->DESCRIPTION()));
    update_accessible_name();
}

// Sends one notification in two steps, both with the same handle number: to the control's own
// dispatch, then to the window the owner names for notifications. The shared pointer taken at the
// start keeps the control alive while handlers run, even if one of them lets go of it.
void CONTROL::notify(unsigned code) {
    if (!owner_window_ || !HANDLE()) return;
    gui::event_guard([&] {
        auto keep = weak_from_this().lock();
        const long handle = hwnd();
        EVENT own(WM_COMMAND, MAKEWPARAM(id_, code), handle, this);
        own.control = this;
        dispatch_event(own);
        // The control's own handler may have taken the widget away, so the test is made again
        // before the owner is told.
        if (!owner_window_ || !HANDLE()) return;
        WINDOW* to = owner_window_->notification_window();
        EVENT e(WM_COMMAND, MAKEWPARAM(id_, code), handle, to);
        e.control = this;
        to->dispatch_event(e);
    });
}

long CONTROL::DISPATCH(EVENT& e) {
    // A control's own notifications are the owner's to act on.
    if (e.MESSAGE() == WM_COMMAND && e.control == this) return EVENTRETURNVALUE;
    if (e.MESSAGE() == WM_GETDLGCODE) {
        EVENTRETURNVALUE = dialog_code();
        return EVENTRETURNVALUE;
    }
    return WINDOW::DISPATCH(e);
}

Symbol CONTROLEVENT::NAMESYM() const { return control ? control->NAMESYM() : Symbol(); }

void CONTROL::focus_notify(bool gained) { notify(gained ? EN_SETFOCUS : EN_KILLFOCUS); }

WINDOW& CONTROL::context_menu_target() {
    // A control on a data window or a form's surface speaks for the data window.
    if (WINDOW* w = owner())
        if (WINDOW* target = w->control_menu_target()) return *target;
    return *this;
}

bool CONTROL::ISENABLED() const { return HANDLE() && HANDLE()->isEnabled(); }

// Disabled, visible, tab stop and border are read from the live widget, so changes made directly
// through Qt show up here. The other bits come from the style last stored. Without a widget none
// of these four is reported.
unsigned long CONTROL::STYLE() const {
    unsigned long s = (class_style_ & ~(WS_DISABLED | WS_VISIBLE | WS_TABSTOP | WS_BORDER)) | WS_CHILD;
    if (QWidget* w = HANDLE()) {
        if (!w->isEnabled()) s |= WS_DISABLED;
        // isHidden, not isVisible: a control in a window that is not open yet is not hidden itself
        // and still counts as visible.
        if (!w->isHidden()) s |= WS_VISIBLE;
        if (w->focusPolicy() & Qt::TabFocus) s |= WS_TABSTOP;
        if (auto* f = qobject_cast<QFrame*>(w); f && f->frameShape() != QFrame::NoFrame) s |= WS_BORDER;
        // A QLineEdit is no QFrame and keeps its border in a property of its own.
        if (auto* le = qobject_cast<QLineEdit*>(w); le && le->hasFrame()) s |= WS_BORDER;
    }
    return s;
}

// The style is taken as a whole: a bit that is missing is switched off. Passing WS_VISIBLE alone
// also removes the tab stop and the border. Without a widget the style is only stored.
void CONTROL::STYLE(unsigned long style) {
    class_style_ = style;
    QWidget* w = HANDLE();
    if (!w) return;
    w->setEnabled(!(style & WS_DISABLED));
    if (style & WS_VISIBLE) w->show();
    else if (!w->isHidden()) w->hide();
    // A control taken out of the tab order can still be focused by a click; one that had no tab
    // focus keeps its policy.
    if (style & WS_TABSTOP) w->setFocusPolicy(Qt::StrongFocus);
    else if (w->focusPolicy() & Qt::TabFocus) w->setFocusPolicy(Qt::ClickFocus);
    const bool border = style & WS_BORDER;
    // Only edits and labels change their border here; other widgets keep the frame they have.
    if (auto* le = qobject_cast<QLineEdit*>(w)) le->setFrame(border);
    else if (auto* f = qobject_cast<QLabel*>(w)) f->setFrameShape(border ? QFrame::Box : QFrame::NoFrame);
}

namespace {
// Starts from the widget's present palette, so the roles not listed keep their colours. BACKGROUND
// and TEXTCOLOR can therefore be set in either order.
void set_palette(QWidget* w, std::initializer_list<QPalette::ColorRole> roles, const QColor& c) {
    QPalette p = w->palette();
    for (auto r : roles) p.setColor(r, c);
    w->setPalette(p);
}

// Where a text goes among count sorted items: after its equals, in a
// case-insensitive, locale-aware order.
template <class TextAt>
int sorted_row(int count, TextAt text_at, const QString& t) {
    // Counts the items that sort before or equal to the text, so the items must already be in this
    // order. Among "Amt", "berg", "Tal" the text "Berg" gets row 2, behind its equal and before
    // "Tal".
    int row = 0;
    while (row < count && QString::localeAwareCompare(text_at(row).toLower(), t.toLower()) <= 0) ++row;
    return row;
}

// Rows {text, value} (or plain texts, each its own value) handed to add(text, value).
template <class Add>
void fill_rows(const Array& rows, Add add) {
    for (const Usual& r : rows) {
        // A row with one column is its own value, and columns after the second are ignored. An
        // empty inner array takes the plain branch.
        if (r.is_array() && r.array() && !r.array()->empty()) {
            const Array& row = *r.array();
            add(row[0].str(), row.size() > 1 ? row[1] : row[0]);
        } else {
            add(r.str(), r);
        }
    }
}
} // namespace

void CONTROL::BACKGROUND(std::shared_ptr<BRUSH> brush) {
    background_ = std::move(brush);
    QWidget* w = HANDLE();
    if (!w || !background_) return;
    // The kinds of widget paint from different roles: an edit from Base, a label from Window, a
    // button from Button.
    set_palette(w, {QPalette::Base, QPalette::Window, QPalette::Button}, background_->color());
    // Labels and buttons paint their background only when asked to.
    if (!qobject_cast<QLineEdit*>(w) && !qobject_cast<QAbstractScrollArea*>(w)) w->setAutoFillBackground(true);
}

void CONTROL::TEXTCOLOR(std::shared_ptr<COLOR> color) {
    textcolor_ = std::move(color);
    QWidget* w = HANDLE();
    if (!w || !textcolor_) return;
    set_palette(w, {QPalette::Text, QPalette::WindowText, QPalette::ButtonText}, textcolor_->qcolor());
}

// With rescale the control grows or shrinks with its font; without it only the font changes. A
// null font changes nothing.
void CONTROL::FONT(std::shared_ptr<kv::FONT> font, bool rescale) {
    QWidget* w = HANDLE();
    if (!font) return;
    if (w && rescale) {
        // The size keeps its proportion to the font: average character width and line height.
        QFontMetrics before(w->font()), after(font->qfont());
        // The width of all 52 letters stands for the average character. If it goes from 312 to 390
        // pixels, fx is 1.25 and a width of 81 becomes 101.25, stored as 101. The 0.5 added below
        // rounds to the nearest whole pixel.
        const QString sample = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
        double fx = before.horizontalAdvance(sample) > 0
                        ? double(after.horizontalAdvance(sample)) / before.horizontalAdvance(sample) : 1.0;
        double fy = before.height() > 0 ? double(after.height()) / before.height() : 1.0;
        // The old size is read before the new font is set, as the factors apply to the size that
        // belonged to the old font.
        DIMENSION d = SIZE();
        font_ = font;
        w->setFont(font->qfont());
        SIZE({static_cast<long>(d.width * fx + 0.5), static_cast<long>(d.height * fy + 0.5)});
        return;
    }
    font_ = font;
    if (w) w->setFont(font->qfont());
}

// Status tip, tooltip and accessible name can all draw on the hyperlabel, so a new one refreshes
// all three. Called from the constructor it finds no widget yet; attach() then sets the status tip
// and the name.
void CONTROL::HYPERLABEL(HyperLabelPtr hl) {
    WINDOW::HYPERLABEL(std::move(hl));
    if (QWidget* w = HANDLE()) {
        auto l = WINDOW::HYPERLABEL();
        w->setStatusTip(l ? to_qstring(l->DESCRIPTION()) : QString());
    }
    update_tooltip();
    update_accessible_name();
}

namespace {
// Captions and labels carry the mnemonic marker.
std::string without_marker(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    return text;
}

// Where a static text stands for a control without a caption of its own.
enum class Place { Beside, Above, Below };

// The static text that stands there for a control: the nearest one on its
// left on the same line, right above or right below it; empty when there
// is none.
std::string label_of(const WINDOW& owner, const CONTROL& c, Place place) {
    // Positions are relative to the parent widget, so only labels with the same parent can be
    // compared. A control without a parent gets no label.
    const QWidget* w = c.HANDLE();
    if (!w || !w->parentWidget()) return {};
    const QRect r = w->geometry();
    const QLabel* best = nullptr;
    int best_gap = 0;
    for (const CONTROL* other : owner.controls()) {
        const auto* l = qobject_cast<const QLabel*>(other->HANDLE());
        if (!l || other == &c || l->parentWidget() != w->parentWidget() || l->text().trimmed().isEmpty()) continue;
        // A few pixels of slack: labels sit a little lower than their edits.
        const QRect g = l->geometry();
        // The label's centre line decides whether it is on the same line. A control with top 100
        // and bottom 119 accepts centres from 97 to 122.
        const int mid = g.center().y();
        const bool overlaps = g.left() < r.right() && g.right() > r.left();
        // Above and below, a label counts only within twice the taller of the two heights; beside
        // the control there is no such limit, the nearest one is taken however far left it stands.
        const int reach = 2 * std::max(g.height(), r.height());
        std::optional<int> gap;
        if (place == Place::Beside && mid >= r.top() - 3 && mid <= r.bottom() + 3 && g.right() <= r.left() + 3)
            gap = r.left() - g.right();
        else if (place == Place::Above && g.bottom() <= r.top() + 3 && overlaps && r.top() - g.bottom() <= reach)
            gap = r.top() - g.bottom();
        else if (place == Place::Below && g.top() >= r.bottom() - 3 && overlaps && g.top() - r.bottom() <= reach)
            gap = g.top() - r.bottom();
        // Strictly smaller: of two labels equally near, the one earlier in the owner's list wins.
        if (gap && (!best || *gap < best_gap)) {
            best = l;
            best_gap = *gap;
        }
    }
    return best ? without_marker(from_qstring(best->text().trimmed())) : std::string();
}

// The title of the smallest titled frame drawn around a control; empty when there is none.
std::string frame_title_of(const WINDOW& owner, const CONTROL& c) {
    // A frame counts only if it encloses the whole control. With nested frames a later candidate
    // replaces the present one only when it lies inside it, which leads to the innermost title
    // whatever order they were made in.
    const QWidget* w = c.HANDLE();
    if (!w || !w->parentWidget()) return {};
    const QRect r = w->geometry();
    const QGroupBox* frame = nullptr;
    for (const CONTROL* other : owner.controls())
        if (const auto* g = qobject_cast<const QGroupBox*>(other->HANDLE());
            g && other != &c && g->parentWidget() == w->parentWidget() && !g->title().trimmed().isEmpty() &&
            g->geometry().contains(r) && (!frame || frame->geometry().contains(g->geometry())))
            frame = g;
    return frame ? without_marker(from_qstring(frame->title().trimmed())) : std::string();
}

// What a control without a caption of its own is read by: the label the
// screen shows on its left, else its hyperlabel's caption, else the label
// above it, the frame around it, the text below it; a list alone in its
// window (a picker's) by the window's title. A text may have none.
std::string name_without_caption(const WINDOW* owner, const CONTROL& c) {
    std::string name = owner ? label_of(*owner, c, Place::Beside) : std::string();
    if (name.empty() && c.HYPERLABEL()) name = without_marker(c.HYPERLABEL()->CAPTION());
    if (name.empty() && owner) name = label_of(*owner, c, Place::Above);
    if (name.empty() && owner) name = frame_title_of(*owner, c);
    if (name.empty() && owner) name = label_of(*owner, c, Place::Below);
    if (const QWidget* w = c.HANDLE(); name.empty() && w && !qobject_cast<const QLabel*>(w))
        name = from_qstring(w->window()->windowTitle());
    return name;
}

// A control named after a label looks for it again when it shows: the
// labels made after it count too. A name set since by other means stays.
class LabelNamer : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show || !o->isWidgetType()) return false;
        auto* w = static_cast<QWidget*>(o);
        // The property holds the name last taken from a label. If the accessible name no longer
        // equals it, something else has set the name, and it stays.
        const QVariant named = w->property(kLabelName);
        if (!named.isValid() || named.toString() != w->accessibleName()) return false;
        auto* c = dynamic_cast<CONTROL*>(WINDOW::from_widget(w));
        // Only the control's main widget is named, not a widget inside it that leads to the same
        // control.
        if (!c || c->HANDLE() != w) return false;
        // The window whose controls it is in, up from its parent widget.
        WINDOW* owner = WINDOW::from_widget(w->parentWidget());
        // The window found first may be a surface that does not list the control, so the search
        // climbs from window to window until one has it among its controls.
        while (owner && std::find(owner->controls().begin(), owner->controls().end(), c) == owner->controls().end())
            owner = owner->HANDLE() ? WINDOW::from_widget(owner->HANDLE()->parentWidget()) : nullptr;
        if (!owner) return false;
        const QString name = to_qstring(name_without_caption(owner, *c));
        w->setAccessibleName(name);
        w->setProperty(kLabelName, name);
        // False lets the event go on to the widget; the filter only watches.
        return false;
    }
};

QObject* label_namer() {
    // One filter serves all controls. It is a child of the application object and dies with it;
    // the guarded pointer then turns null, and the next call makes a new one.
    static QPointer<QObject> namer;
    if (!namer) namer = new LabelNamer(QCoreApplication::instance());
    return namer.data();
}
} // namespace

void CONTROL::update_accessible_name() {
    QWidget* w = HANDLE();
    if (!w) return;
    auto l = WINDOW::HYPERLABEL();
    // A control is read by the caption it shows, also after the caption
    // changed. A caption of signs only ("....", "<") says nothing when
    // read: such a control is read by what it does, its description.
    std::string name = CAPTION();
    // Bytes from 0xC0 up count as letters, so a caption made of umlauts alone is not taken for
    // signs.
    const bool signs_only = !name.empty() && std::none_of(name.begin(), name.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || static_cast<unsigned char>(c) >= 0xC0;
    });
    if (signs_only && l && !l->DESCRIPTION().empty()) name = l->DESCRIPTION();
    // Without one it is read by what the screen shows for it, never by its
    // internal name; a frame or a text that shows a value may have none.
    const bool by_label = name.empty() && !qobject_cast<QGroupBox*>(w);
    // Also reached when a control has no owner; name_without_caption then has the hyperlabel's
    // caption and the window title left to try.
    if (by_label) name = name_without_caption(owner_window_, *this);
    name = without_marker(std::move(name));
    w->setAccessibleName(to_qstring(name));
    // For a control with a caption the property is cleared, which tells LabelNamer to leave its
    // name alone.
    w->setProperty(kLabelName, by_label ? QVariant(to_qstring(name)) : QVariant());
    // Qt does not call a filter twice that is installed twice on one object, so repeated calls of
    // this method do no harm.
    if (by_label) w->installEventFilter(label_namer());
    if (l && !l->DESCRIPTION().empty()) w->setAccessibleDescription(to_qstring(l->DESCRIPTION()));
}

void CONTROL::update_tooltip() {
    QWidget* w = HANDLE();
    if (!w) return;
    // The control's own text stays stored while the hyperlabel is in use and returns when that is
    // switched off. A hyperlabel without a description gives no tooltip, not the stored text.
    std::string text = tooltip_;
    if (use_hl_for_tooltip_) {
        auto l = WINDOW::HYPERLABEL();
        text = l ? l->DESCRIPTION() : std::string();
    }
    QString q = to_qstring(text);
    // Qt shows a text that looks like markup as rich text: escape it so it shows as typed.
    if (Qt::mightBeRichText(q)) q = QStringLiteral("<p style='white-space:pre'>") + q.toHtmlEscaped() + QStringLiteral("</p>");
    w->setToolTip(q);
}

void CONTROL::TOOLTIPTEXT(const std::string& text) {
    tooltip_ = text;
    update_tooltip();
}

void CONTROL::USEHLFORTOOLTIP(bool on) {
    use_hl_for_tooltip_ = on;
    update_tooltip();
}

// Labels, buttons and group boxes give the text they show. Other widgets keep the caption in their
// window title, which a child widget does not display.
std::string CONTROL::CAPTION() const {
    QWidget* w = HANDLE();
    if (auto* l = qobject_cast<QLabel*>(w)) return from_qstring(l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return from_qstring(b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) return from_qstring(g->title());
    return w ? from_qstring(w->windowTitle()) : std::string();
}

void CONTROL::CAPTION(const std::string& text) {
    QWidget* w = HANDLE();
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText(to_qstring(text));
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(to_qstring(text));
    else if (auto* g = qobject_cast<QGroupBox*>(w)) g->setTitle(to_qstring(text));
    else if (w) w->setWindowTitle(to_qstring(text));
    // The accessible name follows the caption, so it has to be worked out again after each change.
    update_accessible_name();
}

// ---- values

Usual value_from_text(const std::string& text, const std::string& type) {
    // "12,5" becomes 12.5 and "1,234.5" becomes 1234.5, but "1,234" without a point is 1.234.
    // strtod reads as far as the text is a number: "12 m" gives 12, and a text with no number in
    // front gives 0.
    if (type == "N") {
        std::string t = ALLTRIM(text);
        // A comma is the decimal separator unless the text has a point.
        if (t.find('.') == std::string::npos) std::replace(t.begin(), t.end(), ',', '.');
        else t.erase(std::remove(t.begin(), t.end(), ','), t.end());
        if (t.empty()) return Usual(0.0);
        char* end = nullptr;
        double d = std::strtod(t.c_str(), &end);
        return Usual(d);
    }
    if (type == "D") return Usual(CTOD(ALLTRIM(text)));
    if (type == "L") {
        // Upper-casing makes "ja", "yes" and "t" true as well. Any other start, and an empty text,
        // is false.
        std::string t = UPPER(ALLTRIM(text));
        if (t.rfind(".T.", 0) == 0) return Usual(true);
        return Usual(!t.empty() && (t[0] == 'T' || t[0] == 'Y' || t[0] == 'J'));
    }
    return Usual(text);
}

// Without a field specification a text stays a text, even when it looks like a number.
Usual CONTROL::value_of_text(const std::string& text) const {
    if (!fieldspec_) return Usual(text);
    return value_from_text(text, fieldspec_->VALTYPE());
}

// The counterpart of value_of_text. The type of the value decides the form, not the field
// specification, which only gives the decimals of a number.
std::string CONTROL::text_of(const Usual& v) const {
    switch (v.type()) {
    case UsualType::Nil: return {};
    case UsualType::String: return RTRIM(v.str());
    case UsualType::Date: return DTOC(v.date());
    case UsualType::Logic: return v.logic() ? "T" : "F";
    case UsualType::Number: {
        // With two decimals 2.5 shows as "2.50"; without a field specification it shows as "2.5",
        // with at most ten significant digits.
        int dec = fieldspec_ ? static_cast<int>(fieldspec_->DECIMALS()) : -1;
        char buf[64];
        if (dec >= 0) std::snprintf(buf, sizeof buf, "%.*f", dec, v.num());
        else std::snprintf(buf, sizeof buf, "%.10g", v.num());
        return buf;
    }
    case UsualType::Symbol: return v.symbol().name();
    default: return {};
    }
}

void CONTROL::show_value(const Usual& v) { TEXTVALUE(text_of(v)); }

Usual CONTROL::read_value() const { return value_of_text(TEXTVALUE()); }

// An edit still pending is read from the widget first, so the caller gets what the user sees.
Usual CONTROL::VALUE() {
    if (modified_) UPDATE__();
    return value_;
}

void CONTROL::VALUE(const Usual& v) {
    value_ = v;
    show_value(v);
    // Set once more because showing goes through TEXTVALUE, which replaces value_ by what the text
    // reads as. That text may have lost trailing blanks, decimals or the type, so the value is put
    // back as it was handed in.
    value_ = v;
}

void CONTROL::TEXTVALUE(const std::string& text) {
    CAPTION(text);
    value_ = value_of_text(text);
}

bool CONTROL::PERFORMVALIDATIONS() {
    if (!fieldspec_) {
        status_.reset();
        return true;
    }
    // VALUE() takes in a pending edit first, so the check sees the text now in the widget.
    bool ok = fieldspec_->PERFORMVALIDATIONS(VALUE(), Usual(weak_from_this().lock()));
    status_ = ok ? nullptr : fieldspec_->STATUS();
    return ok;
}

// ---- field links

void CONTROL::SERVER(std::shared_ptr<DATASERVER> server) {
    if (!server) {
        UNLINK__();
        return;
    }
    // The field is looked up by the name of the field specification if that has a hyperlabel, else
    // by the control's own name. Without a name the position is 0: the server is linked, but
    // SCATTER__ and GATHER__ do nothing.
    Symbol name = fieldspec_ && fieldspec_->HYPERLABEL() ? fieldspec_->NAMESYM() : NAMESYM();
    LINKDF(server, name.null() ? 0 : server->FIELDPOS(Usual(name)));
}

void CONTROL::LINKDF(std::shared_ptr<DATASERVER> server, long field_pos) {
    server_ = std::move(server);
    field_pos_ = field_pos;
    // A specification the control already has takes precedence over that of the field.
    if (server_ && field_pos_ > 0 && !fieldspec_) fieldspec_ = server_->FIELDSPEC(Usual(field_pos_));
}

void CONTROL::SCATTER__() {
    if (!server_ || field_pos_ <= 0) return;
    Usual v = server_->FIELDGET(Usual(field_pos_));
    // Character fields are padded to their length; without the blanks both the display and the
    // value for UNDO match what the user types.
    if (v.is_string()) v = Usual(RTRIM(v.str()));
    VALUE(v);
    undo_value_ = v;
    // Cleared after VALUE(), so that nothing set off by showing the value counts as an edit.
    modified_ = false;
    value_changed_ = false;
}

// Takes the pending edit into value_ and flags a change only if the result differs from the value
// held before. Text typed and then put back within one edit causes no write.
void CONTROL::UPDATE__() {
    if (!modified_) return;
    Usual old = value_;
    value_ = read_value();
    modified_ = false;
    value_changed_ = !(old == value_);
}

// True means that nothing is left to write, which includes a control without a linked field.
bool CONTROL::GATHER__() {
    if (!server_ || field_pos_ <= 0) return true;
    UPDATE__();
    if (!value_changed_) return true;
    Usual written = server_->FIELDPUT(Usual(field_pos_), value_);
    // NIL stands for a refused write. The change flag stays set, so a later GATHER__ tries again.
    if (written.is_nil()) return false;
    value_changed_ = false;
    return true;
}

// Goes back to the value of the last SCATTER__ in the control alone; the server is not touched.
void CONTROL::UNDO() {
    VALUE(undo_value_);
    modified_ = false;
    value_changed_ = false;
}

void CONTROL::UNLINK__(const std::shared_ptr<DATASERVER>& server) {
    // Naming another server than the linked one does nothing, while null releases any link. The
    // field specification stays with the control.
    if (server && server != server_) return;
    server_.reset();
    field_pos_ = 0;
}

// ---- FIXEDTEXT

FIXEDTEXT::FIXEDTEXT(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& text, long style,
                     const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl) {
    auto* l = new QLabel(to_qstring(text));
    // By default Qt guesses whether a text is markup; this one is to appear as typed, tags
    // included.
    l->setTextFormat(Qt::PlainText);
    attach(l, origin, size);
    SETSTANDARDSTYLE(style);
}

void FIXEDTEXT::SETSTANDARDSTYLE(long style) {
    QLabel* l = label();
    if (!l) return;
    // The two lowest bits hold the horizontal alignment. Whatever is neither centred nor right
    // goes left.
    const long align = style & 3;
    Qt::Alignment a = align == SS_CENTER ? Qt::AlignHCenter : align == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
    l->setAlignment(a | Qt::AlignVCenter);
}

QLabel* FIXEDTEXT::label() const { return qobject_cast<QLabel*>(HANDLE()); }

// ---- PUSHBUTTON

PUSHBUTTON::PUSHBUTTON(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& text,
                       const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl) {
    auto* b = new QPushButton(to_qstring(text));
    // In a dialog Qt would let a focused button take over as the default; here only set_default
    // decides that.
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, signal_receiver(), [this] { notify(BN_CLICKED); });
    attach(b, origin, size);
}

QPushButton* PUSHBUTTON::button() const { return qobject_cast<QPushButton*>(HANDLE()); }
void PUSHBUTTON::set_default(bool on) {
    if (auto* b = button()) b->setDefault(on);
}
bool PUSHBUTTON::is_default() const { return button() && button()->isDefault(); }
// Goes through Qt's clicked signal, so the owner gets the same BN_CLICKED as from the mouse.
void PUSHBUTTON::click() {
    if (auto* b = button(); b && b->isEnabled()) b->click();
}

// ---- PROGRESSBAR

PROGRESSBAR::PROGRESSBAR(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl) {
    auto* b = new QProgressBar;
    b->setTextVisible(false);
    b->setRange(0, 100);
    b->setValue(0);
    attach(b, origin, size);
}

QProgressBar* PROGRESSBAR::bar() const { return qobject_cast<QProgressBar*>(HANDLE()); }

void PROGRESSBAR::RANGE(long lo, long hi) {
    lo_ = lo;
    // An upper bound below the lower one is raised to it, as std::clamp needs an ordered range:
    // RANGE(10, 5) gives 10 to 10 and moves the position to 10.
    hi_ = std::max(lo, hi);
    pos_ = std::clamp(pos_, lo_, hi_);
    if (auto* b = bar()) {
        b->setRange(static_cast<int>(lo_), static_cast<int>(hi_));
        b->setValue(static_cast<int>(pos_));
    }
}

void PROGRESSBAR::POSITION(long v) {
    // A position outside the range stops at its edge: 130 in 0 to 100 shows 100.
    pos_ = std::clamp(v, lo_, hi_);
    if (auto* b = bar()) b->setValue(static_cast<int>(pos_));
}

// ---- LISTBOX

LISTBOX::LISTBOX(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style, const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl), style_(style) {
    // The list's own double-click handling first, then the box's; also on the empty area.
    struct List : QListWidget {
        LISTBOX* box;
        explicit List(LISTBOX* b) : box(b) {}
        void mouseDoubleClickEvent(QMouseEvent* e) override {
            QListWidget::mouseDoubleClickEvent(e);
            box->double_click(e->position().toPoint());
        }
    };
    auto* l = new List(this);
    // values_ runs parallel to the rows. If Qt sorted the rows itself, the texts would move and
    // the values would not.
    if (style_ & LBS_SORT) l->setSortingEnabled(false); // ADDITEM places sorted items itself
    // With multiple selection a click can change the marks without moving the current row, so the
    // selection signal is used there and the row signal for a single choice.
    if (multiple()) {
        l->setSelectionMode(QAbstractItemView::MultiSelection);
        QObject::connect(l, &QListWidget::itemSelectionChanged, signal_receiver(), [this] {
            // Code changes block the signal: this is the user's click.
            user_changed();
            if (style_ & LBS_NOTIFY) notify(LBN_SELCHANGE);
        });
    } else {
        QObject::connect(l, &QListWidget::currentRowChanged, signal_receiver(), [this](int) {
            // Code changes block the signal: this is the user's choice.
            user_changed();
            if (style_ & LBS_NOTIFY) notify(LBN_SELCHANGE);
        });
    }
    attach(l, origin, size);
}

void LISTBOX::double_click(QPoint pos) {
    QListWidget* l = list();
    if (!l) return;
    // Asked before the handlers run, as they may refill the list and leave another item, or none,
    // at this point.
    const bool on_item = l->itemAt(pos) != nullptr;
    gui::event_guard([&] {
        auto keep = weak_from_this().lock();
        // The point is packed as in the Windows message, x in the low and y in the high 16 bits:
        // (10, 5) becomes 5 * 65536 + 10 = 327690.
        EVENT e(WM_LBUTTONDBLCLK, 1 /* MK_LBUTTON */, static_cast<long>((pos.x() & 0xFFFF) | ((pos.y() & 0xFFFF) << 16)), this);
        // Positions in events count y from the bottom, Qt from the top: in a viewport 100 high, y
        // 30 becomes 70.
        e.position = {pos.x(), l->viewport()->height() - pos.y()};
        MOUSEEVENT me(e);
        MOUSEBUTTONDOUBLECLICK(me);
    });
    // A double-click on the empty area reaches the owner only from a list with multiple selection;
    // MOUSEBUTTONDOUBLECLICK above is called in both cases.
    if ((style_ & LBS_NOTIFY) && (on_item || multiple())) notify(LBN_DBLCLK);
}

// Items are numbered from 1 and Qt's rows from 0; a number outside the list is ignored. The
// blocker keeps the mark from passing as a click of the user.
void LISTBOX::mark_item(long no, bool on) {
    QListWidget* l = list();
    if (!l || no < 1 || no > l->count()) return;
    QSignalBlocker block(l);
    l->item(static_cast<int>(no - 1))->setSelected(on);
}

bool LISTBOX::is_marked(long no) const {
    QListWidget* l = list();
    return l && no >= 1 && no <= l->count() && l->item(static_cast<int>(no - 1))->isSelected();
}

std::vector<long> LISTBOX::marked_items() const {
    std::vector<long> out;
    for (long i = 1; i <= ITEMCOUNT(); ++i)
        if (is_marked(i)) out.push_back(i);
    return out;
}

void LISTBOX::clear_marks() {
    if (QListWidget* l = list()) {
        QSignalBlocker block(l);
        l->clearSelection();
    }
}

long LISTBOX::item_at(POINT p) const {
    QListWidget* l = list();
    if (!l) return 0;
    // y is measured from the bottom, as in the position double_click puts into its event, and is
    // turned back here for Qt.
    QListWidgetItem* it = l->itemAt(QPoint(static_cast<int>(p.x), l->viewport()->height() - static_cast<int>(p.y)));
    return it ? l->row(it) + 1 : 0;
}

QListWidget* LISTBOX::list() const { return qobject_cast<QListWidget*>(HANDLE()); }

long LISTBOX::ADDITEM(const std::string& text, const Usual& value) {
    QListWidget* l = list();
    if (!l) return 0;
    QString t = to_qstring(text);
    // Without LBS_SORT the item goes to the end. With it, its place depends on the items already
    // there, so callers should use the number returned.
    const int row = style_ & LBS_SORT ? sorted_row(l->count(), [l](int r) { return l->item(r)->text(); }, t) : l->count();
    // Only the user's choice notifies the owner, as with the Windows list box.
    QSignalBlocker block(l);
    l->insertItem(row, t);
    // Same row as the text: GETITEMVALUE and item_of_value rely on both lists matching.
    values_.insert(values_.begin() + row, value);
    return row + 1;
}

void LISTBOX::CLEAR() {
    if (auto* l = list()) {
        QSignalBlocker block(l);
        l->clear();
    }
    values_.clear();
}

long LISTBOX::ITEMCOUNT() const { return list() ? list()->count() : 0; }

std::string LISTBOX::GETITEM(long no) const {
    QListWidget* l = list();
    if (!l || no < 1 || no > l->count()) return {};
    return from_qstring(l->item(static_cast<int>(no - 1))->text());
}

Usual LISTBOX::GETITEMVALUE(long no) const {
    if (no < 1 || no > static_cast<long>(values_.size())) return {};
    return values_[static_cast<std::size_t>(no - 1)];
}

// Qt's -1 for no current row becomes 0. The setter goes the other way: 0 leaves nothing current.
long LISTBOX::CURRENTITEMNO() const { return list() ? list()->currentRow() + 1 : 0; }
void LISTBOX::CURRENTITEMNO(long no) {
    if (auto* l = list()) {
        QSignalBlocker block(l);
        l->setCurrentRow(static_cast<int>(no - 1));
    }
}
std::string LISTBOX::CURRENTITEM() const { return GETITEM(CURRENTITEMNO()); }

void LISTBOX::FILLUSING(const Array& rows) {
    CLEAR();
    fill_rows(rows, [this](const std::string& t, const Usual& v) { ADDITEM(t, v); });
}

namespace {
// The item of a value: equal values, texts compared without trailing blanks.
long item_of_value(const std::vector<Usual>& values, const Usual& v) {
    // The first match wins, and "AB  " finds "AB". The 0 for no match, passed on to CURRENTITEMNO,
    // clears the choice.
    for (std::size_t i = 0; i < values.size(); ++i) {
        const Usual& x = values[i];
        if (x == v || (x.is_string() && v.is_string() && RTRIM(x.str()) == RTRIM(v.str())))
            return static_cast<long>(i) + 1;
    }
    return 0;
}
} // namespace

void LISTBOX::VALUE(const Usual& v) {
    show_value(v);
    // Read back from the list, unlike in CONTROL::VALUE, so what is held follows what the list
    // could select and not the argument.
    value_ = read_value();
}

void LISTBOX::show_value(const Usual& v) { CURRENTITEMNO(item_of_value(values_, v)); }

// ---- COMBOBOX

COMBOBOX::COMBOBOX(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style, const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl), style_(style) {
    auto* c = new QComboBox;
    // Both styles with an edit field; Return in it inserts nothing into the list.
    const long kind = style & 0x0F;
    // The low four bits of the style hold the kind of box. A plain drop-down list is left without
    // an edit field.
    c->setEditable(kind == CBS_SIMPLE || kind == CBS_DROPDOWN);
    c->setInsertPolicy(QComboBox::NoInsert);
    // Qt sends activated for a choice of the user only, not when code sets the index.
    QObject::connect(c, qOverload<int>(&QComboBox::activated), signal_receiver(), [this](int) {
        user_changed();
        notify(CBN_SELCHANGE);
    });
    // The size includes the drop-down list; the closed box keeps its own height.
    attach(c, origin, size);
    if (size.height > 0 && c->parentWidget()) {
        int h = c->sizeHint().height();
        QRect g = c->geometry();
        // Qt's y is the top edge, so the box stays where it is and gives up the height below.
        c->setGeometry(g.x(), g.y(), g.width(), h);
    }
}

QComboBox* COMBOBOX::combo() const { return qobject_cast<QComboBox*>(HANDLE()); }

void COMBOBOX::FILLUSING(const Array& rows) {
    CLEAR();
    fill_rows(rows, [this](const std::string& t, const Usual& v) { ADDITEM(t, v); });
}

long COMBOBOX::ADDITEM(const std::string& text, const Usual& value) {
    QComboBox* c = combo();
    if (!c) return 0;
    const QString t = to_qstring(text);
    // The same placing as in the list box; values_ gets its entry at this row too, so that text
    // and value keep one number.
    const int row = style_ & CBS_SORT ? sorted_row(c->count(), [c](int r) { return c->itemText(r); }, t) : c->count();
    QSignalBlocker block(c);
    c->insertItem(row, t);
    values_.insert(values_.begin() + row, value);
    return row + 1;
}

void COMBOBOX::CLEAR() {
    if (auto* c = combo()) {
        QSignalBlocker block(c);
        c->clear();
    }
    values_.clear();
}

long COMBOBOX::ITEMCOUNT() const { return combo() ? combo()->count() : 0; }
long COMBOBOX::CURRENTITEMNO() const { return combo() ? combo()->currentIndex() + 1 : 0; }
void COMBOBOX::CURRENTITEMNO(long no) {
    if (auto* c = combo()) {
        QSignalBlocker block(c);
        c->setCurrentIndex(static_cast<int>(no - 1));
    }
}
// The text in the edit field, which in an editable box may be typed and belong to no item.
// CURRENTITEMNO can therefore not stand in for it.
std::string COMBOBOX::CURRENTITEM() const { return combo() ? from_qstring(combo()->currentText()) : std::string(); }

std::string COMBOBOX::GETITEM(long no) const {
    QComboBox* c = combo();
    if (!c || no < 1 || no > c->count()) return {};
    return from_qstring(c->itemText(static_cast<int>(no - 1)));
}

Usual COMBOBOX::GETITEMVALUE(long no) const {
    if (no < 1 || no > static_cast<long>(values_.size())) return {};
    return values_[static_cast<std::size_t>(no - 1)];
}

void COMBOBOX::VALUE(const Usual& v) {
    show_value(v);
    // What the box now holds becomes the value, so an argument without an item does not survive in
    // a box that cannot be edited.
    value_ = read_value();
}

void COMBOBOX::show_value(const Usual& v) {
    // Numbers start at 1, so 0 means that no item has this value.
    long no = item_of_value(values_, v);
    if (no > 0) CURRENTITEMNO(no);
    else if (auto* c = combo()) {
        QSignalBlocker block(c);
        // A value without an item: an editable box shows it as text, a list selects nothing.
        if (c->isEditable()) c->setEditText(to_qstring(text_of(v)));
        else c->setCurrentIndex(-1);
    }
}

// ---- MULTILINEEDIT

MULTILINEEDIT::MULTILINEEDIT(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style,
                             const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl) {
    auto* e = new QPlainTextEdit;
    // Tab leaves the field and is not written into the text.
    e->setTabChangesFocus(true);
    QObject::connect(e, &QPlainTextEdit::textChanged, signal_receiver(), [this] {
        if (!setting_) user_changed();
    });
    attach(e, origin, size);
    // Comes after attach(), as it acts on the widget, and show() on one without a parent would
    // open a window of its own. Visibility, tab stop and border are set whatever the caller's
    // style says.
    STYLE(static_cast<unsigned long>(style) | WS_VISIBLE | WS_TABSTOP | WS_BORDER);
    // Done separately because STYLE() does not act on ES_READONLY.
    if (style & ES_READONLY) e->setReadOnly(true);
}

QPlainTextEdit* MULTILINEEDIT::edit() const { return qobject_cast<QPlainTextEdit*>(HANDLE()); }

// The widget separates lines by LF alone; callers get CR LF, as Windows edit fields give it.
std::string MULTILINEEDIT::TEXTVALUE() const {
    if (!edit()) return {};
    std::string t = from_qstring(edit()->toPlainText());
    std::string out;
    for (char c : t) {
        if (c == '\n') out += "\r\n";
        else out.push_back(c);
    }
    return out;
}

void MULTILINEEDIT::TEXTVALUE(const std::string& text) {
    if (!edit()) return;
    std::string t;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops a CR only in front of an LF, so "a\r\nb" goes in as "a\nb" and TEXTVALUE() returns
        // it with CR LF again. A CR on its own is passed on.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        t.push_back(text[i]);
    }
    // The textChanged handler looks at this flag, so a text set by code does not count as an edit.
    setting_ = true;
    edit()->setPlainText(to_qstring(t));
    setting_ = false;
    // Made from the text as handed in, with its original line ends.
    value_ = value_of_text(text);
}

bool MULTILINEEDIT::READONLY() const { return edit() && edit()->isReadOnly(); }
void MULTILINEEDIT::READONLY(bool on) {
    if (auto* e = edit()) e->setReadOnly(on);
}

long MULTILINEEDIT::dialog_code() const {
    // Arrow keys and characters are claimed in any case, all keys only with ES_WANTRETURN.
    // key_input follows the same style bit for Return.
    return DLGC_WANTARROWS | DLGC_HASSETSEL | DLGC_WANTCHARS | ((STYLE() & ES_WANTRETURN) ? DLGC_WANTALLKEYS : 0);
}

// True means the key is dealt with and the edit must not see it; false leaves it to the edit.
bool MULTILINEEDIT::key_input(QKeyEvent* ke) {
    QPlainTextEdit* e = edit();
    if (!e) return false;
    const int key = ke->key();
    // Shift does not count here, so Shift+Tab and Shift+Return are treated as plain keys too.
    const bool plain = !(ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    // Keeping all keys is for Return: Tab and Escape stay the window's; a
    // Tab the window leaves moves on to the next stop, as in any form.
    if (plain && (key == Qt::Key_Tab || key == Qt::Key_Backtab || key == Qt::Key_Escape)) {
        WINDOW* w = owner();
        // The window is asked first. A Tab it does not use moves the focus, backwards with Shift;
        // an Escape it does not use has no effect.
        if (w && !w->dialog_key(ke) && key != Qt::Key_Escape)
            w->next_control(key == Qt::Key_Backtab || (ke->modifiers() & Qt::ShiftModifier), this);
        return true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && plain && !(STYLE() & ES_WANTRETURN)) {
        // Without ES_WANTRETURN the window gets Return (its default button).
        if (WINDOW* w = owner()) w->dialog_key(ke);
        return true;
    }
    // Characters the Windows-1252 code page lacks are swallowed before they reach the text. Keys
    // without a text, such as the arrows, pass.
    if (!ke->text().isEmpty() && !qstring_fits_cp1252(ke->text())) return true;
    return false;
}

} // namespace kv
