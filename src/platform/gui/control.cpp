#include "platform/gui/control.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <algorithm>

#include "platform/gui/application.h"
#include "platform/gui/qtext.h"
#include "platform/runtime/dispatch.h"

namespace kv {

CONTROL::CONTROL(WINDOW* owner, unsigned id, const HyperLabelPtr& hl) : WINDOW(nullptr), owner_window_(owner), id_(id) {
    if (owner_window_) owner_window_->controls_.push_back(this);
    if (hl) HYPERLABEL(hl);
}

CONTROL::~CONTROL() {
    // The widget may outlive this object for a moment (deleted later): no signal may reach it.
    if (own_widget_) QObject::disconnect(own_widget_.data(), nullptr, nullptr, nullptr);
    if (owner_window_) {
        auto& v = owner_window_->controls_;
        v.erase(std::remove(v.begin(), v.end(), this), v.end());
    }
}

ObjectPtr CONTROL::OWNER() const { return owner_window_ ? owner_window_->weak_from_this().lock() : nullptr; }

void CONTROL::attach(QWidget* w, POINT origin, DIMENSION size) {
    own_widget_ = w;
    set_widget(w);
    if (owner_window_) owner_window_->adopt_control(*this, w, origin, size);
    if (HYPERLABEL() && !HYPERLABEL()->DESCRIPTION().empty()) w->setStatusTip(to_qstring(HYPERLABEL()->DESCRIPTION()));
}

void CONTROL::notify(unsigned code) {
    if (!owner_window_ || !HANDLE()) return;
    gui::event_guard([&] {
        EVENT e(WM_COMMAND, MAKEWPARAM(id_, code), 0, owner_window_);
        e.control = this;
        owner_window_->dispatch_event(e);
    });
}

void CONTROL::focus_notify(bool gained) { notify(gained ? EN_SETFOCUS : EN_KILLFOCUS); }

bool CONTROL::ISENABLED() const { return HANDLE() && HANDLE()->isEnabled(); }

unsigned long CONTROL::STYLE() const {
    unsigned long s = WS_CHILD;
    if (QWidget* w = HANDLE()) {
        if (!w->isEnabled()) s |= WS_DISABLED;
        if (w->isVisible()) s |= WS_VISIBLE;
        if (w->focusPolicy() & Qt::TabFocus) s |= WS_TABSTOP;
    }
    return s;
}

std::string CONTROL::TOOLTIPTEXT() const { return HANDLE() ? from_qstring(HANDLE()->toolTip()) : std::string(); }
void CONTROL::TOOLTIPTEXT(const std::string& text) {
    if (HANDLE()) HANDLE()->setToolTip(to_qstring(text));
}

std::string CONTROL::CAPTION() const {
    QWidget* w = HANDLE();
    if (auto* l = qobject_cast<QLabel*>(w)) return from_qstring(l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return from_qstring(b->text());
    return w ? from_qstring(w->windowTitle()) : std::string();
}

void CONTROL::CAPTION(const std::string& text) {
    QWidget* w = HANDLE();
    if (auto* l = qobject_cast<QLabel*>(w)) l->setText(to_qstring(text));
    else if (auto* b = qobject_cast<QAbstractButton*>(w)) b->setText(to_qstring(text));
    else if (w) w->setWindowTitle(to_qstring(text));
}

// ---- FIXEDTEXT

FIXEDTEXT::FIXEDTEXT(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& text, long style,
                     const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl) {
    auto* l = new QLabel(to_qstring(text));
    l->setTextFormat(Qt::PlainText);
    Qt::Alignment a = style == SS_CENTER ? Qt::AlignHCenter : style == SS_RIGHT ? Qt::AlignRight : Qt::AlignLeft;
    l->setAlignment(a | Qt::AlignVCenter);
    attach(l, origin, size);
}

QLabel* FIXEDTEXT::label() const { return qobject_cast<QLabel*>(HANDLE()); }

// ---- PUSHBUTTON

PUSHBUTTON::PUSHBUTTON(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const std::string& text,
                       const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl) {
    auto* b = new QPushButton(to_qstring(text));
    b->setAutoDefault(false);
    QObject::connect(b, &QPushButton::clicked, b, [this] { notify(BN_CLICKED); });
    attach(b, origin, size);
}

QPushButton* PUSHBUTTON::button() const { return qobject_cast<QPushButton*>(HANDLE()); }
void PUSHBUTTON::set_default(bool on) {
    if (auto* b = button()) b->setDefault(on);
}
bool PUSHBUTTON::is_default() const { return button() && button()->isDefault(); }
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
    hi_ = std::max(lo, hi);
    pos_ = std::clamp(pos_, lo_, hi_);
    if (auto* b = bar()) {
        b->setRange(static_cast<int>(lo_), static_cast<int>(hi_));
        b->setValue(static_cast<int>(pos_));
    }
}

void PROGRESSBAR::POSITION(long v) {
    pos_ = std::clamp(v, lo_, hi_);
    if (auto* b = bar()) b->setValue(static_cast<int>(pos_));
}

// ---- LISTBOX

LISTBOX::LISTBOX(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style, const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl), style_(style) {
    auto* l = new QListWidget;
    QObject::connect(l, &QListWidget::currentRowChanged, l, [this](int) {
        if (style_ & LBS_NOTIFY) notify(LBN_SELCHANGE);
    });
    QObject::connect(l, &QListWidget::itemDoubleClicked, l, [this](QListWidgetItem*) {
        if (style_ & LBS_NOTIFY) notify(LBN_DBLCLK);
    });
    attach(l, origin, size);
}

QListWidget* LISTBOX::list() const { return qobject_cast<QListWidget*>(HANDLE()); }

long LISTBOX::ADDITEM(const std::string& text, const Usual& value) {
    QListWidget* l = list();
    if (!l) return 0;
    QString t = to_qstring(text);
    int row = l->count();
    if (style_ & LBS_SORT) {
        // Case-insensitive, locale-aware order.
        row = 0;
        while (row < l->count() && QString::localeAwareCompare(l->item(row)->text().toLower(), t.toLower()) <= 0) ++row;
    }
    // Only the user's choice notifies the owner, as with the Windows list box.
    QSignalBlocker block(l);
    l->insertItem(row, t);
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

long LISTBOX::CURRENTITEMNO() const { return list() ? list()->currentRow() + 1 : 0; }
void LISTBOX::CURRENTITEMNO(long no) {
    if (auto* l = list()) {
        QSignalBlocker block(l);
        l->setCurrentRow(static_cast<int>(no - 1));
    }
}
std::string LISTBOX::CURRENTITEM() const { return GETITEM(CURRENTITEMNO()); }
Usual LISTBOX::VALUE() const { return GETITEMVALUE(CURRENTITEMNO()); }

// ---- COMBOBOX

COMBOBOX::COMBOBOX(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, long style, const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl) {
    auto* c = new QComboBox;
    c->setEditable(style == CBS_SIMPLE);
    QObject::connect(c, qOverload<int>(&QComboBox::activated), c, [this](int) { notify(CBN_SELCHANGE); });
    // The size includes the drop-down list; the closed box keeps its own height.
    attach(c, origin, size);
    if (size.height > 0 && c->parentWidget()) {
        int h = c->sizeHint().height();
        QRect g = c->geometry();
        c->setGeometry(g.x(), g.y(), g.width(), h);
    }
}

QComboBox* COMBOBOX::combo() const { return qobject_cast<QComboBox*>(HANDLE()); }

void COMBOBOX::FILLUSING(const Array& rows) {
    CLEAR();
    for (const Usual& r : rows) {
        if (r.is_array() && r.array() && !r.array()->empty()) {
            const Array& row = *r.array();
            ADDITEM(row[0].str(), row.size() > 1 ? row[1] : row[0]);
        } else {
            ADDITEM(r.str(), r);
        }
    }
}

long COMBOBOX::ADDITEM(const std::string& text, const Usual& value) {
    QComboBox* c = combo();
    if (!c) return 0;
    QSignalBlocker block(c);
    c->addItem(to_qstring(text));
    values_.push_back(value);
    return c->count();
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
std::string COMBOBOX::CURRENTITEM() const { return combo() ? from_qstring(combo()->currentText()) : std::string(); }
Usual COMBOBOX::VALUE() const {
    long no = CURRENTITEMNO();
    if (no < 1 || no > static_cast<long>(values_.size())) return {};
    return values_[static_cast<std::size_t>(no - 1)];
}

// ---- MULTILINEEDIT

MULTILINEEDIT::MULTILINEEDIT(WINDOW* owner, unsigned id, POINT origin, DIMENSION size, const HyperLabelPtr& hl)
    : CONTROL(owner, id, hl) {
    auto* e = new QPlainTextEdit;
    attach(e, origin, size);
}

QPlainTextEdit* MULTILINEEDIT::edit() const { return qobject_cast<QPlainTextEdit*>(HANDLE()); }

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
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        t.push_back(text[i]);
    }
    edit()->setPlainText(to_qstring(t));
}

bool MULTILINEEDIT::READONLY() const { return edit() && edit()->isReadOnly(); }
void MULTILINEEDIT::READONLY(bool on) {
    if (auto* e = edit()) e->setReadOnly(on);
}

} // namespace kv
