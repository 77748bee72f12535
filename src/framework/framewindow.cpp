/*
 * Runs the frame window: status bar, menu, drop target, child list and the switching of menu
 * items. INIT must run on an object already held by a shared_ptr, since it passes shared_from_this
 * to the drop client, the framework-wide frame object and the menu. Files take the path FILEOPEN
 * or DROP, then DOOPENFILE, then NEWDATAWINDOW; files of other kinds chosen in FILEOPEN go to
 * launch_viewer. The menu's AITEMDISABLE list is the record of disabled ids, and REFRESHFRAMEMENU
 * enables everything and then applies that list again. Children are closed while the menu is still
 * in place, because REMOVECHILD corrects the menu's bitmap counts.
 */
#include "framework/framewindow.h"

#include <QDesktopServices>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMainWindow>
#include <QMdiArea>
#include <QMimeData>
#include <QProcess>
#include <QUrl>
#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>

#include "forms/fwfunctions.h"
#include "grid/fmtbrowsewin.h"
#include "grid/basetbrowse.h"
#include "platform/gui/application.h"
#include "platform/gui/datawindow.h"
#include "platform/gui/statusbar.h"
#include "platform/gui/messagebox.h"
#include "platform/gui/qtext.h"
#include "platform/help/helpdisplay.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/xbase/dbserver.h"

namespace kv {

namespace {

// The cast to unsigned char is needed: toupper is undefined for negative values, which letters
// above 127 have where char is signed.
std::string upper(std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Null when there is no frame menu and also when the current one is not a DD_FRAMEMENU, which
// install_menu allows for a menu class given by name. The item methods then change nothing and
// return the frame itself.
std::shared_ptr<DD_FRAMEMENU> frame_menu() { return std::dynamic_pointer_cast<DD_FRAMEMENU>(FRAMEMENUOBJECT()); }

// Ids of an argument: one number, an array (an element that is an array
// stands for its first value), or every id of AMENUID for NIL and logics.
std::vector<uint16_t> ids_of(const Usual& ids, const DD_FRAMEMENU& menu) {
    // Unwraps one level of nesting, so {{101, 5}, 102} gives the ids 101 and 102. Ids are cut to
    // 16 bits here and in listed, so both sides compare alike.
    auto first = [](const Usual& v) {
        const Usual& x = v.is_array() && v.array() && !v.array()->empty() ? (*v.array())[0] : v;
        return static_cast<uint16_t>(x.integer());
    };
    std::vector<uint16_t> out;
    const Array* list = nullptr;
    if (ids.is_number()) {
        out.push_back(static_cast<uint16_t>(ids.integer()));
        return out;
    }
    // A logic selects every id whether it is TRUE or FALSE. Any other type, such as a string,
    // leaves list null and gives no ids.
    if (ids.is_array() && ids.array()) list = ids.array().get();
    else if (ids.is_nil() || ids.is_logic()) list = menu.AMENUID.get();
    if (list)
        for (const Usual& v : *list) out.push_back(first(v));
    return out;
}

// Menu and toolbar are switched together so that a command has the same state in both; a menu
// without a toolbar is switched alone.
void set_item(DD_FRAMEMENU& menu, uint16_t id, bool enable) {
    const auto tb = menu.TOOLBAR();
    if (enable) {
        menu.ENABLEITEM(id);
        if (tb) tb->ENABLEITEM(id);
    } else {
        menu.DISABLEITEM(id);
        if (tb) tb->DISABLEITEM(id);
    }
}

// Gives an iterator into the list, or its end when the id is not there. It is valid only until the
// list is next changed.
auto listed(Array& list, uint16_t id) {
    return std::find_if(list.begin(), list.end(),
                        [id](const Usual& v) { return static_cast<uint16_t>(v.integer()) == id; });
}

// Enables the ids, takes them off the disabled list and disables what is still listed.
Usual enable_ids(DD_FRAMEMENU& menu, const std::vector<uint16_t>& ids) {
    for (uint16_t id : ids) {
        set_item(menu, id, true);
        // Erasing one entry is enough, because DISABLEFRAMEMENUITEM adds an id only when it is not
        // yet listed. With 5 and 7 listed and 5 enabled, the list shrinks to 7.
        if (auto it = listed(*menu.AITEMDISABLE, id); it != menu.AITEMDISABLE->end()) menu.AITEMDISABLE->erase(it);
    }
    for (const Usual& v : *menu.AITEMDISABLE) set_item(menu, static_cast<uint16_t>(v.integer()), false);
    return Usual(menu.AITEMDISABLE);
}

} // namespace

namespace {
// Created on first use, so set_viewer also works when called from a static initialiser elsewhere.
std::map<std::string, std::string>& viewers() {
    static std::map<std::string, std::string> v;
    return v;
}
} // namespace

void set_viewer(const std::string& kind, const std::string& program) { viewers()[kind] = program; }

// Looks up with find rather than the index operator, so that asking for an unknown kind does not
// add an empty entry.
std::string viewer(const std::string& kind) {
    const auto it = viewers().find(kind);
    return it == viewers().end() ? std::string() : it->second;
}

void launch_viewer(const std::string& kind, const std::string& name) {
    // An empty variable counts as unset. Append mode keeps the earlier entries, and binary mode
    // keeps the line end a single newline on every platform.
    if (const char* log = std::getenv("KORVAN_LAUNCHLOG"); log && *log) {
        std::ofstream out(log, std::ios::app | std::ios::binary);
        out << cp1252_to_utf8(kind) << '\t' << cp1252_to_utf8(name) << '\n';
        return;
    }
    // The set viewer or the desktop's opener; the name is one argument and never passes a shell.
    const QString file = to_qstring(name);
    if (const std::string program = viewer(kind); !program.empty()) {
        QProcess::startDetached(to_qstring(program), {file});
        return;
    }
    // xdg-open is started only after Qt has reported that it could not open the file.
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(file))) QProcess::startDetached("xdg-open", {file});
}

