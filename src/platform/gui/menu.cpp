/*
 * Builds menus and toolbars on Qt's and turns a chosen item, key or button into a WM_COMMAND for a
 * window. A menu keeps its actions and their enabled state by id in one map and its labels as rows
 * in a separate list; appended menus become children that id searches descend into. A chosen item
 * climbs to the outermost menu, which needs a target window from attach or SHOWASPOPUP before it
 * can fire. A toolbar holds no commands of its own: its buttons fire through the menu and follow
 * the enabled state of the items with the same ids.
 */
#include "platform/gui/menu.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QLayout>
#include <QMainWindow>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>

#include "platform/gui/eventloop.h"
#include "platform/gui/control.h"
#include "platform/gui/qtext.h"

namespace kv {

MENU::MENU(bool popup) {
    if (popup) root_ = new QMenu;
    else root_ = new QMenuBar;
}

MENU::~MENU() {
    // The toolbar may outlive this menu, so its pointer back is cleared. Resetting receiver_ then
    // cuts the action handlers, which capture this, since a root with a Qt parent is left to that
    // parent and lives on.
    if (toolbar_) toolbar_->set_menu(nullptr);
    receiver_.reset();
    if (root_ && !root_->parent()) delete root_.data();
}

QMenuBar* MENU::menubar() const { return qobject_cast<QMenuBar*>(root_.data()); }
QMenu* MENU::popup_menu() const { return qobject_cast<QMenu*>(root_.data()); }

// Id 0 means the root itself; any other id must be a popup that add_popup made in this very menu.
// Children are not searched, and an unknown id gives null.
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
    // The action has to be in the entry before REGISTERITEM runs, because apply_label looks it up
    // there to set caption and status tip.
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
    // The action was made without a text; it gets its caption from the label when REGISTERITEM
    // below calls apply_label.
    it.action = a;
    connect_item(a, id);
    REGISTERITEM(id, hl);
    return a;
}

void MENU::connect_item(QAction* a, unsigned id) {
    // Commands and prompts go through the outermost menu, which knows the
    // target window and the registrations.
    QObject::connect(a, &QAction::triggered, receiver_.get(), [this, id] { gui::event_guard([&] { top()->fire(id); }); });
    QObject::connect(a, &QAction::hovered, receiver_.get(), [this, id] {
        MENU* t = top();
        if (t->target_) {
            // The label is looked up at each hover, so a later registration shows its own
            // description.
            auto hl = t->HYPERLABEL(id);
            t->target_->menu_highlight(id, hl ? hl->DESCRIPTION() : std::string());
        }
    });
}

// Searches its own entries first, then the children in the order they were appended, so the first
// match wins when an id occurs twice.
MENU::Item* MENU::find(unsigned id) {
    if (auto e = entries_.find(id); e != entries_.end()) return &e->second;
    for (auto& c : children_)
        if (Item* it = c->find(id)) return it;
    return nullptr;
}

const MENU::Item* MENU::find(unsigned id) const { return const_cast<MENU*>(this)->find(id); }

QMenu* MENU::as_popup() {
    if (QMenu* m = popup_menu()) return m;
    // A menu made as a bar becomes a popup when it is appended under a
    // caption; what it holds moves along.
    auto* m = new QMenu;
    if (QWidget* old = root_.data()) {
        const QList<QAction*> acts = old->actions();
        const QObjectList children = old->children();  // a copy: reparenting changes the list
        for (QObject* child : children) {
            // The window flags are passed along because a plain setParent would clear them and
            // turn the popup into an embedded child widget. Actions change parent too, or they
            // would die with the old bar.
            if (auto* sub = qobject_cast<QMenu*>(child)) sub->setParent(m, sub->windowFlags());
            else if (auto* a = qobject_cast<QAction*>(child)) a->setParent(m);
        }
        // Adds the actions in the order read before the move, which keeps separators and popups in
        // their places.
        m->addActions(acts);
        if (!old->parent()) delete old;
    }
    root_ = m;
    return m;
}

