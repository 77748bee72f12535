// kvtool pictures make LIST.csv DATADIR
// Draws the map pictures of a map set as BMP files: for each sheet its grid
// squares (sheet outline, quadrant and quarter-quadrant lines of the tilted
// geographic sheet) with their labels; for the overview and the list maps the
// sheet grid with the sheet numbers. LIST.csv names each picture: DATEI,
// BREITE, HOEHE, RW_OBEN_LINKS, HW_OBEN_LINKS, METER_PRO_PIXEL, ART (sheet,
// overview, listmap), BLATT. Pixel (x, y), counted from (1, 1) at the top
// left, covers easting RW_OBEN_LINKS + (x-1) * METER_PRO_PIXEL and northing
// HW_OBEN_LINKS - (y-1) * METER_PRO_PIXEL (Gauss-Krueger, the strip of the
// picture's easting, also beyond the strip's usual edge).
#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <iostream>
#include <optional>

#include "csvfile.h"
#include "geo/funquadr.h"
#include "kvtool.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
    std::string file;
    int width = 0, height = 0;
    double east0 = 0, north0 = 0, mpp = 1;
    std::string kind, sheet;
};

// Geographic edges of a sheet in arc seconds, by the grid rules.
struct SheetEdges {
    double north, south, west, east;
};