FRAMEWINDOW::FRAMEWINDOW(ObjectPtr owner) : SHELLWINDOW(std::move(owner)) {}

FRAMEWINDOW& FRAMEWINDOW::INIT(const Usual& caption, const Usual& menu, const Usual& icon) {
    accept_drops();
    ENABLESTATUSBAR(true);
    if (auto bar = STATUSBAR()) {
        bar->DISPLAYKEYBOARD();
        bar->DISPLAYTIME();
    }
    // Set before the menu is built, so that menu code asking for the current frame window already
    // gets this one.
    set_frame_window_object(shared_from_this());
    install_menu(menu);
    // A number becomes the decimal text of the resource name, so 12 loads "12". The kv:: prefix is
    // needed because the member function ICON hides the class of that name.
    if (icon.is_number()) ICON(std::make_shared<kv::ICON>(std::to_string(icon.integer())));
    else if (icon.is_string() && !icon.str().empty()) ICON(std::make_shared<kv::ICON>(icon.str()));
    if (caption.is_string()) CAPTION(caption.str());
    return *this;
}

namespace {
// Files dropped from the desktop go to the frame's DROP, in their order.
class DropClient : public QObject {
public:
    // Holds the frame weakly, so the filter neither keeps it alive nor reaches a destroyed one.
    DropClient(QObject* parent, std::weak_ptr<FRAMEWINDOW> frame) : QObject(parent), frame_(std::move(frame)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // QDragEnterEvent derives from QDragMoveEvent, so one cast serves both. The enter event
        // has to be accepted, or Qt sends no drop. Drags without URLs are left to the normal
        // handling.
        if (e->type() == QEvent::DragEnter || e->type() == QEvent::DragMove) {
            auto* d = static_cast<QDragMoveEvent*>(e);
            if (!d->mimeData() || !d->mimeData()->hasUrls()) return QObject::eventFilter(watched, e);
            d->acceptProposedAction();
            return true;
        }
        if (e->type() != QEvent::Drop) return QObject::eventFilter(watched, e);
        auto* d = static_cast<QDropEvent*>(e);
        // URLs that are not local files are skipped, so the list may be empty even though the drop
        // is accepted.
        std::vector<std::string> files;
        if (d->mimeData())
            for (const QUrl& u : d->mimeData()->urls())
                if (u.isLocalFile()) files.push_back(from_qstring(u.toLocalFile()));
        d->acceptProposedAction();
        // The lock keeps the frame alive for the whole DROP call; if the frame is already gone,
        // the drop is swallowed without effect.
        if (auto f = frame_.lock()) gui::event_guard([&] { f->DROP(files); });
        return true;
    }

private:
    std::weak_ptr<FRAMEWINDOW> frame_;
};
} // namespace

