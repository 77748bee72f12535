/*
 * Supplies the pictures and key tables that are asked for by number or name. A standard button's
 * picture comes from a chain of sources, each tried only when the one before gave a null icon,
 * with a neutral drawing at the end. Numbered resources are found through index files instead: the
 * index is filled on demand, when a lookup misses, and is shared by all callers under one mutex.
 * Folders added later are therefore picked up by the next miss. Bitmaps and accelerator tables
 * look up their file once, when constructed, and stay empty if it cannot be read.
 */
#include "platform/gui/resources.h"

#include <QStandardPaths>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QSet>
#include <QRegularExpression>
#include <QStyle>
#include <QSvgRenderer>
#include <QTextStream>
#include <array>
#include <map>
#include <mutex>

// The resource file lives in this static library: its initialiser must be
// called by name, from the global namespace.
static void init_picture_resources() { Q_INIT_RESOURCE(pictures); }

namespace kv {

namespace {

// In number order; 12 has no button.
constexpr std::array<const char*, kStandardButtonCount> kButtonNames = {
    "IDT_SEPARATOR", "IDT_NEWSHEET", "IDT_OPEN", "IDT_CLOSE", "IDT_SAVE", "IDT_PRINT", "IDT_PREVIEW", "IDT_SUM",
    "IDT_BOLD", "IDT_ITALIC", "IDT_UNDERLINE", "IDT_CROSSOUT", "", "IDT_SIZEMINUS", "IDT_SUPERSCRIPT",
    "IDT_SUBSCRIPT", "IDT_CURRENCY", "IDT_PERCENT", "IDT_COMMA", "IDT_DECIMALPLUS", "IDT_DECIMALMINUS", "IDT_LEFT",
    "IDT_CENTER", "IDT_RIGHT", "IDT_JUSTIFY", "IDT_ADDTEXT", "IDT_CENTERTEXT", "IDT_TABLE", "IDT_BORDERRECT",
    "IDT_BORDERLOW", "IDT_LIGHTSHADING", "IDT_COPY", "IDT_PASTEFORMAT", "IDT_PASTEVALUE", "IDT_UNDO", "IDT_REPEAT",
    "IDT_ZOOMIN", "IDT_ZOOMOUT", "IDT_SORTATOZ", "IDT_SORTZTOA", "IDT_LOCK", "IDT_OUTLINESYMBOL", "IDT_SELECTCELL",
    "IDT_SCROLLMINUS", "IDT_SCROLLPLUS", "IDT_BUTTON", "IDT_PICTURE", "IDT_SPELLCHECK", "IDT_CALCULATE",
    "IDT_AREACHART", "IDT_BARCHART", "IDT_COLUMNCHART", "IDT_STACKCHART", "IDT_LINECHART", "IDT_PIECHART",
    "IDT_SCATTERCHART", "IDT_3DAREACHART", "IDT_3DBARCHART", "IDT_3DCOLUMNCHART", "IDT_3DCOLUMNAREACHART",
    "IDT_3DLINECHART", "IDT_3DPIECHART", "IDT_3DSURFACECHART", "IDT_RADARCHART", "IDT_COLUMNLINECHART",
    "IDT_COLUMNSTOCKCHART", "IDT_CHARTFORMAT", "IDT_EDITCHART", "IDT_LINE", "IDT_ARROW", "IDT_FREEHAND",
    "IDT_RECTANGLE", "IDT_ELLIPSE", "IDT_ARC", "IDT_POLYGON", "IDT_FILLEDRECTANGLE", "IDT_FILLEDELLIPSE",
    "IDT_FILLEDARC", "IDT_FILLEDPOLYGON", "IDT_SELECTOBJECT", "IDT_EDITPOINT", "IDT_GROUP", "IDT_UNGROUP",
    "IDT_FRONT", "IDT_BACK", "IDT_COLOR", "IDT_3DFRAME", "IDT_NEWMACRO", "IDT_FUNCTION", "IDT_CALC",
    "IDT_GOMACRO", "IDT_STEPMACRO", "IDT_TRACEOUTMACRO", "IDT_TRACEINMACRO", "IDT_RUNMACRO", "IDT_SKIPMACRO",
    "IDT_RESETMACRO", "IDT_RECORDMACRO", "IDT_STOPMACRO", "IDT_PAUSEMACRO", "IDT_NEW", "IDT_CUT", "IDT_PASTE",
    "IDT_NUMBERLIST", "IDT_BULLETLIST", "IDT_UNINDENT", "IDT_INDENT", "IDT_COLUMNFORMAT", "IDT_FRAME",
    "IDT_OBJECT", "IDT_GRAPH", "IDT_ENVELOPE", "IDT_PAGELAYOUT", "IDT_PAGENORMAL", "IDT_PAGEFIT", "IDT_LEFTTAB",
    "IDT_CENTERTAB", "IDT_RIGHTTAB", "IDT_DECIMALTAB", "IDT_PARAGRAPH", "IDT_HELP", "IDT_DELETE", "IDT_TIME",
    "IDT_MAIL", "IDT_TUTORIAL", "IDT_DISKETTEIO", "IDT_FIND", "IDT_PREVREC", "IDT_NEXTREC", "IDT_STARTREC",
    "IDT_ENDREC", "IDT_VGBROWSE", "IDT_VFORM"};

void init_resources() {
    // Has to run before a :/pictures path is opened, so own_picture calls it each time and the
    // flag lets only the first call work.
    static std::once_flag once;
    std::call_once(once, [] { init_picture_resources(); });
}

// Rendered at each size a toolbar asks for, so that it stays crisp.
QIcon svg_icon(const QString& path) {
    QSvgRenderer svg(path);
    // A null icon for a missing or broken drawing lets the caller go on to its next source.
    if (!svg.isValid()) return {};
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        svg.render(&p);
        // The painter has to let go of the pixmap before the icon takes its copy.
        p.end();
        icon.addPixmap(pm);
    }
    return icon;
}

QIcon own_picture(const char* file) {
    init_resources();
    return svg_icon(QStringLiteral(":/pictures/") + QLatin1String(file));
}

QIcon style_icon(QStyle::StandardPixmap sp) {
    QStyle* style = QApplication::style();
    return style ? style->standardIcon(sp) : QIcon();
}

// The desktop's icon theme; where the platform names none that has the
// standard action icons, the ones the setup installs (Breeze, then Adwaita).
void ensure_icon_theme() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A platform without a desktop (offscreen, a bare window manager)
        // names no icon folders: the system's data folders hold them.
        QStringList paths = QIcon::themeSearchPaths();
        for (const QString& p : QStandardPaths::locateAll(QStandardPaths::GenericDataLocation, QStringLiteral("icons"),
                                                          QStandardPaths::LocateDirectory))
            if (!paths.contains(p)) paths.append(p);
        QIcon::setThemeSearchPaths(paths);
        if (!QIcon::fromTheme(QStringLiteral("document-open")).isNull()) return;
        // A theme the desktop named stays in place even without that icon; only no theme or the
        // bare hicolor gives way to Breeze. Adwaita then serves the names the current theme lacks.
        if (QIcon::themeName().isEmpty() || QIcon::themeName() == QLatin1String("hicolor"))
            QIcon::setThemeName(QStringLiteral("breeze"));
        QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
    });
}