std::optional<SheetEdges> edges_of(const std::string& sheet) {
    if (sheet.size() != 4 || !std::all_of(sheet.begin(), sheet.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const int r = std::stoi(sheet.substr(0, 2)), c = std::stoi(sheet.substr(2, 2));
    const double north = 198000.0 - (r - 10) * 360.0, west = (c - 1) * 600.0 + 21000.0;
    return SheetEdges{north, north - 360.0, west, west + 600.0};
}

// Latitude and longitude (arc seconds) to easting and northing in the strip
// of easting_hint. GEO_GK picks the nearest strip, while a map set keeps one
// strip throughout, so the inverse of GK_GEO is solved by Newton's method.
bool to_gk(double lat, double lon, double easting_hint, double& e, double& n) {
    const double strip = std::floor(easting_hint / 1e6);
    const double lat_rad = lat / 3600.0 * M_PI / 180.0;
    e = strip * 1e6 + 500000.0 + (lon / 3600.0 - strip * 3.0) * 111320.0 * std::cos(lat_rad);
    n = lat / 3600.0 * 110950.0;
    for (int it = 0; it < 20; ++it) {
        double p0, l0, pe, le, pn, ln;
        if (!kv::GK_GEO(e, n, p0, l0) || !kv::GK_GEO(e + 1, n, pe, le) || !kv::GK_GEO(e, n + 1, pn, ln)) return false;
        const double a = pe - p0, b = pn - p0, c = le - l0, d = ln - l0; // Jacobian per metre
        const double det = a * d - b * c;
        if (det == 0) return false;
        const double dp = lat - p0, dl = lon - l0;
        const double de = (d * dp - b * dl) / det, dn = (a * dl - c * dp) / det;
        e += de;
        n += dn;
        if (std::abs(de) < 1e-4 && std::abs(dn) < 1e-4) return true;
    }
    return true;
}

class Canvas {
public:
    explicit Canvas(const Picture& p) : pic_(p), image_(p.width, p.height, QImage::Format_RGB32) {}
    QImage& image() { return image_; }
    // Picture position of a latitude and longitude; pixel i has its centre at i + 0.5.
    QPointF at(double lat, double lon) const {
        double e = 0, n = 0;
        to_gk(lat, lon, pic_.east0, e, n);
        return {(e - pic_.east0) / pic_.mpp + 0.5, (pic_.north0 - n) / pic_.mpp + 0.5};
    }
    QPointF at_gk(double e, double n) const { return {(e - pic_.east0) / pic_.mpp + 0.5, (pic_.north0 - n) / pic_.mpp + 0.5}; }
    // A line of constant latitude or longitude, bent as the projection bends it.
    QPolygonF geo_line(double lat1, double lon1, double lat2, double lon2, int steps = 12) const {
        QPolygonF poly;
        for (int i = 0; i <= steps; ++i) {
            const double t = double(i) / steps;
            poly << at(lat1 + (lat2 - lat1) * t, lon1 + (lon2 - lon1) * t);
        }
        return poly;
    }
    QPolygonF outline(const SheetEdges& s) const {
        QPolygonF poly = geo_line(s.north, s.west, s.north, s.east);
        poly << geo_line(s.north, s.east, s.south, s.east) << geo_line(s.south, s.east, s.south, s.west)
             << geo_line(s.south, s.west, s.north, s.west);
        return poly;
    }
    // Sheet size in pixels (width of the northern edge).
    double sheet_pixels(const SheetEdges& s) const {
        const QPointF a = at(s.north, s.west), b = at(s.north, s.east);
        return std::hypot(a.x() - b.x(), a.y() - b.y());
    }

private:
    Picture pic_;
    QImage image_;
};

const QColor paper(250, 248, 240), outside(228, 228, 224), sheet_fill(236, 244, 228), frame(20, 20, 20),
    quadrant(30, 60, 160), quarter(120, 140, 190), label(60, 60, 60);

QFont font_px(int px, bool bold = false) {
    QFont f("DejaVu Sans");
    f.setPixelSize(std::max(px, 5));
    f.setBold(bold);
    return f;
}

// The quadrant (1/2) and quarter-quadrant (1/4, 3/4) lines inside one sheet.
void draw_grid_lines(QPainter& p, const Canvas& c, const SheetEdges& s, double quadrant_width, double quarter_width) {
    const double h = s.north - s.south, w = s.east - s.west;
    for (int k = 1; k <= 3; ++k) {
        const bool half = k == 2;
        if (!half && quarter_width <= 0) continue;
        p.setPen(QPen(half ? quadrant : quarter, half ? quadrant_width : quarter_width));
        const double lat = s.north - h * k / 4.0, lon = s.west + w * k / 4.0;
        p.drawPolyline(c.geo_line(lat, s.west, lat, s.east));
        p.drawPolyline(c.geo_line(s.north, lon, s.south, lon));
    }
}

void draw_sheet(QPainter& p, const Canvas& c, const Picture& pic) {
    const auto s = edges_of(pic.sheet);
    p.fillRect(QRectF(0, 0, pic.width, pic.height), outside);
    if (!s) return;
    p.setPen(Qt::NoPen);
    p.setBrush(sheet_fill);
    p.drawPolygon(c.outline(*s));
    p.setBrush(Qt::NoBrush);
    draw_grid_lines(p, c, *s, 2.0, 1.0);
    p.setPen(QPen(frame, 2.0));
    p.drawPolygon(c.outline(*s));

    // Each quarter-quadrant cell carries its two digits ("11" .. "44").
    p.setFont(font_px(12));
    p.setPen(label);
    const double h = s->north - s->south, w = s->east - s->west;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            const QString code = QString::number(1 + (j >= 2) + 2 * (i >= 2)) + QString::number(1 + (j % 2) + 2 * (i % 2));
            const QPointF centre = c.at(s->north - h * (i + 0.5) / 4.0, s->west + w * (j + 0.5) / 4.0);
            p.drawText(QRectF(centre.x() - 20, centre.y() - 10, 40, 20), Qt::AlignCenter, code);
        }
    // The sheet number above the sheet, in the margin.
    const QPointF top = c.at(s->north, (s->west + s->east) / 2.0);
    p.setFont(font_px(13, true));
    p.setPen(frame);
    p.drawText(QRectF(top.x() - 60, std::max(0.0, top.y() - 17), 120, 15), Qt::AlignCenter, QString::fromStdString(pic.sheet));
}

// Overview and list maps: the sheets of the set with their numbers.
void draw_overview(QPainter& p, const Canvas& c, const Picture& pic, const std::vector<std::string>& sheets) {
    p.fillRect(QRectF(0, 0, pic.width, pic.height), paper);
    std::optional<double> size;
    for (const auto& nr : sheets)
        if (auto s = edges_of(nr)) {
            if (!size) size = c.sheet_pixels(*s);
            p.setPen(Qt::NoPen);
            p.setBrush(sheet_fill);
            p.drawPolygon(c.outline(*s));
        }
    p.setBrush(Qt::NoBrush);
    const double px = size.value_or(0);
    for (const auto& nr : sheets)
        if (auto s = edges_of(nr)) {
            if (px >= 60) draw_grid_lines(p, c, *s, px >= 100 ? 2.0 : 1.0, px >= 100 ? 1.0 : 0.0);
            p.setPen(QPen(frame, px >= 100 ? 2.5 : px >= 60 ? 1.5 : 1.0));
            p.drawPolygon(c.outline(*s));
        }
    p.setFont(font_px(std::min(static_cast<int>(px / 3.2), 14), px >= 60));
    p.setPen(label);
    for (const auto& nr : sheets)
        if (auto s = edges_of(nr)) {
            // Beside the quadrant crossing when the lines are drawn, else in the middle.
            const QPointF m = px >= 60 ? c.at(s->north - 90.0, s->west + 150.0)
                                       : c.at((s->north + s->south) / 2.0, (s->west + s->east) / 2.0);
            const QString text = QString::fromStdString(nr);
            if (px >= 60) {
                // A small paper box keeps the number readable over the grid lines.
                const QRectF box = QFontMetricsF(p.font()).boundingRect(text).adjusted(-2, 0, 2, 0);
                p.fillRect(box.translated(m - box.center()), paper);
            }
            p.drawText(QRectF(m.x() - px / 2, m.y() - px / 4, px, px / 2), Qt::AlignCenter, text);
        }
    if (pic.kind == "overview") {
        // Helgoland lies at the picture's edge: the map dialogs pick it from this inset box.
        const QPointF a = c.at_gk(3448930, 6008430), b = c.at_gk(3452570, 6004060);
        p.setPen(QPen(frame, 1.0));
        p.setBrush(sheet_fill);
        p.drawRect(QRectF(a, b));
        p.setFont(font_px(9, true));
        p.setPen(frame);
        p.drawText(QPointF(b.x() + 2, b.y()), "1813");
    }
}

double number_of(const std::string& s, const std::string& where) {
    char* end = nullptr;
    const double v = std::strtod(s.c_str(), &end);
    if (s.empty() || !end || *end != '\0' || !std::isfinite(v)) kvtool::input_error(where + ": keine Zahl: \"" + s + "\"");
    return v;
}

std::vector<Picture> read_list(const fs::path& list) {
    auto rows = kvtool::read_csv(list);
    const std::vector<std::string> head = {"DATEI", "BREITE", "HOEHE", "RW_OBEN_LINKS", "HW_OBEN_LINKS", "METER_PRO_PIXEL", "ART", "BLATT"};
    if (rows.empty() || rows.front().second != head) kvtool::input_error(list.string() + ": die Kopfzeile muss DATEI,BREITE,HOEHE,RW_OBEN_LINKS,HW_OBEN_LINKS,METER_PRO_PIXEL,ART,BLATT lauten");
    std::vector<Picture> out;
    for (std::size_t r = 1; r < rows.size(); ++r) {
        const auto& [line, row] = rows[r];
        if (row.size() == 1 && row[0].empty()) continue;
        const std::string where = list.string() + ", Zeile " + std::to_string(line);
        if (row.size() != head.size()) kvtool::input_error(where + ": " + std::to_string(row.size()) + " statt 8 Werte");
        Picture p;
        p.file = row[0];
        p.width = static_cast<int>(number_of(row[1], where));
        p.height = static_cast<int>(number_of(row[2], where));
        p.east0 = number_of(row[3], where);
        p.north0 = number_of(row[4], where);
        p.mpp = number_of(row[5], where);
        p.kind = row[6];
        p.sheet = row[7];
        if (p.file.empty() || p.file.find("..") != std::string::npos || p.file.front() == '/' || p.file.front() == '\\' || p.file.find(':') != std::string::npos)
            kvtool::input_error(where + ": der Dateiname muss im Datenverzeichnis bleiben");
        if (p.width < 1 || p.height < 1 || p.width > 10000 || p.height > 10000 || p.mpp <= 0)
            kvtool::input_error(where + ": ungültige Bildgröße oder ungültiger Maßstab");
        if (p.kind != "sheet" && p.kind != "overview" && p.kind != "listmap") kvtool::input_error(where + ": unbekannte Bildart \"" + p.kind + "\"");
        if (p.kind == "sheet" && !edges_of(p.sheet)) kvtool::input_error(where + ": ungültige Blattnummer \"" + p.sheet + "\"");
        if (p.east0 < 1e6 || p.east0 >= 7e6) kvtool::input_error(where + ": Rechtswert ohne Meridianstreifen 1 bis 6");
        out.push_back(p);
    }
    return out;
}

int pictures_make(const kvtool::Args& a) {
    if (a.size() != 2) return kvtool::usage_error("pictures make LIST.csv DATADIR");
    std::vector<Picture> pictures;
    try {
        pictures = read_list(a[0]);
    } catch (const kvtool::InputError& e) {
        std::cerr << "kvtool: " << e.message << "\n";
        return 1;
    }
    // Text needs a GUI application; the pictures never need a screen.
    std::unique_ptr<QGuiApplication> app = kvtool::offscreen_app();
    std::vector<std::string> sheets;
    for (const auto& p : pictures)
        if (p.kind == "sheet") sheets.push_back(p.sheet);

    const fs::path dir = a[1];
    for (const auto& pic : pictures) {
        Canvas canvas(pic);
        {
            QPainter p(&canvas.image());
            p.setRenderHint(QPainter::Antialiasing, false); // crisp one-colour lines on the map
            p.setRenderHint(QPainter::TextAntialiasing, true);
            if (pic.kind == "sheet") draw_sheet(p, canvas, pic);
            else draw_overview(p, canvas, pic, sheets);
        }
        std::string rel = pic.file;
        std::replace(rel.begin(), rel.end(), '\\', '/');
        const fs::path target = dir / fs::path(rel).make_preferred();
        std::error_code ec;
        fs::create_directories(target.parent_path(), ec);
        if (!canvas.image().convertToFormat(QImage::Format_RGB888).save(QString::fromStdString(target.string()), "BMP")) {
            std::cerr << "kvtool: Bild nicht schreibbar: " << target.string() << "\n";
            return 1;
        }
    }
    std::cout << pictures.size() << " Bilder in " << dir.string() << "\n";
    return 0;
}

KVTOOL_COMMAND("pictures make", "LIST.csv DATADIR", pictures_make);

} // namespace