// Needs the main window to exist and does nothing without one. The filter is given that window as
// its parent, which deletes it, so no pointer is kept here.
void FRAMEWINDOW::accept_drops() {
    QMainWindow* mw = mainwindow();
    if (!mw) return;
    mw->setAcceptDrops(true);
    mw->installEventFilter(new DropClient(mw, std::static_pointer_cast<FRAMEWINDOW>(shared_from_this())));
}

// Serves both INIT and SETMENU, and sets the window's menu and the framework-wide frame menu
// together, either both to the new menu or both to null.
void FRAMEWINDOW::install_menu(const Usual& menu) {
    std::shared_ptr<kv::MENU> m;
    if ((menu.is_string() && !menu.str().empty()) || menu.is_array()) {
        auto frame_menu = std::make_shared<DD_FRAMEMENU>();
        frame_menu->INIT(shared_from_this(), menu);
        m = frame_menu;
    } else if (menu.is_symbol() || menu.is_nil()) {
        // A menu class by name; NIL asks for the program's empty shell menu, if it has one.
        const std::string cls = menu.is_symbol() ? menu.symbol().name() : std::string("EMPTYSHELLMENU");
        // The class is checked before it is created, so a program without EMPTYSHELLMENU simply
        // gets no menu. A class that is no MENU turns into null in the cast and ends the same way.
        if (class_creatable(cls))
            m = std::dynamic_pointer_cast<kv::MENU>(create_instance(cls, {Usual(ObjectPtr(shared_from_this()))}));
    }
    // Testing m alone would not show a failed definition, because make_shared never gives null; a
    // nonzero FERROR() rejects the menu even though the object exists.
    if (m && FERROR() == 0) {
        MENU(m);
        set_frame_menu_object(m);
    } else {
        MENU(nullptr);
        set_frame_menu_object(nullptr);
    }
}

// The order matters: the children leave while the old menu is still set, because REMOVECHILD takes
// their bitmaps off its count. Only then is the old menu destroyed and replaced.
FRAMEWINDOW& FRAMEWINDOW::SETMENU(const Usual& menu) {
    CLOSEALL();
    if (auto old = MENU()) old->DESTROY();
    install_menu(menu);
    return *this;
}

long FRAMEWINDOW::DISPATCH(EVENT& e) {
    if (e.MESSAGE() != WM_PAINT || !first_paint_) return SHELLWINDOW::DISPATCH(e);
    // Cleared before anything else runs, so a paint that arrives during the base handling or
    // during APPSETUP cannot start the setup a second time.
    first_paint_ = false;
    if (!has_method(*this, "APPSETUP")) return SHELLWINDOW::DISPATCH(e);
    // The base handles the paint first, so APPSETUP starts after the frame has had its first
    // paint.
    const long r = SHELLWINDOW::DISPATCH(e);
    const Usual ok = send(*this, "APPSETUP");
    // Only a logic FALSE ends the window; NIL or a result of another type lets it go on.
    if (ok.is_logic() && !ok.logic()) FILEEXIT();
    return r;
}

void FRAMEWINDOW::HELPREQUEST(HELPREQUESTEVENT& e) {
    if (!e.HELPCONTEXT().empty()) return SHELLWINDOW::HELPREQUEST(e);
    // The base class is not asked here, so without a help display the request ends with no effect.
    if (auto help = std::dynamic_pointer_cast<kv::HELPDISPLAY>(HELPDISPLAY()))
        help->SHOW(CLASSNAMESTRING(ObjectPtr(shared_from_this())));
}

std::string FRAMEWINDOW::FILEOPEN(const std::string& filter, const Usual& open) {
    // Anything but a logic, NIL included, means that the file is opened.
    const bool do_open = open.is_logic() ? open.logic() : true;
    OPENDIALOG dlg(shared_from_this());
    // The filter text serves as both the shown description and the pattern.
    dlg.SETFILTER({FileFilter{filter.empty() ? "*.DBF" : filter, filter.empty() ? "*.DBF" : filter}});
    if (!dlg.SHOW() || dlg.FILENAME().empty()) return {};
    const std::string name = dlg.FILENAME();
    if (do_open) {
        const auto dot = name.rfind('.');
        // "LIST.WRI" gives "WRI" and goes to "write"; a name without a dot is compared as a whole.
        // The rfind calls with position 0 test for a prefix, and whatever is neither DBF nor WRI
        // goes to "notepad".
        const std::string ext = upper(dot == std::string::npos ? name : name.substr(dot + 1));
        if (ext.rfind("DBF", 0) == 0) DOOPENFILE(name, Usual(dlg.READONLY()));
        else launch_viewer(ext.rfind("WRI", 0) == 0 ? "write" : "notepad", name);
    }
    // The name is returned even when nothing was opened, so a caller passing FALSE can use this as
    // a plain file chooser.
    return name;
}

