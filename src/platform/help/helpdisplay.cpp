#include "platform/help/helpdisplay.h"

#include <QCoreApplication>
#include <QTextBrowser>
#include <QUrl>
#include <cstdlib>
#include <fstream>
#include <mutex>

#include "platform/gui/qtext.h"
#include "platform/runtime/dispatch.h"
#include "platform/runtime/text.h"

namespace kv {

namespace fs = std::filesystem;

namespace {
fs::path g_folder_override;

bool inside(const fs::path& folder, const fs::path& p) {
    std::error_code ec;
    fs::path f = fs::weakly_canonical(folder, ec), c = fs::weakly_canonical(p, ec);
    auto fi = f.begin(), ci = c.begin();
    for (; fi != f.end(); ++fi, ++ci)
        if (ci == c.end() || *fi != *ci) return false;
    return true;
}

bool is_page(const fs::path& p) {
    std::string ext = LOWER(p.extension().string());
    return ext == ".html" || ext == ".htm";
}

// The page of a topic in the folder, by name without regard to case.
fs::path find_page(const fs::path& folder, const std::string& topic) {
    if (topic.empty()) return {};
    std::error_code ec;
    const std::string want = LOWER(topic);
    for (const auto& entry : fs::directory_iterator(folder, ec))
        if (entry.is_regular_file(ec) && is_page(entry.path()) && LOWER(entry.path().stem().string()) == want)
            return entry.path();
    return {};
}

// The browser: resources (pictures, style sheets) only from the help folder.
class HelpBrowser : public QTextBrowser {
public:
    explicit HelpBrowser(fs::path folder) : folder_(std::move(folder)) {}
    QVariant loadResource(int type, const QUrl& name) override {
        if (!name.scheme().isEmpty() && name.scheme() != QLatin1String("file")) return {};
        fs::path p = fs::path(name.toLocalFile().isEmpty() ? name.path().toStdString() : name.toLocalFile().toStdString());
        if (p.is_relative()) p = folder_ / p;
        if (!inside(folder_, p)) return {};
        return QTextBrowser::loadResource(type, QUrl::fromLocalFile(QString::fromStdString(p.string())));
    }

private:
    fs::path folder_;
};
} // namespace

fs::path HELPDISPLAY::help_folder() {
    if (!g_folder_override.empty()) return g_folder_override;
    fs::path app = QCoreApplication::instance() ? fs::path(QCoreApplication::applicationDirPath().toStdString()) : fs::current_path();
    for (const fs::path& p : {app / "help", app.parent_path() / "help", app.parent_path() / "share" / "korvan" / "help"}) {
        std::error_code ec;
        if (fs::is_directory(p, ec)) return p;
    }
    return app / "help";
}

void HELPDISPLAY::set_help_folder(const fs::path& folder) { g_folder_override = folder; }

HELPDISPLAY::HELPDISPLAY(const std::string& file) : file_(file) {}

HELPDISPLAY::~HELPDISPLAY() { DESTROY(); }

void HELPDISPLAY::SHOW(const std::string& topic) {
    if (const char* log = std::getenv("KORVAN_HELPLOG"); log && *log) {
        std::ofstream out(log, std::ios::binary | std::ios::app);
        out << topic << '\n';
    }
    open(page_for(topic));
}

fs::path HELPDISPLAY::page_for(const std::string& topic) {
    const fs::path folder = help_folder();
    fs::path page = find_page(folder, topic);
    return page.empty() ? find_page(folder, "Contens") : page;
}

const std::vector<std::string>& help_topics() {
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
    if (!browser_) {
        auto* b = new HelpBrowser(folder);
        b->setAttribute(Qt::WA_DeleteOnClose);
        b->setWindowTitle(QStringLiteral("KORVAN - Hilfe"));
        b->setAccessibleName(QStringLiteral("Hilfe"));
        b->setOpenLinks(false);
        b->setOpenExternalLinks(false);
        b->resize(520, 420);
        QObject::connect(b, &QTextBrowser::anchorClicked, b, [this](const QUrl& url) {
            follow(from_qstring(url.toString()));
        });
        browser_ = b;
    }
    page_ = page;
    if (page.empty()) browser_->setPlainText(QStringLiteral("Keine Hilfeseite vorhanden."));
    else browser_->setSource(QUrl::fromLocalFile(QString::fromStdString(page.string())));
    browser_->show();
    browser_->raise();
}

void HELPDISPLAY::follow(const std::string& link) {
    QUrl url(to_qstring(link));
    if (!url.scheme().isEmpty() && url.scheme() != QLatin1String("file")) return;
    if (url.path().isEmpty() && url.hasFragment()) {
        if (browser_) browser_->scrollToAnchor(url.fragment());
        return;
    }
    const fs::path folder = help_folder();
    fs::path p = url.isLocalFile() ? fs::path(url.toLocalFile().toStdString()) : fs::path(url.path().toStdString());
    if (p.is_relative()) p = (page_.empty() ? folder : page_.parent_path()) / p;
    std::error_code ec;
    if (!inside(folder, p) || !is_page(p) || !fs::is_regular_file(p, ec)) return;
    open(p);
}

void HELPDISPLAY::DESTROY() {
    if (QTextBrowser* b = browser_.data()) {
        browser_.clear();
        b->close();
    }
}

void register_help_classes() {
    static std::once_flag once;
    std::call_once(once, [] {
        define_class("HELPDISPLAY")
            .factory([](const Array& a) {
                return std::make_shared<HELPDISPLAY>(!a.empty() && a[0].is_string() ? a[0].str() : std::string("korvan.hlp"));
            })
            .method<HELPDISPLAY>("SHOW", [](HELPDISPLAY& h, const Array& a) { h.SHOW(a.empty() ? std::string() : a[0].str()); })
            .method<HELPDISPLAY>("DESTROY", [](HELPDISPLAY& h, const Array&) { h.DESTROY(); });
    });
}

} // namespace kv
