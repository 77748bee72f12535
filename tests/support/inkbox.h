#pragma once
// Measuring what was drawn: the box of the pixels of one colour in a
// picture, and a printed PDF page as a picture of known resolution.
// Header only.
#include <QColor>
#include <QImage>
#include <QRect>
#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace kvtest {

inline bool ink_red(QColor c) { return c.red() > 160 && c.green() < 110 && c.blue() < 110; }
inline bool ink_black(QColor c) { return c.red() < 110 && c.green() < 110 && c.blue() < 110; }

// The bounding box of the pixels within area that pass the test (empty when none).
inline QRect ink_box(const QImage& img, const QRect& area, const std::function<bool(QColor)>& ink) {
    QRect box;
    const QRect a = area.intersected(img.rect());
    for (int y = a.top(); y <= a.bottom(); ++y)
        for (int x = a.left(); x <= a.right(); ++x)
            if (ink(img.pixelColor(x, y))) box |= QRect(x, y, 1, 1);
    return box;
}

// The boxes of the connected patches (8-neighbourhood) of pixels that pass the test.
inline std::vector<QRect> ink_blobs(const QImage& img, const std::function<bool(QColor)>& ink) {
    std::vector<QRect> out;
    std::vector<char> seen(static_cast<std::size_t>(img.width()) * img.height(), 0);
    auto at = [&](int x, int y) -> char& { return seen[static_cast<std::size_t>(y) * img.width() + x]; };
    for (int y0 = 0; y0 < img.height(); ++y0)
        for (int x0 = 0; x0 < img.width(); ++x0) {
            if (at(x0, y0) || !ink(img.pixelColor(x0, y0))) continue;
            QRect box;
            std::vector<QPoint> todo{{x0, y0}};
            at(x0, y0) = 1;
            while (!todo.empty()) {
                const QPoint p = todo.back();
                todo.pop_back();
                box |= QRect(p, QSize(1, 1));
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int x = p.x() + dx, y = p.y() + dy;
                        if (!img.valid(x, y) || at(x, y) || !ink(img.pixelColor(x, y))) continue;
                        at(x, y) = 1;
                        todo.emplace_back(x, y);
                    }
            }
            out.push_back(box);
        }
    return out;
}

// Page `page` of a PDF rendered at dpi dots per inch (a null picture when it cannot be).
inline QImage pdf_page(const std::filesystem::path& pdf, int dpi, int page = 1) {
    const std::filesystem::path out = pdf.parent_path() / ("seite-" + std::to_string(page));
    const std::string n = std::to_string(page);
    run("pdftoppm -png -singlefile -r " + std::to_string(dpi) + " -f " + n + " -l " + n + " " + shell_quote(pdf) +
        " " + shell_quote(out) + " 2>&1");
    return QImage(QString::fromStdString(out.string() + ".png"));
}

// Millimetres of a length of pixels at dpi.
inline double mm_of(int pixels, int dpi) { return pixels * 25.4 / dpi; }

} // namespace kvtest