FRAMEWINDOW& FRAMEWINDOW::DOOPENFILE(const std::string& name, const Usual& read_only) {
    // The length test keeps size() - 4 from wrapping round for names shorter than four characters.
    if (name.size() > 3 && upper(name.substr(name.size() - 4)) == ".DBF")
        return NEWDATAWINDOW(name, read_only);
    message_box(this, "File Open Error", "Cannot open " + name + " - Not a DBF file", 0);
    return *this;
}

FRAMEWINDOW& FRAMEWINDOW::NEWDATAWINDOW(const std::string& name, const Usual& read_only) {
    // Read-only unless the caller passes a logic FALSE, so dropped files, for which DROP passes no
    // mode, open read-only here.
    const bool ro = read_only.is_logic() ? read_only.logic() : true;
    auto server = std::make_shared<DBSERVER>(Usual(name), Usual(true), Usual(ro));
    if (!server->USED()) return *this;  // the table layer has reported the failed open
    // The browse window joins the child list itself, through its form base.
    auto w = make_browse_window<TBROWSEWIN>(shared_from_this());
    w->CAPTION("Browse " + name);
    if (TBROWSECONTROL* grid = w->OTBC.get()) {
        grid->FONT(std::make_shared<kv::FONT>(3));
        grid->USE(Usual(ObjectPtr(server)));
        grid->LINECURSOR = false;
    }
    w->SHOW();
    return *this;
}

FRAMEWINDOW& FRAMEWINDOW::DROP(const std::vector<std::string>& files) {
    for (const std::string& f : files) {
        std::error_code ec;
        // The path is built from UTF-16, so names with umlauts do not depend on the narrow
        // character encoding. With the error code, a path that cannot be examined counts as
        // missing instead of throwing.
        if (std::filesystem::exists(std::filesystem::path(to_qstring(f).toStdU16String()), ec)) DOOPENFILE(f);
    }
    return *this;
}

// Null and already listed children are ignored. The list holds strong references, so a child stays
// alive at least until REMOVECHILD takes it out.
FRAMEWINDOW& FRAMEWINDOW::REGISTERCHILD(const ObjectPtr& child) {
    if (child && std::find(children_.begin(), children_.end(), child) == children_.end()) children_.push_back(child);
    return *this;
}

FRAMEWINDOW& FRAMEWINDOW::REMOVECHILD(const ObjectPtr& child) {
    const auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end()) return *this;
    auto own = std::dynamic_pointer_cast<DD_FRAMEMENU>(MENU());
    auto* w = dynamic_cast<WINDOW*>(child.get());
    auto theirs = w ? std::dynamic_pointer_cast<DD_FRAMEMENU>(w->MENU()) : nullptr;
    // The class name is compared exactly, so only a child menu that calls itself DD_WINMENU
    // changes the counts.
    if (own && theirs && std::string(theirs->class_name()) == "DD_WINMENU") {
        // With 9 bitmaps counted and 3 of them the child's, 6 remain. Setting the child's own
        // count to 0 keeps a later removal from subtracting them again.
        own->CUSTOMERBMPCOUNT(own->CUSTOMERBMPCOUNT() - theirs->OWNBMPCOUNT());
        SIWMNUBMPCNT = static_cast<int16_t>(SIWMNUBMPCNT - theirs->OWNBMPCOUNT());
        theirs->OWNBMPCOUNT(0);
        RESETFRAMEMENU();
    }
    children_.erase(std::find(children_.begin(), children_.end(), child));
    return *this;
}

