#include "platform/gui/menu.h"

#include <QAction>
#include <QActionGroup>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QToolBar>

#include "platform/gui/application.h"
#include "platform/gui/control.h"
#include "platform/gui/qtext.h"

namespace kv {

MENU::MENU(bool popup) {
    if (popup) root_ = new QMenu;
    else root_ = new QMenuBar;
}

MENU::~MENU() {
    if (toolbar_) toolbar_->set_menu(nullptr);
    for (auto& [id, it] : entries_)
        if (it.action) QObject::disconnect(it.action, nullptr, nullptr, nullptr);
    if (root_ && !root_->parent()) delete root_.data();
}

QMenuBar* MENU::menubar() const { return qobject_cast<QMenuBar*>(root_.data()); }
QMenu* MENU::popup_menu() const { return qobject_cast<QMenu*>(root_.data()); }

QWidget* MENU::container(unsigned parent_id) const {
    if (parent_id == 0) return root_.data();
    auto it = entries_.find(parent_id);
    return it == entries_.end() ? nullptr : it->second.submenu.data();
}

QMenu* MENU::add_popup(unsigned parent_id, unsigned id, const HyperLabelPtr& hl) {
    QWidget* c = container(parent_id);
    if (!c) return nullptr;
    QString text = hl ? to_qstring(hl->CAPTION()) : QString();
    QMenu* m = nullptr;
    if (auto* bar = qobject_cast<QMenuBar*>(c)) m = bar->addMenu(text);
    else m = static_cast<QMenu*>(c)->addMenu(text);
    Item& it = item(id);
    it.submenu = m;
    it.action = m->menuAction();
    REGISTERITEM(id, hl);
    return m;
}

QAction* MENU::add_item(unsigned parent_id, unsigned id, const HyperLabelPtr& hl) {
    QWidget* c = container(parent_id);
    if (!c) return nullptr;
    auto* a = new QAction(c);
    c->addAction(a);
    Item& it = item(id);
    it.action = a;
    QObject::connect(a, &QAction::triggered, a, [this, id] { gui::event_guard([&] { fire(id); }); });
    QObject::connect(a, &QAction::hovered, a, [this, id] {
        if (target_) {
            auto hl = HYPERLABEL(id);
            target_->menu_highlight(id, hl ? hl->DESCRIPTION() : std::string());
        }
    });
    REGISTERITEM(id, hl);
    return a;
}

void MENU::add_separator(unsigned parent_id) {
    if (QWidget* c = container(parent_id)) {
        if (auto* bar = qobject_cast<QMenuBar*>(c)) bar->addSeparator();
        else static_cast<QMenu*>(c)->addSeparator();
    }
}

void MENU::add_accelerator(int key, Qt::KeyboardModifiers mods, unsigned id) {
    accels_.push_back({key, mods, id});
    // Show the key beside the item, as the template's "\t" part does.
    Item& it = item(id);
    it.accel_text = QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(key))).toString(QKeySequence::NativeText);
    apply_label(id);
}

void MENU::apply_label(unsigned id) {
    auto e = entries_.find(id);
    if (e == entries_.end() || !e->second.action) return;
    HyperLabelPtr hl = HYPERLABEL(id);
    if (!hl) return;
    QString text = to_qstring(hl->CAPTION());
    if (!text.contains(QLatin1Char('\t')) && !e->second.accel_text.isEmpty())
        text += QLatin1Char('\t') + e->second.accel_text;
    e->second.action->setText(text);
    e->second.action->setStatusTip(to_qstring(hl->DESCRIPTION()));
}

void MENU::REGISTERITEM(unsigned id, const HyperLabelPtr& hl) {
    UNREGISTERITEM(id);
    items_->push_back(Usual(Array{Usual(static_cast<double>(id)), Usual(ObjectPtr(hl))}));
    item(id);
    apply_label(id);
}

void MENU::UNREGISTERITEM(unsigned id) {
    auto& v = *items_;
    for (auto it = v.begin(); it != v.end(); ++it) {
        const auto& row = it->array();
        if (row && !row->empty() && static_cast<unsigned>((*row)[0].integer()) == id) {
            v.erase(it);
            return;
        }
    }
}

bool MENU::has_item(unsigned id) const {
    for (const Usual& r : *items_)
        if (r.array() && !r.array()->empty() && static_cast<unsigned>((*r.array())[0].integer()) == id) return true;
    return false;
}

HyperLabelPtr MENU::HYPERLABEL(unsigned id) const {
    for (const Usual& r : *items_) {
        const auto& row = r.array();
        if (row && row->size() > 1 && static_cast<unsigned>((*row)[0].integer()) == id)
            return (*row)[1].as<kv::HYPERLABEL>();
    }
    return nullptr;
}