// A plain button face with a dot: the picture of a button that has none
// of its own. It carries no letters, so it is never read as a caption.
const QIcon& neutral_picture() {
    // Drawn once and kept, so every copy handed out has the same cache key; is_stand_in_picture
    // depends on that.
    static const QIcon icon = [] {
        QPixmap pm(16, 16);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(90, 100, 115), 1));
        p.setBrush(QColor(225, 232, 242));
        // Half-pixel coordinates put the 1 pixel pen exactly on pixel columns and rows 1 and 14,
        // so the straight edges stay sharp and a transparent border of one pixel remains.
        p.drawRoundedRect(QRectF(1.5, 1.5, 13, 13), 3, 3);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(90, 100, 115));
        p.drawEllipse(QPointF(8, 8), 2, 2);
        p.end();
        return QIcon(pm);
    }();
    return icon;
}

// A standard button's picture: the first of the names (blank between them)
// that the freedesktop icon theme has, else the program's own drawing, else
// the widget style's picture.
struct ButtonPicture {
    int number;
    const char* theme;
    const char* own;
    int style;  // a QStyle::StandardPixmap, -1 for none
};

// The rows need not cover every number: 7 (IDT_SUM) has none and gets the neutral picture.
constexpr ButtonPicture kPictures[] = {
    {1, "document-new", nullptr, QStyle::SP_FileIcon},
    {2, "document-open", nullptr, QStyle::SP_DialogOpenButton},
    {3, "document-close", "close_file.svg", -1},  // a folder with an arrow
    {4, "document-save", nullptr, QStyle::SP_DialogSaveButton},
    {5, "document-print", "printer.svg", -1},
    {6, "document-print-preview", nullptr, QStyle::SP_FileDialogContentsView},
    {8, "format-text-bold", nullptr, -1},
    {9, "format-text-italic", nullptr, -1},
    {10, "format-text-underline", nullptr, -1},
    {11, "format-text-strikethrough", nullptr, -1},
    {13, "zoom-out", nullptr, -1},
    {21, "format-justify-left", nullptr, -1},
    {22, "format-justify-center", nullptr, -1},
    {23, "format-justify-right", nullptr, -1},
    {24, "format-justify-fill", nullptr, -1},
    {25, "insert-text", nullptr, -1},
    {27, "table x-office-spreadsheet", "table.svg", -1},
    {31, "edit-copy", nullptr, -1},
    {32, "edit-paste", nullptr, -1},
    {33, "edit-paste", nullptr, -1},
    {34, "edit-undo", nullptr, QStyle::SP_ArrowBack},
    {35, "edit-redo", nullptr, QStyle::SP_BrowserReload},
    {36, "zoom-in", "search_plus.svg", -1},  // a magnifier with a plus
    {37, "zoom-out", nullptr, -1},
    {38, "view-sort-ascending", nullptr, -1},
    {39, "view-sort-descending", nullptr, -1},
    {40, "changes-prevent object-locked", nullptr, -1},
    {42, "edit-select-all", nullptr, -1},
    {43, "go-up", nullptr, QStyle::SP_ArrowUp},
    {44, "go-down", nullptr, QStyle::SP_ArrowDown},
    {46, "camera-photo", "camera.svg", -1},
    {47, "tools-check-spelling", nullptr, -1},
    {48, "accessories-calculator accessories-calculator-symbolic", nullptr, -1},
    {85, "go-top", nullptr, -1},
    {86, "go-bottom", nullptr, -1},
    {90, "media-playback-start", nullptr, QStyle::SP_MediaPlay},
    {91, "accessories-calculator accessories-calculator-symbolic", nullptr, -1},
    {92, "media-playback-start", nullptr, QStyle::SP_MediaPlay},
    {93, "media-seek-forward", nullptr, QStyle::SP_MediaSeekForward},
    {94, "media-playback-start", nullptr, QStyle::SP_MediaPlay},
    {95, "media-skip-forward", nullptr, QStyle::SP_MediaSkipForward},
    {97, "media-record", nullptr, -1},
    {98, "media-playback-stop", nullptr, QStyle::SP_MediaStop},
    {99, "media-playback-pause", nullptr, QStyle::SP_MediaPause},
    {100, "document-new", nullptr, QStyle::SP_FileIcon},
    {101, "edit-cut", nullptr, -1},
    {102, "edit-paste", nullptr, -1},
    {105, "format-indent-less", nullptr, -1},
    {106, "format-indent-more", nullptr, -1},
    {110, "insert-object insert-image", nullptr, -1},
    {112, "mail-message-new", nullptr, -1},
    {113, "document-page-setup document-properties", nullptr, -1},
    {120, "help-contents help-browser", nullptr, QStyle::SP_DialogHelpButton},
    {121, "edit-delete", nullptr, QStyle::SP_TrashIcon},
    {122, "appointment-new", nullptr, -1},
    {123, "mail-send", nullptr, -1},
    {125, "media-floppy", nullptr, QStyle::SP_DriveFDIcon},
    {126, "edit-find", "search.svg", -1},  // a magnifier
    {127, "go-previous", nullptr, QStyle::SP_ArrowLeft},
    {128, "go-next", nullptr, QStyle::SP_ArrowRight},
    {129, "go-first", nullptr, QStyle::SP_MediaSkipBackward},
    {130, "go-last", nullptr, QStyle::SP_MediaSkipForward},
    {131, "table x-office-spreadsheet", "table.svg", -1},  // the table view
    {132, "view-form", "form.svg", -1},              // the form view
};

