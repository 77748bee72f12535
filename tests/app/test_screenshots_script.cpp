// The README's pictures: the scripted runs that make them still reach the
// entry form and the distribution map, and the committed pictures are the
// ones the runs make now (a stale picture fails until it is made again).
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QRect>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "support/tempdir.h"

namespace fs = std::filesystem;

namespace {

// A pixel counts as changed when a colour channel moves by more than this
// (smoothing of glyph edges stays below it); a picture is stale when more
// than kChangedPixels pixels changed outside the masked places. The map's
// find symbol alone covers several hundred pixels.
constexpr int kChannelStep = 48;
constexpr long kChangedPixels = 40;

// The changed pixels of fresh against committed, outside the masked rectangles.
long changed_pixels(const QImage& fresh, const QImage& committed, const std::vector<QRect>& masked) {
    const QImage a = fresh.convertToFormat(QImage::Format_RGB32);
    const QImage b = committed.convertToFormat(QImage::Format_RGB32);
    long changed = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (std::any_of(masked.begin(), masked.end(), [&](const QRect& r) { return r.contains(x, y); })) continue;
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (std::abs(qRed(p) - qRed(q)) > kChannelStep || std::abs(qGreen(p) - qGreen(q)) > kChannelStep ||
                std::abs(qBlue(p) - qBlue(q)) > kChannelStep)
                ++changed;
        }
    return changed;
}

TEST(Screenshots, ScriptedRunsMakeTheCommittedPictures) {
    const fs::path root = fs::path(KV_FIXTURES).parent_path().parent_path();
    kvtest::TempDir out;
    const kvtest::RunResult r = kvtest::run("KORVAN=" + kvtest::shell_quote(KV_KORVAN) + " KVTOOL=" +
                                            kvtest::shell_quote(KV_KVTOOL) + " bash " +
                                            kvtest::shell_quote(root / "scripts" / "screenshots.sh") + " " +
                                            kvtest::shell_quote(out.path()) + " 2>&1");
    ASSERT_EQ(r.exit_code, 0) << r.out;

    struct Picture {
        const char* name;
        // The places that differ from run to run, from the bottom right
        // corner: the status bar's memory figure and clock.
        int masked_width, masked_height;
    };
    for (const Picture& p : {Picture{"eingabemaske.png", 240, 26}, Picture{"verbreitungskarte.png", 0, 0}}) {
        SCOPED_TRACE(p.name);
        const QImage fresh(QString::fromStdString((out / p.name).string()));
        const QImage committed(QString::fromStdString((root / "docs" / "bilder" / p.name).string()));
        ASSERT_FALSE(fresh.isNull()) << r.out;
        ASSERT_FALSE(committed.isNull());
        EXPECT_GE(fresh.width(), 640);
        EXPECT_GE(fresh.height(), 400);
        ASSERT_EQ(fresh.size(), committed.size()) << "make the pictures again: bash scripts/screenshots.sh";
        const std::vector<QRect> masked = {QRect(fresh.width() - p.masked_width, fresh.height() - p.masked_height,
                                                 p.masked_width, p.masked_height)};
        EXPECT_LE(changed_pixels(fresh, committed, masked), kChangedPixels)
            << "make the pictures again: bash scripts/screenshots.sh";
    }
    // The map shows the toad's find as a red symbol.
    const QImage map(QString::fromStdString((out / "verbreitungskarte.png").string()));
    long red = 0;
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x) {
            const QColor c = map.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 80 && c.blue() < 80) ++red;
        }
    EXPECT_GT(red, 0);
}

// The comparison itself: the old small find symbol against the drawn one
// counts as stale; the clock and the memory figure alone do not.
TEST(Screenshots, ComparisonSeesTheSymbolButNotTheClock) {
    QImage base(400, 300, QImage::Format_RGB32);
    base.fill(Qt::white);
    auto dot = [](QImage img, int radius) {
        for (int y = -radius; y <= radius; ++y)
            for (int x = -radius; x <= radius; ++x)
                if (x * x + y * y <= radius * radius) img.setPixel(150 + x, 120 + y, qRgb(230, 0, 0));
        return img;
    };
    auto clock = [](QImage img, int shade) {
        for (int y = img.height() - 18; y < img.height() - 4; ++y)
            for (int x = img.width() - 100; x < img.width() - 10; x += 3) img.setPixel(x, y, qRgb(shade, shade, shade));
        return img;
    };
    const std::vector<QRect> masked = {QRect(400 - 240, 300 - 26, 240, 26)};
    EXPECT_GT(changed_pixels(dot(base, 10), dot(base, 3), masked), kChangedPixels);
    EXPECT_EQ(changed_pixels(clock(dot(base, 10), 0), dot(base, 10), masked), 0);
    EXPECT_EQ(changed_pixels(dot(base, 10), dot(base, 10), masked), 0);
}

} // namespace