QAction* MENU::APPENDITEM(unsigned id, const std::string& caption) {
    QWidget* c = root_.data();
    if (!c) return nullptr;
    auto* a = new QAction(to_qstring(caption), c);
    c->addAction(a);
    Item& it = item(id);
    it.action = a;
    it.enabled = true;
    connect_item(a, id);
    // A label already registered for the id replaces the caption given here, unless its text is
    // empty.
    apply_label(id);
    return a;
}

QMenu* MENU::APPENDITEM(const std::shared_ptr<MENU>& sub, const std::string& caption, bool bar_break) {
    (void)bar_break;  // Qt's menu bar has one row.
    QWidget* c = root_.data();
    // A menu appended to itself would make the searches through children_ run without end.
    if (!c || !sub || sub.get() == this) return nullptr;
    QMenu* m = sub->as_popup();
    m->setTitle(to_qstring(caption));
    if (auto* bar = qobject_cast<QMenuBar*>(c)) bar->addMenu(m);
    else static_cast<QMenu*>(c)->addMenu(m);
    // With a Qt parent the popup is no longer deleted by its own MENU's destructor. The flags keep
    // it a popup window.
    if (!m->parent()) m->setParent(c, m->windowFlags());
    sub->parent_ = this;
    // The parent shares ownership of the child, while parent_ is a plain pointer back that leads a
    // command up to the outermost menu.
    children_.push_back(sub);
    return m;
}

void MENU::APPENDSEPARATOR() {
    // Made by hand: a menu bar drops the separators it makes itself.
    if (QWidget* c = root_.data()) {
        auto* sep = new QAction(c);
        sep->setSeparator(true);
        c->addAction(sep);
    }
}

void MENU::REGISTERITEM(unsigned id, const HyperLabelPtr& hl, long owner_handle, int position) {
    // Several popups may share an id (the definitions give them 0): each keeps its row.
    items_->push_back(Usual(Array{Usual(static_cast<double>(id)), Usual(ObjectPtr(hl)),
                                  Usual(static_cast<double>(owner_handle)), Usual(static_cast<double>(position))}));
    QWidget* c = root_.data();
    if (!c) return;
    QList<QAction*> acts = c->actions();
    // The position counts the root's actions from 0, separators included. With three actions 0 to
    // 2 are valid; outside that range the row stays in the list but no header is tied to it.
    if (position < 0 || position >= acts.size()) return;
    QAction* header = acts[position];
    Item& it = item(id);
    // Headers collect under their id, so set_enabled switches all popups that share it together.
    // The entry's state is taken from the header registered last.
    it.headers.push_back(header);
    it.enabled = header->isEnabled();
    if (QMenu* m = header->menu()) {
        // The owner is looked up by handle each time the popup opens or closes, so no window
        // pointer is kept. With the popup as context, the connection ends when the popup does.
        QObject::connect(m, &QMenu::aboutToShow, m, [owner_handle, hl, id] {
            if (WINDOW* w = WINDOW::from_handle(owner_handle)) w->menu_highlight(id, hl ? hl->DESCRIPTION() : std::string());
        });
        QObject::connect(m, &QMenu::aboutToHide, m, [owner_handle] {
            if (WINDOW* w = WINDOW::from_handle(owner_handle)) w->menu_highlight(0, std::string());
        });
    }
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
    // The key text is kept in the entry, so it also appears when the label is registered later.
    it.accel_text = QKeySequence(QKeyCombination(mods, static_cast<Qt::Key>(key))).toString(QKeySequence::NativeText);
    apply_label(id);
}

void MENU::apply_label(unsigned id) {
    Item* e = find(id);
    if (!e || !e->action) return;
    HyperLabelPtr hl = HYPERLABEL(id);
    if (!hl) return;
    QString text = to_qstring(hl->CAPTION());
    // A caption that brings its own key text after a tab keeps it. Otherwise "Open" with the key
    // Ctrl+O becomes "Open\tCtrl+O", which Qt shows in the key column.
    if (!text.contains(QLatin1Char('\t')) && !e->accel_text.isEmpty())
        text += QLatin1Char('\t') + e->accel_text;
    if (!text.isEmpty()) e->action->setText(text);
    e->action->setStatusTip(to_qstring(hl->DESCRIPTION()));
}

