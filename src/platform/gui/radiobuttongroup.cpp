/*
 * Wraps Qt check boxes, radio buttons and group boxes as controls whose value is read from the
 * widgets themselves. A user's click on a radio button runs its clicked handler: the button
 * reports the change, its group releases the other buttons, then the click is notified. Changes
 * made by the program go through setChecked, which sends no clicked signal, so they start none of
 * this. The group shares ownership of its buttons, while each button holds only a plain pointer
 * back.
 */
#include "platform/gui/radiobuttongroup.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>

#include "platform/gui/qtext.h"
#include "platform/runtime/text.h"

namespace kv {

namespace {
// A value as a check state: a logic, a number other than 0, a text that begins with T, Y or J.
bool as_logic(const Usual& v) {
    if (v.is_logic()) return v.logic();
    if (v.is_number()) return v.num() != 0;
    if (v.is_string()) return value_from_text(v.str(), "L").logic();
    // Everything else, NIL included, counts as unchecked.
    return false;
}

// A radio button is read as one. Qt reads a checkable button that is not
// auto-exclusive as a check box, and the buttons here are grouped by the
// program, not by Qt.
class RadioAccessible : public QAccessibleWidget {
public:
    explicit RadioAccessible(QAbstractButton* b) : QAccessibleWidget(b, QAccessible::RadioButton) {}
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
    QString text(QAccessible::Text t) const override {
        QString s = QAccessibleWidget::text(t);
        // Without a name set by the program the label is read, less the '&' that marks its
        // shortcut key.
        if (t == QAccessible::Name && s.isEmpty()) s = button()->text().remove(QLatin1Char('&'));
        return s;
    }
    QAccessible::State state() const override {
        QAccessible::State st = QAccessibleWidget::state();
        st.checkable = true;
        st.checked = button()->isChecked();
        return st;
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        if (name == pressAction()) {
            // click() sends the clicked signal as a mouse click does, so a press by a screen
            // reader also releases the other buttons of the group.
            if (button()->isEnabled()) button()->click();
            return;
        }
        QAccessibleWidget::doAction(name);
    }
};

QAccessibleInterface* radio_accessible(const QString& cls, QObject* o) {
    if (cls == QLatin1String("QRadioButton") && o && o->isWidgetType())
        return new RadioAccessible(static_cast<QAbstractButton*>(o));
    // Null leaves the object to Qt's other factories.
    return nullptr;
}
} // namespace

// ---- CHECKBOX

CHECKBOX::CHECKBOX(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& text, long style,
                   const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl) {
    auto* b = new QCheckBox(to_qstring(text));
    // clicked: the user's toggle only.
    QObject::connect(b, &QCheckBox::clicked, signal_receiver(), [this](bool) {
        user_changed();
        notify(BN_CLICKED);
    });
    attach(b, origin, size);
    STYLE(static_cast<unsigned long>(style) | WS_VISIBLE | WS_TABSTOP);
}

// Null when the control has no widget of this kind, which both CHECKED methods test for.
QAbstractButton* CHECKBOX::button() const { return qobject_cast<QAbstractButton*>(HANDLE()); }
bool CHECKBOX::CHECKED() const { return button() && button()->isChecked(); }
void CHECKBOX::CHECKED(bool on) {
    if (auto* b = button()) b->setChecked(on);
    value_ = Usual(on);
}
void CHECKBOX::VALUE(const Usual& v) { show_value(v); }
void CHECKBOX::show_value(const Usual& v) { CHECKED(as_logic(v)); }

// ---- RADIOBUTTON

RADIOBUTTON::RADIOBUTTON(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& text,
                         long style, const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl) {
    static const bool factory = [] {
        QAccessible::installFactory(radio_accessible);
        return true;
    }();
    (void)factory;
    auto* b = new QRadioButton(to_qstring(text));
    // The group releases the other buttons; Qt's own grouping would tie every button of the window.
    b->setAutoExclusive(false);
    // A click on a pressed button that is not auto-exclusive unchecks it, so the handler checks it
    // again. The group comes before notify: code that reads the group's value on BN_CLICKED finds
    // the other buttons already released.
    QObject::connect(b, &QRadioButton::clicked, signal_receiver(), [this](bool) {
        // A click presses; it never releases a pressed button.
        if (auto* q = button(); q && !q->isChecked()) q->setChecked(true);
        user_changed();
        if (group_) group_->user_pressed(this);
        notify(BN_CLICKED);
    });
    attach(b, origin, size);
    STYLE(static_cast<unsigned long>(style) | WS_VISIBLE | WS_TABSTOP);
}

QAbstractButton* RADIOBUTTON::button() const { return qobject_cast<QAbstractButton*>(HANDLE()); }
bool RADIOBUTTON::PRESSED() const { return button() && button()->isChecked(); }
void RADIOBUTTON::PRESSED(bool on) {
    if (auto* b = button()) b->setChecked(on);
    value_ = Usual(on);
}
void RADIOBUTTON::VALUE(const Usual& v) { show_value(v); }
void RADIOBUTTON::show_value(const Usual& v) { PRESSED(as_logic(v)); }

// ---- GROUPBOX

GROUPBOX::GROUPBOX(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& text, long style,
                   const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl) {
    auto* g = new QGroupBox(to_qstring(text));
    g->setFocusPolicy(Qt::NoFocus);
    attach(g, origin, size);
    // The controls inside are its siblings: the box stays behind them.
    g->lower();
    STYLE(static_cast<unsigned long>(style) | WS_VISIBLE);
}

QGroupBox* GROUPBOX::box() const { return qobject_cast<QGroupBox*>(HANDLE()); }

// ---- RADIOBUTTONGROUP

RADIOBUTTONGROUP::RADIOBUTTONGROUP(WINDOW* owner, unsigned id, POINT origin, DIMENSION size,
                                   const std::string& text, long style, const HyperLabelPtr& hl)
    : GROUPBOX(owner, id, origin, size, text, style, hl) {}

// Buttons are shared and may outlive the group, so their plain pointer to it is cleared; a button
// that a later group has taken keeps that group's.
RADIOBUTTONGROUP::~RADIOBUTTONGROUP() {
    for (auto& [b, v] : buttons_)
        if (b && b->group_ == this) b->group_ = nullptr;
}

// Rows without a radio button in front are skipped, a row of one element gives its button the
// value NIL, and buttons added before stay in the list.
void RADIOBUTTONGROUP::FILLUSING(const Array& rows) {
    for (const Usual& r : rows) {
        if (!r.is_array() || !r.array() || r.array()->empty()) continue;
        const Array& row = *r.array();
        if (auto b = row[0].as<RADIOBUTTON>()) add_button(b, row.size() > 1 ? row[1] : Usual());
    }
}

void RADIOBUTTONGROUP::add_button(const RadioButtonPtr& button, const Usual& value) {
    if (!button) return;
    button->group_ = this;
    buttons_.emplace_back(button, value);
}

// Goes by the order in which the buttons were added. A pressed button whose own value is NIL looks
// the same as none pressed.
Usual RADIOBUTTONGROUP::read_value() const {
    for (const auto& [b, v] : buttons_)
        if (b->PRESSED()) return v;
    return Usual();
}

void RADIOBUTTONGROUP::VALUE(const Usual& v) {
    show_value(v);
    // Read back from the buttons, not copied from v: a value no button has leaves NIL here.
    value_ = read_value();
}

void RADIOBUTTONGROUP::show_value(const Usual& v) {
    RADIOBUTTON* match = nullptr;
    for (const auto& [b, val] : buttons_) {
        // Trailing blanks do not count between texts, so "AB  " finds a button with "AB".
        bool same = val == v || (val.is_string() && v.is_string() && RTRIM(val.str()) == RTRIM(v.str()));
        if (same && !match) match = b.get();
    }
    // With no match the pointer is null, which no stored button equals, so all are released.
    for (const auto& [b, val] : buttons_) b->PRESSED(b.get() == match);
}

void RADIOBUTTONGROUP::PRESS(RADIOBUTTON* button) {
    // A null pointer fails this test too, since add_button takes no null button.
    if (!ISELEMENT__(button)) return;
    for (const auto& [b, val] : buttons_) b->PRESSED(b.get() == button);
    value_ = read_value();
}

void RADIOBUTTONGROUP::UNPRESS(RADIOBUTTON* button) {
    if (!ISELEMENT__(button)) return;
    button->PRESSED(false);
    value_ = read_value();
}

bool RADIOBUTTONGROUP::ISELEMENT__(const CONTROL* button) const {
    for (const auto& [b, val] : buttons_)
        if (b.get() == button) return true;
    return false;
}

void RADIOBUTTONGROUP::user_pressed(RADIOBUTTON* button) {
    // The pressed button was already checked by its own handler; releasing the others sends no
    // clicked signal, so this does not call itself again.
    for (const auto& [b, val] : buttons_)
        if (b.get() != button) b->PRESSED(false);
    user_changed();
}

} // namespace kv