// Shared by all lookups and guarded by index_mutex. The public functions take the lock; the
// helpers that read and scan do not, and must not, since the mutex is not recursive.
struct Index {
    std::map<std::string, std::string> files;  // "KIND NAME" -> path
    std::vector<QString> folders;
    QSet<QString> read;  // index files already read
};
Index& index() {
    static Index i;
    return i;
}
std::mutex& index_mutex() {
    static std::mutex m;
    return m;
}

std::string upper(std::string s) {
    // The cast to unsigned char is needed: toupper is undefined for negative values, which bytes
    // above 127 may be.
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Each line holds a kind, a name and a file beside the index: "bitmap 12 open.png" in :/resources
// becomes the key "BITMAP 12" with the path :/resources/open.png. Blank lines, lines that begin
// with ';' and lines with fewer than three fields are skipped; fields after the third are ignored,
// so a file name cannot contain blanks.
void read_index(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    const QString dir = QFileInfo(file).path();
    QTextStream in(&f);
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        if (parts.size() < 3) continue;
        std::string key = upper(parts[0].toStdString()) + ' ' + upper(parts[1].toStdString());
        // The first index that names a resource keeps it.
        index().files.emplace(std::move(key), (dir + QLatin1Char('/') + parts[2]).toStdString());
    }
}

