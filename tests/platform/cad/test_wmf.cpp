// The metafile reader of the list maps: metafiles from the tests' own small
// writer, drawn over a picture directly and through devdraw.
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
#include "support/wmfwriter.h"

using namespace kv;
using kvtest::WmfWriter;
using kvtest::wmf_sample;
using kvtest::kWmfRed;

namespace {

// Draws small metafiles over a white picture and checks single pixels, first through
// draw_wmf_bytes and then through the control's devdraw. The rule under test is all or nothing: a
// sound file is scaled to the picture, while a damaged one yields an error and changes no checked
// pixel. The last test carries this over to the control, where a refused file must leave the
// earlier drawing in place.
QImage blank() {
    QImage img(400, 300, QImage::Format_RGB32);
    img.fill(Qt::white);
    return img;
}

} // namespace

TEST(Wmf, DrawsOutlinesAndFilledShapesScaledToThePicture) {
    // The sample must look the same with and without the placeable header.
    for (bool placeable : {true, false}) {
        QImage img = blank();
        std::string error;
        ASSERT_TRUE(draw_wmf_bytes(wmf_sample(placeable), img, error)) << error;
        EXPECT_EQ(img.pixelColor(275, 150), QColor(Qt::blue));
        EXPECT_EQ(img.pixelColor(210, 60), QColor(Qt::blue));
        EXPECT_EQ(img.pixelColor(50, 100), QColor(Qt::red));    // left edge of the rectangle
        EXPECT_EQ(img.pixelColor(100, 150), QColor(Qt::red));   // bottom edge
        EXPECT_EQ(img.pixelColor(100, 100), QColor(Qt::white)); // its hollow inside
        EXPECT_EQ(img.pixelColor(380, 280), QColor(Qt::white));
    }
}

TEST(Wmf, DamagedFilesAreRefusedAndLeaveThePicture) {
    const std::string good = wmf_sample();
    std::vector<std::pair<std::string, std::string>> cases{
        {"empty", ""},
        {"header only", good.substr(0, 30)},
        {"cut in a record", good.substr(0, good.size() - 9)},
        {"cut before the end record", good.substr(0, good.size() - 6)},
        {"no metafile", std::string(200, 'x')},
    };
    // A polygon claiming more points than its record holds.
    WmfWriter big;
    // 500 points would need 1000 coordinate words, but only four follow the count.
    big.window(0, 0, 100, 100).record(0x0324, {500, 1, 2, 3, 4});
    cases.emplace_back("point count", big.bytes(0));
    // A record longer than the file.
    std::string longer = good;
    // The offset skips the 22-byte placeable header and the 18-byte metafile header, then one byte
    // of the first record's size. Sizes are little-endian and count words, so 0x7F there claims at
    // least 32512 words.
    longer[22 + 18 + 1] = static_cast<char>(0x7F);
    cases.emplace_back("record size", longer);
    // More objects than the header's table.
    WmfWriter many;
    many.pen(0, 0, kWmfRed).pen(0, 0, kWmfRed);
    cases.emplace_back("object table", many.bytes(1));
    for (const auto& [name, bytes] : cases) {
        QImage img = blank();
        // The green dot shows that the picture was not wiped. The point checked after it is blue
        // in the intact sample, so white there means that no part of a cut file was drawn.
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
    kvtest::write_file(dir / "karte.wmf", wmf_sample());
    const std::string good = wmf_sample();
    kvtest::write_file(dir / "kaputt.wmf", good.substr(0, good.size() / 2));
    std::vector<std::string> errors;
    // The handler collects the error texts so the test can compare them. It refers to a local list
    // and is therefore taken out again at the end.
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
    // The literal is split because the d after \xE4 would otherwise be read as another hex digit.
    EXPECT_EQ(errors[0], "Die Zeichnung ist besch\xE4" "digt oder keine Windows-Metadatei.");
    // The drawing before stays shown.
    EXPECT_EQ(cad->picture_file(), (dir / "karte.wmf").string());
    set_error_handler({});
    dlg->DESTROY();
}