void MENU::REGISTERITEM(unsigned id, const HyperLabelPtr& hl) {
    // Registering an id again replaces its first row instead of adding another, unlike the form
    // with a position.
    UNREGISTERITEM(id);
    items_->push_back(Usual(Array{Usual(static_cast<double>(id)), Usual(ObjectPtr(hl))}));
    // An id unknown here and in the children gets an entry without an action, so its state has a
    // place before any item is appended.
    if (!find(id)) item(id);
    apply_label(id);
}

void MENU::UNREGISTERITEM(unsigned id) {
    auto& v = *items_;
    for (auto it = v.begin(); it != v.end(); ++it) {
        const auto& row = it->array();
        if (row && !row->empty() && static_cast<unsigned>((*row)[0].integer()) == id) {
            // Erasing invalidates the iterator, so the search ends with the first matching row.
            // Further rows with the same id stay, as do the entry and its action.
            v.erase(it);
            return;
        }
    }
}

bool MENU::has_item(unsigned id) const {
    // Items appended without a registration are the menu's as well.
    if (find(id)) return true;
    for (const Usual& r : *items_)
        if (r.array() && !r.array()->empty() && static_cast<unsigned>((*r.array())[0].integer()) == id) return true;
    return false;
}

// Looks at this menu's own rows only, not at those of its children; the first row with the id
// decides, and null means that no label was found.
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

// The reverse of NAMEOF. An unknown name gives 0, which popups may also carry as their id, so 0
// alone does not prove that the name is missing.
unsigned MENU::id_of(Symbol name) const {
    for (const Usual& r : *items_) {
        const auto& row = r.array();
        if (!row || row->size() < 2) continue;
        auto hl = (*row)[1].as<kv::HYPERLABEL>();
        if (hl && hl->NAMESYM() == name) return static_cast<unsigned>((*row)[0].integer());
    }
    return 0;
}

void MENU::set_enabled(unsigned id, bool on, bool toolbar_follows) {
    Item* e = find(id);
    if (!e) return;
    // The state is recorded even where the action is not switched below, and it is this record
    // that ISENABLED and fire go by.
    e->enabled = on;
    // A sub-menu header added with add_popup stays usable whatever its state:
    // only commands, and top-level popups registered by position, are switched.
    if (e->action && !e->submenu) e->action->setEnabled(on);
    for (auto& h : e->headers)
        if (h) h->setEnabled(on);
    if (toolbar_ && toolbar_follows) toolbar_->sync_enabled(id, on);
}

void MENU::ENABLEITEM(unsigned id) { set_enabled(id, true); }
void MENU::DISABLEITEM(unsigned id) { set_enabled(id, false); }
void MENU::disable_menu_only(unsigned id) { set_enabled(id, false, false); }

// Answers 0 for null and for an action found neither here nor in the children. Headers registered
// by position are not compared.
unsigned MENU::id_of_action(const QAction* a) const {
    if (!a) return 0;
    for (const auto& [id, it] : entries_)
        if (it.action == a) return id;
    for (const auto& c : children_)
        if (unsigned id = c->id_of_action(a)) return id;
    return 0;
}

MENU::Look MENU::look() const {
    Look l;
    for (const auto& [id, e] : entries_) l.items.emplace(id, e.enabled);
    // Merging keeps the entry already present for an id, so this menu's own state wins over a
    // child's and an earlier child's over a later one's, the same order find uses.
    for (const auto& c : children_) l.items.merge(c->look().items);
    if (toolbar_)
        for (unsigned id : toolbar_->button_ids()) l.buttons.emplace(id, toolbar_->ISENABLED(id));
    return l;
}

void MENU::restore(const Look& l) {
    // Items go first and leave the toolbar alone; ids that no longer exist have no effect.
    for (const auto& [id, on] : l.items)
        if (ISENABLED(id) != on) set_enabled(id, on, false);
    // A button may differ from its item (see disable_menu_only): each as it was.
    if (toolbar_)
        for (const auto& [id, on] : l.buttons) toolbar_->sync_enabled(id, on);
}

// An unknown id counts as disabled.
bool MENU::ISENABLED(unsigned id) const {
    const Item* e = find(id);
    return e && e->enabled;
}