void scan_folder(const QString& folder) {
    QDir d(folder);
    // Sorted by name, so which of two indexes in a folder keeps a resource does not depend on the
    // file system.
    for (const QString& name : d.entryList({QStringLiteral("*.idx")}, QDir::Files, QDir::Name)) {
        const QString file = d.filePath(name);
        if (index().read.contains(file)) continue;
        // Marked before reading: a file that cannot be opened is not tried again.
        index().read.insert(file);
        read_index(file);
    }
}

// Libraries register their resource files when they start, so an index not
// seen yet may have come since the last look.
void scan_all() {
    // The built-in folder is first, then the others in the order they were added, so within one
    // scan it takes precedence.
    scan_folder(QStringLiteral(":/resources"));
    for (const QString& f : index().folders) scan_folder(f);
}

// A resource number as the index writes it: a number without leading zeros.
std::string number_name(long n) { return std::to_string(n); }

} // namespace

const char* standard_button_name(int number) {
    if (number < 0 || number >= kStandardButtonCount) return "";
    return kButtonNames[static_cast<std::size_t>(number)];
}

int standard_button_number(const std::string& name) {
    // An empty name would otherwise match the blank entry at 12. The 0 for an unknown name is also
    // the number of IDT_SEPARATOR.
    if (name.empty()) return 0;
    for (int i = 0; i < kStandardButtonCount; ++i)
        if (name == kButtonNames[static_cast<std::size_t>(i)]) return i;
    return 0;
}

QIcon standard_button_picture(int number) {
    if (number <= 0 || number >= kStandardButtonCount || number == 12) return {};
    // For 3 the theme's document-close is tried, then close_file.svg; with style -1 there is no
    // third source, so the loop runs out and the neutral picture is returned.
    for (const ButtonPicture& b : kPictures) {
        if (b.number != number) continue;
        QIcon icon;
        if (b.theme) icon = theme_picture(b.theme);
        if (icon.isNull() && b.own) icon = own_picture(b.own);
        if (icon.isNull() && b.style >= 0) icon = style_icon(static_cast<QStyle::StandardPixmap>(b.style));
        if (!icon.isNull()) return icon;
    }
    return neutral_picture();
}

QIcon theme_picture(const char* names) {
    ensure_icon_theme();
    for (const QString& name : QString::fromLatin1(names).split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        QIcon icon = QIcon::fromTheme(name);
        if (!icon.isNull()) return icon;
    }
    return {};
}

QIcon program_picture(const char* file) { return own_picture(file); }

QIcon stand_in_picture() { return neutral_picture(); }

// Compares identity, not pixels: only copies of the one neutral icon match, and a null icon does
// not.
bool is_stand_in_picture(const QIcon& icon) { return icon.cacheKey() == neutral_picture().cacheKey(); }

void add_resource_folder(const std::string& folder) {
    std::lock_guard lock(index_mutex());
    const QString f = QString::fromStdString(folder);
    // Nothing is read here; the folder is scanned at the next lookup that misses. A resource
    // already indexed keeps its file.
    index().folders.push_back(f);
}

