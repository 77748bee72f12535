/*
 * Turns a help topic into an HTML file of the help folder and shows it in one reusable window.
 * SHOW looks up the page and hands it to open, which builds the window on first need, loads the
 * page and places the window. A clicked link comes back through follow, which checks the target
 * and calls open again, while back and forward move in the browser's own history and report the
 * new page by a signal. The window deletes itself on closing, so it and its browser are held by
 * pointers that turn null by themselves.
 */
#include "platform/help/helpdisplay.h"

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QScreen>
#include <QTextBrowser>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "platform/gui/keyboardholder.h"
#include "platform/gui/qtext.h"
#include "platform/gui/resources.h"
#include "platform/runtime/cp1252.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"

namespace kv {

namespace fs = std::filesystem;

namespace {
// Shared by all help displays; an empty path means no override.
fs::path g_folder_override;

// Compares whole path components after resolving ".." and links, so with the folder /k/help both
// /k/help2/a.html and /k/help/../a.html are outside: "help2" and "a.html" differ from "help". The
// folder itself counts as inside.
bool inside(const fs::path& folder, const fs::path& p) {
    std::error_code ec;
    fs::path f = fs::weakly_canonical(folder, ec), c = fs::weakly_canonical(p, ec);
    auto fi = f.begin(), ci = c.begin();
    for (; fi != f.end(); ++fi, ++ci)
        if (ci == c.end() || *fi != *ci) return false;
    return true;
}

bool is_page(const fs::path& p) {
    // The extension keeps its dot, and "Nestkarte.HTM" passes as ".htm".
    std::string ext = LOWER(p.extension().string());
    return ext == ".html" || ext == ".htm";
}

// The page of a topic in the folder, by name without regard to case.
fs::path find_page(const fs::path& folder, const std::string& topic) {
    if (topic.empty()) return {};
    std::error_code ec;
    const std::string want = LOWER(topic);
    // With the error code a missing folder gives an empty loop instead of an exception. If two
    // files match, as with the same stem under .html and .htm, the first one the directory yields
    // wins, in no specified order.
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && is_page(entry.path()) && LOWER(entry.path().stem().string()) == want)
            return entry.path();
    return {};
}

// The browser: resources (pictures, style sheets) only from the help folder.
class HelpBrowser : public QTextBrowser {
public:
    explicit HelpBrowser(fs::path folder) : folder_(std::move(folder)) {}
    // The page itself is loaded through here too, because setSource calls this method. A refused
    // name gives an empty QVariant and never reaches the base class.
    QVariant loadResource(int type, const QUrl& name) override {
        if (!name.scheme().isEmpty() && name.scheme() != QLatin1String("file")) return {};
        fs::path p = fs::path(name.toLocalFile().isEmpty() ? name.path().toStdString() : name.toLocalFile().toStdString());
        if (p.is_relative()) p = folder_ / p;
        if (!inside(folder_, p)) return {};
        return QTextBrowser::loadResource(type, QUrl::fromLocalFile(QString::fromStdString(p.string())));
    }

private:
    // Fixed when the browser is built; a later set_help_folder reaches it only once the window is
    // built anew.
    fs::path folder_;
};

// The help window: Escape closes it, as any viewer window.
class HelpWindow : public QWidget {
public:
    // Qt::Window keeps it a top-level window even with a parent; the parent only ties it to the
    // modal dialog that asked.
    explicit HelpWindow(QWidget* parent) : QWidget(parent, Qt::Window) {}

protected:
    void keyPressEvent(QKeyEvent* e) override {
        if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(e);
    }
};

// The window that asks, in screen coordinates: the form the focus is in (an
// MDI child within the main window), else the active window.
QRect asking_rect(const QWidget* help) {
    QWidget* at = QApplication::focusWidget();
    if (!at) at = QApplication::activeWindow();
    // Help that has the focus itself is not an asker, so the result is then the empty rectangle,
    // as when no window is active.
    if (!at || (help && (at == help || help->isAncestorOf(at)))) return {};
    for (QWidget* w = at; w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return QRect(sub->mapToGlobal(QPoint(0, 0)), sub->size());
    return at->window()->frameGeometry();
}

// Centred over the window that asked; the screen's middle when none did.
void centre_over(QWidget& w, const QRect& asking) {
    // screenAt gives null when the centre lies on no screen, hence the primary screen as second
    // choice.
    const QScreen* screen = QGuiApplication::screenAt(asking.center());
    if (!screen) screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    const QRect over = asking.isValid() ? asking : room;
    if (!over.isValid()) return;
    QRect at(QPoint(), w.frameGeometry().size().expandedTo(w.size()));
    at.moveCenter(over.center());
    if (room.isValid()) {
        // Keeps the window within the screen. On a screen from 0 to 1919, a window 520 wide that
        // would start at 1540 is moved to 1919 + 1 - 520 = 1400. The outer max comes last so that
        // a window wider than the screen starts at its left edge.
        at.moveLeft(std::max(room.left(), std::min(at.left(), room.right() + 1 - at.width())));
        at.moveTop(std::max(room.top(), std::min(at.top(), room.bottom() + 1 - at.height())));
    }
    w.move(at.topLeft());
}
} // namespace

fs::path HELPDISPLAY::help_folder() {
    if (!g_folder_override.empty()) return g_folder_override;
    // applicationDirPath needs an application object; without one the current directory stands in.
    fs::path app = QCoreApplication::instance() ? fs::path(QCoreApplication::applicationDirPath().toStdString()) : fs::current_path();
    for (const fs::path& p : {app / "help", app.parent_path() / "help", app.parent_path() / "share" / "korvan" / "help"}) {
        std::error_code ec;
        if (fs::is_directory(p, ec)) return p;
    }
    // Reached when none of the folders exists; the page search then finds nothing and open shows
    // its message instead.
    return app / "help";
}

// An empty path brings back the search beside the program.
void HELPDISPLAY::set_help_folder(const fs::path& folder) { g_folder_override = folder; }

// The name is only kept for file(); the page search does not use it.
HELPDISPLAY::HELPDISPLAY(const std::string& file) : file_(file) {}

HELPDISPLAY::~HELPDISPLAY() { DESTROY(); }

void HELPDISPLAY::SHOW(const std::string& topic) {
    if (const char* log = std::getenv("KORVAN_HELPLOG"); log && *log) {
        // Written before the lookup, so an unknown topic is logged under its own name although the
        // contents page appears. Binary mode keeps the line break a single byte.
        std::ofstream out(log, std::ios::binary | std::ios::app);
        out << topic << '\n';
    }
    open(page_for(topic));
}

fs::path HELPDISPLAY::page_for(const std::string& topic) {
    const fs::path folder = help_folder();
    fs::path page = find_page(folder, topic);
    // Still empty when the contents page is missing too; open accepts that.
    return page.empty() ? find_page(folder, "Contens") : page;
}

const std::vector<std::string>& help_topics() {
    // Showing a topic does not consult this list: a page file of that name is what makes it work.
    static const std::vector<std::string> topics = {
        // The shell's menu and dialogs.
        "HelpIndex", "Contens", "Artgruppe", "DateiNeu", "Einstellung", "File_Open", "File_new", "File_Print",
        "File_Exit", "Append", "Delete", "Edit", "GoTop", "GoBottom", "SkipNext", "SkipPrevious",
        // The forms, their edits and the search dialogs.
        "IndexSuchen", "Struktur", "Datensatz", "Nestkarte", "Koordinaten", "Fundpunktauswertung", "KomplexSuche",
        "Anmelden",
        // Windows without a help context of their own show their class name.
        "DTAARTNEU", "DTAARTBROWSE", "DTANEST", "DTAADRESSE", "DTALITERATUR"};
    return topics;
}

void HELPDISPLAY::open(const fs::path& page) {
    const fs::path folder = help_folder();
    // The window that asked, before the help window takes the focus.
    const QRect asking = asking_rect(window_.data());
    // A modal dialog blocks every window but its own: help it asks for is one of them.
    QWidget* modal = gui::running_modal();
    // The parent is set only at construction, so a window belonging to another dialog, or to none,
    // must be replaced. This comes before opening is worked out, so that the replacement counts as
    // newly opened and gets placed.
    if (window_ && window_->parentWidget() != modal) DESTROY();
    const bool opening = !window_ || !window_->isVisible();
    if (!browser_) {
        DESTROY();
        auto* w = new HelpWindow(modal);
        w->setAttribute(Qt::WA_DeleteOnClose);
        w->setWindowTitle(QStringLiteral("KORVAN - Hilfe"));
        auto* lay = new QVBoxLayout(w);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->setSpacing(0);
        auto* bar = new QToolBar(w);
        bar->setAccessibleName(QStringLiteral("Navigation"));
        bar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        QAction* back = bar->addAction(theme_picture("go-previous"), to_qstring("Zurück"_cp));
        QAction* forward = bar->addAction(theme_picture("go-next"), to_qstring("Vorwärts"_cp));
        back->setShortcut(QKeySequence::Back);
        forward->setShortcut(QKeySequence::Forward);
        back->setEnabled(false);
        forward->setEnabled(false);
        lay->addWidget(bar);
        auto* b = new HelpBrowser(folder);
        b->setAccessibleName(QStringLiteral("Hilfe"));
        // The browser must not load links by itself; a click then only raises anchorClicked, and
        // follow decides.
        b->setOpenLinks(false);
        b->setOpenExternalLinks(false);
        lay->addWidget(b);
        w->resize(520, 440);
        QObject::connect(b, &QTextBrowser::anchorClicked, b, [this](const QUrl& url) {
            follow(from_qstring(url.toString()));
        });
        QObject::connect(back, &QAction::triggered, b, &QTextBrowser::backward);
        QObject::connect(forward, &QAction::triggered, b, &QTextBrowser::forward);
        QObject::connect(b, &QTextBrowser::backwardAvailable, back, &QAction::setEnabled);
        QObject::connect(b, &QTextBrowser::forwardAvailable, forward, &QAction::setEnabled);
        // Back and forward change the page shown.
        QObject::connect(b, &QTextBrowser::sourceChanged, b, [this](const QUrl& url) {
            if (url.isLocalFile()) page_ = fs::path(url.toLocalFile().toStdString());
        });
        browser_ = b;
        window_ = w;
    }
    // Set here as well as by the signal, since the plain text message changes no source.
    page_ = page;
    if (page.empty()) browser_->setPlainText(QStringLiteral("Keine Hilfeseite vorhanden."));
    else browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(page.string())));
    // Only a window that was not visible is placed; following a link leaves it where the user
    // moved it, and asked_over_ keeps its value.
    if (opening) {
        asked_over_ = asking;
        centre_over(*window_, asking);
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
    browser_->setFocus(Qt::OtherFocusReason);
}