void MENU::CHECKITEM(unsigned id) {
    Item* e = find(id);
    if (e && e->action) {
        // The item becomes checkable with its first check mark and stays so after UNCHECKITEM.
        e->action->setCheckable(true);
        e->action->setChecked(true);
    }
}

void MENU::UNCHECKITEM(unsigned id) {
    Item* e = find(id);
    if (e && e->action) e->action->setChecked(false);
}

std::string MENU::item_text(unsigned id) const {
    const Item* e = find(id);
    if (!e || !e->action) return {};
    // Cuts off the key text: "&Open\tCtrl+O" gives "&Open", with the mnemonic marker still in it.
    return from_qstring(e->action->text().section(QLatin1Char('\t'), 0, 0));
}

QAction* MENU::action(unsigned id) const {
    const Item* e = find(id);
    return e ? e->action.data() : nullptr;
}

QMenu* MENU::GETSUBMENU(int position, unsigned parent_id) const {
    QWidget* c = container(parent_id);
    if (!c) return nullptr;
    QList<QAction*> acts = c->actions();
    // Separators count as positions too, and an action without a popup gives null just as a
    // position out of range does.
    if (position < 0 || position >= acts.size()) return nullptr;
    return acts[position]->menu();
}

void MENU::SHOWASPOPUP(WINDOW& owner, QPoint global_pos, QMenu* sub) {
    QMenu* m = sub ? sub : popup_menu();
    // A menu bar is no popup itself, so its first popup is shown instead.
    if (!m) m = GETSUBMENU(0);
    if (!m) return;
    WINDOW* before = target_;
    // exec blocks until the popup closes, and the chosen command fires inside it. The owner is the
    // target just for that time; the former target comes back afterwards, so calls may nest.
    target_ = &owner;
    m->exec(global_pos);
    target_ = before;
}

void MENU::TOOLBAR(std::shared_ptr<kv::TOOLBAR> tb) {
    // The old toolbar may still be held elsewhere and must not keep a pointer to this menu.
    if (toolbar_) toolbar_->set_menu(nullptr);
    toolbar_ = std::move(tb);
    if (toolbar_) {
        toolbar_->set_menu(this);
        // Needs set_menu before it, as adopt_menu_state does nothing without a menu.
        toolbar_->adopt_menu_state();
    }
}

bool MENU::fire(unsigned id, WINDOW& target) { return fire(id, target, false); }

bool MENU::fire(unsigned id, WINDOW& target, bool by_key) {
    // The one check that item, button and key commands all pass. False means nothing was sent;
    // true means the event was dispatched, not that the target acted on it.
    if (!has_item(id) || !ISENABLED(id)) return false;
    // A command given by its key carries 1 in the high word, as the window system's does.
    EVENT e(WM_COMMAND, MAKEWPARAM(id, by_key ? 1 : 0), 0, &target);
    e.menu = this;
    target.dispatch_event(e);
    return true;
}

bool MENU::fire(unsigned id) { return target_ ? fire(id, *target_) : false; }

bool MENU::handle_accelerator(int key, Qt::KeyboardModifiers mods, WINDOW& target) {
    // Drops other flags such as Qt's keypad flag, so Ctrl+5 on the number pad matches an entry for
    // Ctrl+5.
    mods &= (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    for (const Accel& a : accels_) {
        if (a.key == key && a.mods == mods) {
            // Keys added to this menu come before the accelerator table, and a disabled item ends
            // the search here without asking the table.
            if (!ISENABLED(a.id)) return false;
            return fire(a.id, target, true);
        }
    }
    if (accelerator_) {
        // A lookup result of 0 means that the table has no such key.
        if (unsigned id = accelerator_->lookup(key, mods)) return ISENABLED(id) && fire(id, target, true);
    }
    return false;
}

void MENU::attach(WINDOW* w) { target_ = w; }
void MENU::detach(WINDOW* w) {
    // Another window may have attached since; its target is left in place.
    if (target_ == w) target_ = nullptr;
}

// ---- TOOLBAR

namespace {
std::function<QIcon(int)>& toolbar_images() {
    // Made on first use, so it exists whenever another static initializer calls
    // set_toolbar_images.
    static std::function<QIcon(int)> f;
    return f;
}

// Without the program's picture: the number in a circle for the map sets,
// otherwise the plain stand-in.
QIcon stand_in_image(int image) {
    if (image < 123 || image > 127) return stand_in_picture();
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(QColor(255, 255, 224));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    QFont f;
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    // Numbers 123 to 127 show 1 to 5; image 125, for example, shows 3.
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::number(image - 122));
    return QIcon(pm);
}

QIcon toolbar_image(int image) {
    if (toolbar_images()) {
        QIcon icon = toolbar_images()(image);
        if (!icon.isNull()) return icon;
    }
    return stand_in_image(image);
}
} // namespace