Symbol MENU::NAMEOF(unsigned id) const {
    auto hl = HYPERLABEL(id);
    return hl ? hl->NAMESYM() : Symbol();
}

unsigned MENU::id_of(Symbol name) const {
    for (const Usual& r : *items_) {
        const auto& row = r.array();
        if (!row || row->size() < 2) continue;
        auto hl = (*row)[1].as<kv::HYPERLABEL>();
        if (hl && hl->NAMESYM() == name) return static_cast<unsigned>((*row)[0].integer());
    }
    return 0;
}

void MENU::ENABLEITEM(unsigned id) {
    auto e = entries_.find(id);
    if (e == entries_.end()) return;
    e->second.enabled = true;
    // A popup header stays usable whatever its state: only commands are switched.
    if (e->second.action && !e->second.submenu) e->second.action->setEnabled(true);
    if (toolbar_) toolbar_->sync_enabled(id, true);
}

void MENU::DISABLEITEM(unsigned id) {
    auto e = entries_.find(id);
    if (e == entries_.end()) return;
    e->second.enabled = false;
    if (e->second.action && !e->second.submenu) e->second.action->setEnabled(false);
    if (toolbar_) toolbar_->sync_enabled(id, false);
}

bool MENU::ISENABLED(unsigned id) const {
    auto e = entries_.find(id);
    return e != entries_.end() && e->second.enabled;
}

void MENU::CHECKITEM(unsigned id) {
    auto e = entries_.find(id);
    if (e != entries_.end() && e->second.action) {
        e->second.action->setCheckable(true);
        e->second.action->setChecked(true);
    }
}

void MENU::UNCHECKITEM(unsigned id) {
    auto e = entries_.find(id);
    if (e != entries_.end() && e->second.action) e->second.action->setChecked(false);
}

std::string MENU::item_text(unsigned id) const {
    auto e = entries_.find(id);
    if (e == entries_.end() || !e->second.action) return {};
    return from_qstring(e->second.action->text().section(QLatin1Char('\t'), 0, 0));
}

QAction* MENU::action(unsigned id) const {
    auto e = entries_.find(id);
    return e == entries_.end() ? nullptr : e->second.action.data();
}

QMenu* MENU::GETSUBMENU(int position, unsigned parent_id) const {
    QWidget* c = container(parent_id);
    if (!c) return nullptr;
    QList<QAction*> acts = c->actions();
    if (position < 0 || position >= acts.size()) return nullptr;
    return acts[position]->menu();
}

void MENU::SHOWASPOPUP(WINDOW& owner, QPoint global_pos, QMenu* sub) {
    QMenu* m = sub ? sub : popup_menu();
    if (!m) m = GETSUBMENU(0);
    if (!m) return;
    WINDOW* before = target_;
    target_ = &owner;
    m->exec(global_pos);
    target_ = before;
}

void MENU::TOOLBAR(std::shared_ptr<kv::TOOLBAR> tb) {
    if (toolbar_) toolbar_->set_menu(nullptr);
    toolbar_ = std::move(tb);
    if (toolbar_) {
        toolbar_->set_menu(this);
        for (const auto& [id, it] : entries_) toolbar_->sync_enabled(id, it.enabled);
    }
}

bool MENU::fire(unsigned id, WINDOW& target) {
    if (!has_item(id) || !ISENABLED(id)) return false;
    EVENT e(WM_COMMAND, MAKEWPARAM(id, 0), 0, &target);
    e.menu = this;
    target.dispatch_event(e);
    return true;
}

bool MENU::fire(unsigned id) { return target_ ? fire(id, *target_) : false; }

bool MENU::handle_accelerator(int key, Qt::KeyboardModifiers mods, WINDOW& target) {
    mods &= (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    for (const Accel& a : accels_) {
        if (a.key == key && a.mods == mods) {
            if (!ISENABLED(a.id)) return false;
            return fire(a.id, target);
        }
    }
    return false;
}

void MENU::attach(WINDOW* w) { target_ = w; }
void MENU::detach(WINDOW* w) {
    if (target_ == w) target_ = nullptr;
}

// ---- TOOLBAR

namespace {
std::function<QIcon(int)>& toolbar_images() {
    static std::function<QIcon(int)> f;
    return f;
}

// Without the program's picture: the number in a circle for the map sets,
// otherwise the first letters of the tip.
QIcon stand_in_image(int image, const QString& tip) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    if (image >= 123 && image <= 127) {
        p.setPen(QPen(Qt::black, 1));
        p.setBrush(QColor(255, 255, 224));
        p.drawEllipse(QRectF(1, 1, 14, 14));
        QFont f;
        f.setPixelSize(10);
        f.setBold(true);
        p.setFont(f);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::number(image - 122));
    } else {
        p.setPen(QPen(Qt::darkGray, 1));
        p.setBrush(QColor(200, 215, 235));
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 2, 2);
        QFont f;
        QString label = tip.trimmed().remove('&').left(2);
        if (label.isEmpty()) label = QString::number(image);
        f.setPixelSize(8);
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::black);
        p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, label);
    }
    return QIcon(pm);
}