void HELPDISPLAY::back() {
    if (browser_) browser_->backward();
}

void HELPDISPLAY::forward() {
    if (browser_) browser_->forward();
}

void HELPDISPLAY::follow(const std::string& link) {
    QUrl url(to_qstring(link));
    if (!url.scheme().isEmpty() && url.scheme() != QLatin1String("file")) return;
    // A bare "#name" has no path and would fail the page check below, so it scrolls within the
    // current page.
    if (url.path().isEmpty() && url.hasFragment()) {
        if (browser_) browser_->scrollToAnchor(url.fragment());
        return;
    }
    const fs::path folder = help_folder();
    fs::path p = url.isLocalFile() ? fs::path(url.toLocalFile().toStdString()) : fs::path(url.path().toStdString());
    // Relative links start from the folder of the page shown. From help/Contens.html, "../a.html"
    // leads above the help folder and is dropped by the next check.
    if (p.is_relative()) p = (page_.empty() ? folder : page_.parent_path()) / p;
    std::error_code ec;
    if (!inside(folder, p) || !is_page(p) || !fs::is_regular_file(p, ec)) return;
    open(p);
}

void HELPDISPLAY::DESTROY() {
    // Both pointers are cleared before close, because the deletion it triggers comes later; the
    // next open then builds a new window rather than reusing the dying one. A second call finds
    // null and does nothing.
    browser_.clear();
    if (QWidget* w = window_.data()) {
        window_.clear();
        w->close();
    }
}

void register_help_classes() {
    static std::once_flag once;
    // Repeated calls register the class and the script step just once.
    std::call_once(once, [] {
        define_class("HELPDISPLAY")
            .factory([](const Array& a) {
                return std::make_shared<HELPDISPLAY>(!a.empty() && a[0].is_string() ? a[0].str() : std::string("korvan.hlp"));
            })
            .method<HELPDISPLAY>("SHOW", [](HELPDISPLAY& h, const Array& a) { h.SHOW(a.empty() ? std::string() : a[0].str()); })
            .method<HELPDISPLAY>("DESTROY", [](HELPDISPLAY& h, const Array&) { h.DESTROY(); });
        register_help_steps();
    });
}

} // namespace kv