void set_toolbar_images(std::function<QIcon(int image)> images) { toolbar_images() = std::move(images); }

namespace {
// A menu item's caption as a button's name: without the mnemonic marker and the key after the tab.
std::string button_caption(std::string text) {
    // Without a tab find gives npos and the whole text stays. "&Open\tCtrl+O" becomes "Open".
    text = text.substr(0, text.find('\t'));
    text.erase(std::remove(text.begin(), text.end(), '&'), text.end());
    return text;
}

// Swallows the tooltip events of the buttons while tips are switched off.
class TipFilter : public QObject {
public:
    explicit TipFilter(QObject* parent) : QObject(parent) {}
    bool on = true;
    // Returning true stops the tooltip event before the button gets it; other events pass.
    bool eventFilter(QObject* o, QEvent* e) override { return !on && e->type() == QEvent::ToolTip; }
};
} // namespace

namespace {
// A toolbar's separator gap is read out as a separator, not as an unnamed pane.
class SeparatorAccessible : public QAccessibleWidget {
public:
    explicit SeparatorAccessible(QWidget* w) : QAccessibleWidget(w, QAccessible::Separator) {}
};

QAccessibleInterface* separator_accessible(const QString& cls, QObject* o) {
    // The separator is a class private to Qt, so it is told by its class name. Null leaves other
    // objects to the remaining factories.
    if (cls == QLatin1String("QToolBarSeparator") && o && o->isWidgetType())
        return new SeparatorAccessible(static_cast<QWidget*>(o));
    return nullptr;
}
} // namespace