QIcon toolbar_image(int image, const QString& tip) {
    if (toolbar_images()) {
        QIcon icon = toolbar_images()(image);
        if (!icon.isNull()) return icon;
    }
    return stand_in_image(image, tip);
}
} // namespace

void set_toolbar_images(std::function<QIcon(int image)> images) { toolbar_images() = std::move(images); }

TOOLBAR::TOOLBAR() {
    auto* tb = new QToolBar;
    tb->setMovable(false);
    tb->setFloatable(false);
    tb->setIconSize(QSize(16, 16));
    set_widget(tb);
}

TOOLBAR::~TOOLBAR() {
    for (auto& [id, a] : buttons_)
        if (a) QObject::disconnect(a.data(), nullptr, nullptr, nullptr);
}

QToolBar* TOOLBAR::toolbar() const { return qobject_cast<QToolBar*>(HANDLE()); }

void TOOLBAR::append_button(unsigned menu_id, int image, const std::string& tip, int group) {
    QToolBar* tb = toolbar();
    if (!tb) return;
    QAction* a = tb->addAction(toolbar_image(image, to_qstring(tip)), to_qstring(tip));
    a->setToolTip(to_qstring(tip));
    if (group > 0) {
        // Toggles of one choice: assistive tools see them as such.
        QPointer<QActionGroup>& g = groups_[group];
        if (!g) {
            g = new QActionGroup(tb);
            g->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        }
        a->setCheckable(true);
        a->setChecked(false);
        g->addAction(a);
    }
    if (QWidget* w = tb->widgetForAction(a)) w->setAccessibleName(to_qstring(tip));
    QObject::connect(a, &QAction::triggered, a, [this, menu_id](bool) {
        // The pressed state is set by the program, not by the click.
        for (auto& [id, b] : buttons_)
            if (b && b->isCheckable()) b->setChecked(pressed_.count(id) > 0);
        if (menu_) gui::event_guard([&] { menu_->fire(menu_id); });
    });
    buttons_[menu_id] = a;
    if (auto tip_it = tips_.find(menu_id); tip_it != tips_.end()) a->setToolTip(to_qstring(tip_it->second));
    if (menu_) a->setEnabled(menu_->ISENABLED(menu_id) || !menu_->has_item(menu_id));
}

bool TOOLBAR::ADDTIPTEXT(unsigned, unsigned menu_id, const std::string& text) {
    tips_[menu_id] = text;
    if (QAction* a = button(menu_id)) a->setToolTip(to_qstring(text));
    return true;
}

void TOOLBAR::append_separator() {
    if (QToolBar* tb = toolbar()) tb->addSeparator();
}

QAction* TOOLBAR::button(unsigned menu_id) const {
    auto it = buttons_.find(menu_id);
    return it == buttons_.end() ? nullptr : it->second.data();
}

void TOOLBAR::PRESSITEM(unsigned menu_id) {
    pressed_.insert(menu_id);
    if (QAction* a = button(menu_id)) a->setChecked(true);
}

void TOOLBAR::UNPRESSITEM(unsigned menu_id) {
    pressed_.erase(menu_id);
    if (QAction* a = button(menu_id)) a->setChecked(false);
}

bool TOOLBAR::ISPRESSED(unsigned menu_id) const { return pressed_.count(menu_id) > 0; }

bool TOOLBAR::ISENABLED(unsigned menu_id) const {
    QAction* a = button(menu_id);
    return a && a->isEnabled();
}

std::string TOOLBAR::tooltip(unsigned menu_id) const {
    QAction* a = button(menu_id);
    return a ? from_qstring(a->toolTip()) : std::string();
}

void TOOLBAR::click(unsigned menu_id) {
    if (QAction* a = button(menu_id); a && a->isEnabled()) a->trigger();
}

void TOOLBAR::sync_enabled(unsigned menu_id, bool on) {
    if (QAction* a = button(menu_id)) a->setEnabled(on);
}

void TOOLBAR::adopt_control(CONTROL& c, QWidget* w, POINT origin, DIMENSION size) {
    QToolBar* tb = toolbar();
    if (!tb) return;
    if (size.width > 0) w->setFixedWidth(static_cast<int>(size.width));
    // A control placed further right than the buttons reach starts at its x.
    const int used = tb->sizeHint().width();
    if (origin.x > used) {
        auto* gap = new QWidget;
        gap->setFixedWidth(static_cast<int>(origin.x) - used);
        tb->addWidget(gap);
    }
    tb->addWidget(w);
}

} // namespace kv
