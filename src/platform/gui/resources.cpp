#include "platform/gui/resources.h"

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
    static std::once_flag once;
    std::call_once(once, [] { init_picture_resources(); });
}

// Rendered at each size a toolbar asks for, so that it stays crisp.
QIcon svg_icon(const QString& path) {
    QSvgRenderer svg(path);
    if (!svg.isValid()) return {};
    QIcon icon;
    for (int size : {16, 24, 32, 48}) {
        QPixmap pm(size, size);
        pm.fill(Qt::transparent);
        QPainter p(&pm);
        svg.render(&p);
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

// A letter picture: the text formats show their letter styled, other buttons
// without a picture of their own the first letters of their name.
QIcon generic_picture(int number) {
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::darkGray, 1));
    p.setBrush(QColor(230, 236, 244));
    p.drawRoundedRect(QRectF(0.5, 0.5, 15, 15), 2, 2);
    QFont f;
    f.setPixelSize(8);
    QString label = QString::fromLatin1(kButtonNames[static_cast<std::size_t>(number)] + 4).left(2);
    if (number >= 8 && number <= 11) {
        label = QString(QChar("BIUS"[number - 8]));
        f.setPixelSize(12);
        f.setBold(number == 8);
        f.setItalic(number == 9);
        f.setUnderline(number == 10);
        f.setStrikeOut(number == 11);
    } else {
        f.setBold(true);
    }
    p.setFont(f);
    p.setPen(Qt::black);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, label);
    return QIcon(pm);
}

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
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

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
    for (const QString& name : d.entryList({QStringLiteral("*.idx")}, QDir::Files, QDir::Name)) {
        const QString file = d.filePath(name);
        if (index().read.contains(file)) continue;
        index().read.insert(file);
        read_index(file);
    }
}

// Libraries register their resource files when they start, so an index not
// seen yet may have come since the last look.
void scan_all() {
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
    if (name.empty()) return 0;
    for (int i = 0; i < kStandardButtonCount; ++i)
        if (name == kButtonNames[static_cast<std::size_t>(i)]) return i;
    return 0;
}

QIcon standard_button_picture(int number) {
    if (number <= 0 || number >= kStandardButtonCount || number == 12) return {};
    QIcon icon;
    switch (number) {
    case 1: case 100: icon = style_icon(QStyle::SP_FileIcon); break;            // new sheet, new
    case 2: icon = style_icon(QStyle::SP_DialogOpenButton); break;
    case 3: icon = own_picture("close_file.svg"); break;                        // folder with an arrow
    case 4: icon = style_icon(QStyle::SP_DialogSaveButton); break;
    case 5: icon = own_picture("printer.svg"); break;
    case 6: icon = style_icon(QStyle::SP_FileDialogContentsView); break;       // preview
    case 27: case 131: icon = own_picture("table.svg"); break;                 // table, table view
    case 35: icon = style_icon(QStyle::SP_BrowserReload); break;                // repeat
    case 36: icon = own_picture("search_plus.svg"); break;                      // magnifier with a plus
    case 46: icon = own_picture("camera.svg"); break;                           // picture
    case 90: case 94: icon = style_icon(QStyle::SP_MediaPlay); break;          // run a macro
    case 98: icon = style_icon(QStyle::SP_MediaStop); break;
    case 99: icon = style_icon(QStyle::SP_MediaPause); break;
    case 120: icon = style_icon(QStyle::SP_DialogHelpButton); break;
    case 121: icon = style_icon(QStyle::SP_TrashIcon); break;                   // delete
    case 125: icon = style_icon(QStyle::SP_DriveFDIcon); break;                 // diskette
    case 126: icon = own_picture("search.svg"); break;                          // magnifier
    case 127: icon = style_icon(QStyle::SP_ArrowLeft); break;                   // previous record
    case 128: icon = style_icon(QStyle::SP_ArrowRight); break;                  // next record
    case 129: icon = style_icon(QStyle::SP_MediaSkipBackward); break;           // first record
    case 130: icon = style_icon(QStyle::SP_MediaSkipForward); break;            // last record
    case 132: icon = own_picture("form.svg"); break;                            // form view
    default: break;
    }
    return icon.isNull() ? generic_picture(number) : icon;
}

void add_resource_folder(const std::string& folder) {
    std::lock_guard lock(index_mutex());
    const QString f = QString::fromStdString(folder);
    index().folders.push_back(f);
}

std::string resource_path(const std::string& kind, const std::string& name) {
    std::lock_guard lock(index_mutex());
    const std::string key = upper(kind) + ' ' + upper(name);
    auto it = index().files.find(key);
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
    if (resource_id <= 0) return;
    const std::string path = resource_path("BITMAP", number_name(resource_id));
    if (!path.empty()) pixmap_.load(QString::fromStdString(path));
}

int BITMAP::count() const {
    const int side = pixmap_.height();
    return side > 0 ? pixmap_.width() / side : 0;
}

QPixmap BITMAP::picture(int n) const {
    const int side = pixmap_.height();
    if (n < 1 || n > count()) return {};
    return pixmap_.copy((n - 1) * side, 0, side, side);
}

// ---- ACCELERATOR

namespace {
bool read_modifiers(const QString& text, Qt::KeyboardModifiers& mods) {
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
    rows_ = std::move(rows);
    valid_ = true;
}

unsigned ACCELERATOR::lookup(int key, Qt::KeyboardModifiers mods) const {
    mods &= (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    for (const Row& r : rows_)
        if (r.key == key && r.mods == mods) return r.id;
    return 0;
}

} // namespace kv