TOOLBAR::TOOLBAR() {
    // The static makes the factory install once, with the first toolbar, however many follow.
    static const bool factory = [] {
        QAccessible::installFactory(separator_accessible);
        return true;
    }();
    (void)factory;
    auto* tb = new QToolBar;
    tb->setMovable(false);
    tb->setFloatable(false);
    tb->setIconSize(QSize(16, 16));
    // The button that shows the buttons a narrow window leaves out.
    if (auto* more = tb->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button")))
        more->setAccessibleName(QStringLiteral("Weitere Schaltfl\u00e4chen"));
    // The filter is a child of the bar and goes with it.
    tip_filter_ = new TipFilter(tb);
    set_widget(tb);
}

// The click handlers capture this, so they are cut before the members they use are destroyed.
TOOLBAR::~TOOLBAR() { receiver_.reset(); }

QAction* TOOLBAR::add_button(unsigned menu_id, const QIcon& icon, const std::string& text) {
    QToolBar* tb = toolbar();
    if (!tb) return nullptr;
    QAction* a = tb->addAction(icon, to_qstring(text));
    if (QWidget* w = tb->widgetForAction(a)) {
        w->setAccessibleName(to_qstring(text).trimmed());
        if (tip_filter_) w->installEventFilter(tip_filter_);
    }
    QObject::connect(a, &QAction::triggered, receiver_.get(), [this, menu_id](bool) {
        // The pressed state is set by the program, not by the click.
        for (auto& [id, b] : buttons_)
            if (b && b->isCheckable()) b->setChecked(pressed_.count(id) > 0);
        if (menu_) gui::event_guard([&] { menu_->fire(menu_id); });
    });
    // Buttons with id 0 are not recorded and cannot be found by id later.
    if (menu_id != 0) buttons_[menu_id] = a;
    if (auto tip_it = tips_.find(menu_id); tip_it != tips_.end()) a->setToolTip(to_qstring(tip_it->second));
    // A button whose id the menu does not know stays usable; a known one starts with the item's
    // state.
    if (menu_) a->setEnabled(menu_->ISENABLED(menu_id) || !menu_->has_item(menu_id));
    return a;
}

// Button 0 stands for a separator. Without a menu the text is empty at first, and adopt_menu_state
// fills it in once the toolbar has one.
bool TOOLBAR::APPENDITEM(int button, unsigned menu_id) {
    if (button == 0) {
        append_separator();
        return true;
    }
    // A standard button is named by its menu item; the item's caption is its text.
    const std::string text = menu_ ? button_caption(menu_->item_text(menu_id)) : std::string();
    QIcon icon = standard_button_picture(button);
    if (icon.isNull()) icon = stand_in_image(button);
    return add_button(menu_id, icon, text) != nullptr;
}

bool TOOLBAR::APPENDITEM(int button, unsigned menu_id, const BITMAP& strip, int picture, const std::string& caption) {
    QPixmap pm = strip.picture(picture);
    QIcon icon = pm.isNull() ? stand_in_image(button) : QIcon(pm);
    QAction* a = add_button(menu_id, icon, caption);
    // Kept with the action for button_number, which answers 0 for buttons that were given no
    // number.
    if (a) a->setData(button);
    return a != nullptr;
}

int TOOLBAR::button_number(unsigned menu_id) const {
    QAction* a = button(menu_id);
    return a && a->data().isValid() ? a->data().toInt() : 0;
}

std::string TOOLBAR::button_text(unsigned menu_id) const {
    QAction* a = button(menu_id);
    return a ? from_qstring(a->text()) : std::string();
}

QIcon TOOLBAR::button_icon(unsigned menu_id) const {
    QAction* a = button(menu_id);
    return a ? a->icon() : QIcon();
}

void TOOLBAR::BUTTONSIZE(DIMENSION size) {
    button_size_ = size;
    // An empty size is remembered but leaves the icons as they are.
    if (QToolBar* tb = toolbar(); tb && size.width > 0 && size.height > 0)
        tb->setIconSize(QSize(static_cast<int>(size.width), static_cast<int>(size.height)));
}

namespace {
Qt::ToolBarArea area_of(int location) {
    switch (location) {
    case 1: return Qt::BottomToolBarArea;
    case 2: return Qt::LeftToolBarArea;
    case 3: return Qt::RightToolBarArea;
    default: return Qt::TopToolBarArea;
    }
}
} // namespace

Qt::ToolBarArea toolbar_area(int location) { return area_of(location); }

void TOOLBAR::LOCATION(int location) {
    location_ = location;
    QToolBar* tb = toolbar();
    if (!tb) return;
    tb->setOrientation(location == 2 || location == 3 ? Qt::Vertical : Qt::Horizontal);
    // Floating: Qt lets the user tear a toolbar off; it starts docked at the top.
    tb->setFloatable(location == 4 || drag_);
    tb->setMovable(location == 4 || drag_);
    // Outside a main window there is no area to dock in; just orientation and mobility change
    // then.
    if (auto* mw = qobject_cast<QMainWindow*>(tb->parentWidget())) mw->addToolBar(area_of(location), tb);
}

// Setting a style sheet replaces the former one, so border and separator size are written together
// and each setter stores its value and comes here. Size 8 gives separators 8 pixels in width and
// height, which serves horizontal and vertical bars alike.
void TOOLBAR::apply_style_sheet() {
    QToolBar* tb = toolbar();
    if (!tb) return;
    const char* border = border_style_ == 1 ? "1px inset palette(mid)" : border_style_ == 2 ? "1px outset palette(mid)" : "none";
    tb->setStyleSheet(QStringLiteral("QToolBar { border: %1; } QToolBar::separator { width: %2px; height: %2px; }")
                          .arg(QLatin1String(border))
                          .arg(separator_size_));
}

void TOOLBAR::BORDERSTYLE(int style) {
    border_style_ = style;
    apply_style_sheet();
}

void TOOLBAR::BUTTONSTYLE(int style) {
    button_style_ = style;
    if (QToolBar* tb = toolbar())
        tb->setToolButtonStyle(style == 0 ? Qt::ToolButtonTextOnly : style == 2 ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly);
}

void TOOLBAR::ENABLEDRAG(bool on) {
    drag_ = on;
    if (QToolBar* tb = toolbar()) {
        tb->setMovable(on || location_ == 4);
        tb->setFloatable(on || location_ == 4);
    }
}

void TOOLBAR::GAPSIZE(int gap) {
    gap_ = gap;
    // A negative gap is stored as given but laid out as 0.
    if (QToolBar* tb = toolbar(); tb && tb->layout()) tb->layout()->setSpacing(std::max(0, gap));
}

void TOOLBAR::SEPARATORSIZE(int size) {
    separator_size_ = size;
    apply_style_sheet();
}

void TOOLBAR::show_tips(bool on) {
    tips_shown_ = on;
    if (auto* f = static_cast<TipFilter*>(tip_filter_)) f->on = on;
}

QToolBar* TOOLBAR::toolbar() const { return qobject_cast<QToolBar*>(HANDLE()); }

void TOOLBAR::append_button(unsigned menu_id, int image, const std::string& tip, int group) {
    QToolBar* tb = toolbar();
    if (!tb) return;
    QAction* a = add_button(menu_id, toolbar_image(image), tip);
    if (!a) return;
    // A tip from ADDTIPTEXT goes before this one; add_button has already set it.
    if (!tips_.count(menu_id)) a->setToolTip(to_qstring(tip));
    if (group > 0) {
        // Toggles of one choice: assistive tools see them as such.
        QPointer<QActionGroup>& g = groups_[group];
        // The first button of a group number makes the group, and later ones join it. Exclusive
        // but optional means that at most one button is down and none need be.
        if (!g) {
            g = new QActionGroup(tb);
            g->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
        }
        a->setCheckable(true);
        a->setChecked(false);
        g->addAction(a);
    }
}

bool TOOLBAR::ADDTIPTEXT(unsigned, unsigned menu_id, const std::string& text) {
    // Stored by id, so a text given before its button exists is applied when add_button makes it.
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
    // pressed_ is the record that a click restores from; the action's check mark just shows it.
    pressed_.insert(menu_id);
    if (QAction* a = button(menu_id)) a->setChecked(true);
}

void TOOLBAR::UNPRESSITEM(unsigned menu_id) {
    pressed_.erase(menu_id);
    if (QAction* a = button(menu_id)) a->setChecked(false);
}

bool TOOLBAR::ISPRESSED(unsigned menu_id) const { return pressed_.count(menu_id) > 0; }

std::vector<unsigned> TOOLBAR::button_ids() const {
    std::vector<unsigned> ids;
    for (const auto& [id, b] : buttons_)
        if (b) ids.push_back(id);
    return ids;
}

bool TOOLBAR::ISENABLED(unsigned menu_id) const {
    QAction* a = button(menu_id);
    return a && a->isEnabled();
}

std::string TOOLBAR::tooltip(unsigned menu_id) const {
    QAction* a = button(menu_id);
    return a ? from_qstring(a->toolTip()) : std::string();
}

void TOOLBAR::click(unsigned menu_id) {
    // Takes the way of a real click, through the triggered handler and the menu.
    if (QAction* a = button(menu_id); a && a->isEnabled()) a->trigger();
}

void TOOLBAR::adopt_menu_state() {
    if (!menu_) return;
    for (auto& [id, a] : buttons_) {
        // Buttons unknown to the menu keep the state they have.
        if (!a || !menu_->has_item(id)) continue;
        a->setEnabled(menu_->ISENABLED(id));
        // Standard buttons appended before the toolbar met its menu take the item's caption.
        if (a->text().isEmpty()) {
            QString text = to_qstring(button_caption(menu_->item_text(id)));
            a->setText(text);
            // The accessible name was taken from the empty text when the button was made, so it
            // has to be set again.
            if (QToolBar* tb = toolbar(); tb && tb->widgetForAction(a)) tb->widgetForAction(a)->setAccessibleName(text);
        }
    }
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