FRAMEWINDOW& FRAMEWINDOW::CLOSEALL() {
    // A child whose destruction does not leave the list is taken out here, so the loop ends.
    while (!children_.empty()) {
        // A copy, not a reference: the list may lose this element during DESTROY, and the copy
        // keeps the child alive until the end of the round.
        const ObjectPtr first = children_.front();
        if (!first) {
            children_.erase(children_.begin());
            continue;
        }
        first->DESTROY();
        REMOVECHILD(first);
    }
    return *this;
}

// Without an MDI area nothing happens, and the frame is still returned for chaining; the same
// holds for the next two methods.
FRAMEWINDOW& FRAMEWINDOW::WINDOWCASCADE() {
    if (auto* mdi = mdi_area()) mdi->cascadeSubWindows();
    return *this;
}

FRAMEWINDOW& FRAMEWINDOW::WINDOWTILE() {
    if (auto* mdi = mdi_area()) mdi->tileSubWindows();
    return *this;
}

FRAMEWINDOW& FRAMEWINDOW::WINDOWICON() {
    // Minimised children are lined up by the MDI area itself.
    if (auto* mdi = mdi_area()) mdi->update();
    return *this;
}

Usual FRAMEWINDOW::DISABLEFRAMEMENUITEM(const Usual& ids) {
    auto m = frame_menu();
    if (!m) return Usual(shared_from_this());
    // Without an argument every id of the menu is disabled and listed.
    for (uint16_t id : ids_of(ids, *m)) {
        set_item(*m, id, false);
        if (listed(*m->AITEMDISABLE, id) == m->AITEMDISABLE->end()) m->AITEMDISABLE->push_back(Usual(static_cast<long>(id)));
    }
    return Usual(m->AITEMDISABLE);
}

Usual FRAMEWINDOW::ENABLEFRAMEMENUITEM(const Usual& ids) {
    auto m = frame_menu();
    if (!m) return Usual(shared_from_this());
    // TRUE is the full reset: it enables every id and empties the list. NIL and FALSE go through
    // enable_ids instead, which disables again any listed id that AMENUID does not contain.
    if (ids.is_logic() && ids.logic()) {
        for (uint16_t id : ids_of(Usual(), *m)) set_item(*m, id, true);
        m->AITEMDISABLE->clear();
        return Usual(std::make_shared<Array>());
    }
    return enable_ids(*m, ids_of(ids, *m));
}

// Reset keeps the disabled list: a command disabled for the whole frame stays
// disabled when a child leaves (emptying the list here would undo that).
Usual FRAMEWINDOW::RESETFRAMEMENU() { return REFRESHFRAMEMENU(); }

Usual FRAMEWINDOW::REFRESHFRAMEMENU() {
    auto m = frame_menu();
    if (!m) return Usual(shared_from_this());
    // With ids 1, 2 and 3 and 2 on the list, all three are enabled and then 2 is disabled again.
    // The list itself is not changed.
    for (uint16_t id : ids_of(Usual(), *m)) set_item(*m, id, true);
    for (const Usual& v : *m->AITEMDISABLE) set_item(*m, static_cast<uint16_t>(v.integer()), false);
    return Usual(m->AITEMDISABLE);
}

void FRAMEWINDOW::CLOSE(EVENT& e) {
    // Comes first because removing a child still works on the frame's menu. The application is
    // told to quit only when it owns the frame directly.
    CLOSEALL();
    set_frame_menu_object(nullptr);
    set_frame_window_object(nullptr);
    if (auto* app = dynamic_cast<APPLICATION*>(OWNER().get())) app->QUIT();
    SHELLWINDOW::CLOSE(e);
}

void FRAMEWINDOW::DESTROY() {
    // The brushes are destroyed before the base class tears the window down; empty places in the
    // table are skipped.
    for (const BrushPtr& b : FOCUSCOLOURTABLE())
        if (b) b->DESTROY();
    SHELLWINDOW::DESTROY();
}

FRAMEWINDOW& FRAMEWINDOW::FILEEXIT() {
    ENDWINDOW();
    return *this;
}

} // namespace kv

