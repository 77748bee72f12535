// The metafile reader of the list maps: metafiles written here by a small
// writer of their own, drawn over a picture directly and through devdraw.
#include <QImage>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/cad/dbcad.h"
#include "platform/cad/wmf.h"
#include "platform/gui/dialogwindow.h"
#include "platform/runtime/error.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// A metafile in the making: records of 16-bit words, then the headers in front.
class WmfWriter {
public:
    WmfWriter& record(uint16_t fn, const std::vector<int>& words) {
        const uint32_t size = 3 + static_cast<uint32_t>(words.size());
        put32(body_, size);
        put16(body_, fn);
        for (int w : words) put16(body_, static_cast<uint16_t>(w));
        max_ = std::max(max_, size);
        return *this;
    }
    WmfWriter& window(int x, int y, int w, int h) { return record(0x020B, {y, x}).record(0x020C, {h, w}); }
    WmfWriter& pen(int style, int width, uint32_t rgb) {
        return record(0x02FA, {style, width, 0, static_cast<int>(rgb & 0xFFFF), static_cast<int>(rgb >> 16)});
    }
    WmfWriter& brush(int style, uint32_t rgb) {
        return record(0x02FC, {style, static_cast<int>(rgb & 0xFFFF), static_cast<int>(rgb >> 16), 0});
    }
    WmfWriter& select(int slot) { return record(0x012D, {slot}); }
    WmfWriter& rectangle(int l, int t, int r, int b) { return record(0x041B, {b, r, t, l}); }
    WmfWriter& polygon(const std::vector<std::pair<int, int>>& pts) {
        std::vector<int> w{static_cast<int>(pts.size())};
        for (auto [x, y] : pts) {
            w.push_back(x);
            w.push_back(y);
        }
        return record(0x0324, w);
    }
    // The whole file: placeable header (bounds), metafile header, records, end record.
    std::string bytes(int objects, bool placeable = true) const {
        std::string records = body_;
        put32(records, 3);
        put16(records, 0);
        std::string out;
        if (placeable) {
            put32(out, 0x9AC6CDD7);
            for (int v : {0, 0, 0, 4000, 3000, 1440}) put16(out, static_cast<uint16_t>(v));
            put32(out, 0);
            put16(out, 0);
        }
        put16(out, 1);
        put16(out, 9);
        put16(out, 0x0300);
        put32(out, static_cast<uint32_t>(9 + records.size() / 2));
        put16(out, static_cast<uint16_t>(objects));
        put32(out, max_);
        put16(out, 0);
        return out + records;
    }

private:
    static void put16(std::string& s, uint16_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    }
    static void put32(std::string& s, uint32_t v) {
        put16(s, static_cast<uint16_t>(v & 0xFFFF));
        put16(s, static_cast<uint16_t>(v >> 16));
    }
    std::string body_;
    uint32_t max_ = 3;
};

// Colours as the files store them: red, green, blue from the low byte up.
constexpr uint32_t kRed = 0x0000FF, kBlue = 0xFF0000;

// A rectangle outline in red and a blue square filled without outline, on a
// 4000 x 3000 window that fills a 400 x 300 picture.
std::string sample(bool placeable = true) {
    WmfWriter w;
    w.window(0, 0, 4000, 3000)
        .pen(0, 0, kRed)
        .brush(1, 0)
        .select(0)
        .select(1)
        .rectangle(500, 500, 1500, 1500)
        .pen(5, 0, 0)
        .brush(0, kBlue)
        .select(2)
        .select(3)
        .record(0x0999, {1, 2, 3})  // unknown: skipped
        .polygon({{2000, 500}, {3500, 500}, {3500, 2500}, {2000, 2500}});
    return w.bytes(4, placeable);
}

QImage blank() {
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

} // namespace

TEST(Wmf, DrawsOutlinesAndFilledShapesScaledToThePicture) {
    for (bool placeable : {true, false}) {
        QImage img = blank();
        std::string error;
        ASSERT_TRUE(draw_wmf_bytes(sample(placeable), img, error)) << error;
        EXPECT_EQ(img.pixelColor(275, 150), QColor(Qt::blue));
        EXPECT_EQ(img.pixelColor(210, 60), QColor(Qt::blue));
        EXPECT_EQ(img.pixelColor(50, 100), QColor(Qt::red));    // left edge of the rectangle
        EXPECT_EQ(img.pixelColor(100, 150), QColor(Qt::red));   // bottom edge
        EXPECT_EQ(img.pixelColor(100, 100), QColor(Qt::white)); // its hollow inside
        EXPECT_EQ(img.pixelColor(380, 280), QColor(Qt::white));
    }
}

TEST(Wmf, DamagedFilesAreRefusedAndLeaveThePicture) {
    const std::string good = sample();
    std::vector<std::pair<std::string, std::string>> cases{
        {"empty", ""},
        {"header only", good.substr(0, 30)},
        {"cut in a record", good.substr(0, good.size() - 9)},
        {"cut before the end record", good.substr(0, good.size() - 6)},
        {"no metafile", std::string(200, 'x')},
    };
    // A polygon claiming more points than its record holds.
    WmfWriter big;
    big.window(0, 0, 100, 100).record(0x0324, {500, 1, 2, 3, 4});
    cases.emplace_back("point count", big.bytes(0));
    // A record longer than the file.
    std::string longer = good;
    longer[22 + 18 + 1] = static_cast<char>(0x7F);
    cases.emplace_back("record size", longer);
    // More objects than the header's table.
    WmfWriter many;
    many.pen(0, 0, kRed).pen(0, 0, kRed);
    cases.emplace_back("object table", many.bytes(1));
    for (const auto& [name, bytes] : cases) {
        QImage img = blank();
        img.setPixelColor(5, 5, Qt::green);
        std::string error;
        EXPECT_FALSE(draw_wmf_bytes(bytes, img, error)) << name;
        EXPECT_FALSE(error.empty()) << name;
        EXPECT_EQ(img.pixelColor(5, 5), QColor(Qt::green)) << name;
        EXPECT_EQ(img.pixelColor(275, 150), QColor(Qt::white)) << name;
    }
}

TEST(Wmf, DevdrawShowsTheDrawingAndATruncatedFileKeepsThePreviousMap) {
    register_cad_classes();
    kvtest::TempDir dir;
    kvtest::write_file(dir / "karte.wmf", sample());
    const std::string good = sample();
    kvtest::write_file(dir / "kaputt.wmf", good.substr(0, good.size() / 2));
    std::vector<std::string> errors;
    set_error_handler([&](const ErrorPtr& e) {
        errors.push_back(e->DESCRIPTION);
        return Usual(false);
    });
    auto dlg = std::make_shared<DIALOGWINDOW>();
    auto cad = std::make_shared<DBCAD>(dlg.get(), 200, POINT{10, 10}, DIMENSION{400, 300});
    cad->devdisplayxy(400, 300);
    ASSERT_TRUE(cad->devdraw((dir / "karte.wmf").string(), 0, 0, 0, 0));
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(cad->devdraw((dir / "kaputt.wmf").string(), 0, 0, 0, 0));
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Die Zeichnung ist besch\xE4" "digt oder keine Windows-Metadatei.");
    // The drawing before stays shown.
    EXPECT_EQ(cad->picture_file(), (dir / "karte.wmf").string());
    set_error_handler({});
    dlg->DESTROY();
}