std::string resource_path(const std::string& kind, const std::string& name) {
    std::lock_guard lock(index_mutex());
    const std::string key = upper(kind) + ' ' + upper(name);
    auto it = index().files.find(key);
    // A hit touches no folder. Each miss lists the folders again but reads only index files not
    // seen before.
    if (it == index().files.end()) {
        scan_all();
        it = index().files.find(key);
    }
    return it == index().files.end() ? std::string() : it->second;
}

QIcon load_picture(const QString& path) {
    if (path.isEmpty()) return {};
    if (path.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) return svg_icon(path);
    QPixmap pm(path);
    return pm.isNull() ? QIcon() : QIcon(pm);
}

// ---- BITMAP

BITMAP::BITMAP(long resource_id) : id_(resource_id) {
    // Without a positive number or a readable file the pixmap stays null, and count gives 0.
    if (resource_id <= 0) return;
    const std::string path = resource_path("BITMAP", number_name(resource_id));
    if (!path.empty()) pixmap_.load(QString::fromStdString(path));
}

int BITMAP::count() const {
    // The pictures lie side by side as squares as high as the bitmap: 80 by 16 pixels hold 5, and
    // a rest narrower than a square is not counted. A null pixmap has height 0, which must not be
    // divided by.
    const int side = pixmap_.height();
    return side > 0 ? pixmap_.width() / side : 0;
}

QPixmap BITMAP::picture(int n) const {
    const int side = pixmap_.height();
    if (n < 1 || n > count()) return {};
    // Counted from 1: with 16 pixel squares picture 3 starts at x = 32.
    return pixmap_.copy((n - 1) * side, 0, side, side);
}

// ---- ACCELERATOR

namespace {
bool read_modifiers(const QString& text, Qt::KeyboardModifiers& mods) {
    // "Ctrl+Shift" gives both flags whatever the case, NONE adds none, and one unknown word fails
    // the whole text.
    mods = Qt::NoModifier;
    for (const QString& part : text.toUpper().split(QLatin1Char('+'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("CTRL")) mods |= Qt::ControlModifier;
        else if (part == QLatin1String("ALT")) mods |= Qt::AltModifier;
        else if (part == QLatin1String("SHIFT")) mods |= Qt::ShiftModifier;
        else if (part != QLatin1String("NONE")) return false;
    }
    return true;
}
} // namespace

// Reads rows of key, modifiers and id: "F5 CTRL+SHIFT 120" gives F5 with both flags and the id
// 120. A bad row makes the answer false, but the loop goes on, so rows then holds the good ones
// and the caller has to heed the answer.
bool ACCELERATOR::parse(const std::string& text, std::vector<Row>& rows) {
    bool ok = true;
    for (const QString& raw : QString::fromStdString(text).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) continue;
        const QStringList parts = line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        Qt::KeyboardModifiers mods;
        bool id_ok = false;
        const unsigned id = parts.size() == 3 ? parts[2].toUInt(&id_ok) : 0;
        const QKeySequence seq = parts.isEmpty() ? QKeySequence() : QKeySequence::fromString(parts[0]);
        if (parts.size() != 3 || !id_ok || seq.isEmpty() || !read_modifiers(parts[1], mods)) {
            ok = false;
            continue;
        }
        // Only the key is taken from the sequence; modifiers written with it, as in Ctrl+F5, are
        // dropped in favour of the second field.
        rows.push_back({seq[0].key(), mods, id});
    }
    return ok;
}

ACCELERATOR::ACCELERATOR(long resource_id) : id_(resource_id) {
    if (resource_id <= 0) return;
    const std::string path = resource_path("ACCELERATOR", number_name(resource_id));
    if (path.empty()) return;
    QFile f(QString::fromStdString(path));
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text)) return;
    // A table with a row it cannot read is refused as a whole, not half-used.
    std::vector<Row> rows;
    if (!parse(f.readAll().toStdString(), rows)) return;
    // Reached only when the whole table was read; after each earlier return rows_ is empty and
    // lookup answers 0.
    rows_ = std::move(rows);
    valid_ = true;
}

unsigned ACCELERATOR::lookup(int key, Qt::KeyboardModifiers mods) const {
    // Drops flags such as the keypad's, so that a key there matches too. Meta is kept:
    // read_modifiers never sets it, so a key pressed with Meta finds no row.
    mods &= (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    for (const Row& r : rows_)
        if (r.key == key && r.mods == mods) return r.id;
    return 0;
}

} // namespace kv