namespace kv {

// May be called repeatedly; the definitions are made once.
void register_framewindow_class() {
    static std::once_flag once;
    std::call_once(once, [] {
        using F = FRAMEWINDOW;
        // A missing argument reads as NIL, so callers by name may leave out trailing ones and get
        // the defaults.
        auto arg = [](const Array& a, std::size_t i) { return i < a.size() ? a[i] : Usual(); };
        define_class("FRAMEWINDOW", "SHELLWINDOW")
            .factory([arg](const Array& a) -> ObjectPtr {
                // INIT follows make_shared because it needs shared_from_this. An owner that is not
                // an object leaves the frame without one.
                auto f = std::make_shared<FRAMEWINDOW>(arg(a, 0).is_object() ? arg(a, 0).object() : nullptr);
                f->INIT(arg(a, 1), arg(a, 2), arg(a, 3));
                return f;
            })
            .method<F>("NEWDATAWINDOW", [arg](F& f, const Array& a) { f.NEWDATAWINDOW(arg(a, 0).str(), arg(a, 1)); })
            .method<F>("DROP", [arg](F& f, const Array& a) {
                std::vector<std::string> files;
                // An argument that is no array gives an empty list, and DROP then does nothing.
                if (arg(a, 0).is_array())
                    for (const Usual& v : *arg(a, 0).array()) files.push_back(v.str());
                f.DROP(files);
            })
            .method<F>("SETMENU", [arg](F& f, const Array& a) { f.SETMENU(arg(a, 0)); })
            .method<F>("DESTROY", [](F& f, const Array&) { f.DESTROY(); })
            .method<F>("FILEOPEN", [arg](F& f, const Array& a) {
                return Usual(f.FILEOPEN(arg(a, 0).is_string() ? arg(a, 0).str() : std::string(), arg(a, 1)));
            })
            .method<F>("DOOPENFILE", [arg](F& f, const Array& a) { f.DOOPENFILE(arg(a, 0).str(), arg(a, 1)); })
            .method<F>("REGISTERCHILD", [arg](F& f, const Array& a) { f.REGISTERCHILD(arg(a, 0).object()); })
            .method<F>("UNREGISTERCHILD", [arg](F& f, const Array& a) { f.UNREGISTERCHILD(arg(a, 0).object()); })
            .method<F>("REMOVECHILD", [arg](F& f, const Array& a) { f.REMOVECHILD(arg(a, 0).object()); })
            .method<F>("CLOSEALL", [](F& f, const Array&) { f.CLOSEALL(); })
            .method<F>("WINDOWCASCADE", [](F& f, const Array&) { f.WINDOWCASCADE(); })
            .method<F>("WINDOWTILE", [](F& f, const Array&) { f.WINDOWTILE(); })
            .method<F>("WINDOWICON", [](F& f, const Array&) { f.WINDOWICON(); })
            .method<F>("DISABLEFRAMEMENUITEM", [arg](F& f, const Array& a) { return f.DISABLEFRAMEMENUITEM(arg(a, 0)); })
            .method<F>("ENABLEFRAMEMENUITEM", [arg](F& f, const Array& a) { return f.ENABLEFRAMEMENUITEM(arg(a, 0)); })
            .method<F>("RESETFRAMEMENU", [](F& f, const Array&) { return f.RESETFRAMEMENU(); })
            .method<F>("REFRESHFRAMEMENU", [](F& f, const Array&) { return f.REFRESHFRAMEMENU(); })
            .method<F>("FILEEXIT", [](F& f, const Array&) { f.FILEEXIT(); })
            .access<F>("SIFMNUBMPCNT", [](F& f, const Array&) { return Usual(static_cast<long>(f.SIFMNUBMPCNT)); })
            .access<F>("SIWMNUBMPCNT", [](F& f, const Array&) { return Usual(static_cast<long>(f.SIWMNUBMPCNT)); })
            // The menu parsers add their custom bitmaps to the two counters.
            .assign<F>("SIFMNUBMPCNT", [arg](F& f, const Array& a) {
                // The counter keeps 16 bits, and the assignment answers with the stored value
                // rather than the one passed in.
                f.SIFMNUBMPCNT = static_cast<int16_t>(arg(a, 0).integer());
                return Usual(static_cast<long>(f.SIFMNUBMPCNT));
            })
            .assign<F>("SIWMNUBMPCNT", [arg](F& f, const Array& a) {
                f.SIWMNUBMPCNT = static_cast<int16_t>(arg(a, 0).integer());
                return Usual(static_cast<long>(f.SIWMNUBMPCNT));
            });
        define_class("APPCLASS", "ICON").factory([](const Array&) -> ObjectPtr { return std::make_shared<APPCLASS>(); });
    });
}

} // namespace kv
