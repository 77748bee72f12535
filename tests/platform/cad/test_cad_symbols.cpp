// Sizes of the map symbols: a count-class symbol (a character in a block)
// inserted at the scale of the symbol size 1.0 is readable on screen on every
// map and zoom, has a fixed size on paper at every print scale, and a text
// printed at the type size the control names for it is as large as it.
#include <QImage>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "platform/cad/dbcad.h"
#include "platform/gui/shellwindow.h"
#include "support/inkbox.h"
#include "support/tempdir.h"

using namespace kv;

namespace {

// The demo legend's symbol, a bullet (cp1252), of height 8 at scale 1.5.
const char* const kBullet = "\x95";
constexpr double kHeight = 8, kScale = 1.5;
constexpr int kDpi = 254;  // ten dots a millimetre

// A control of about the evaluation window's size showing a blank map of the
// given metres a pixel, the symbol inserted in red at the picture's middle.
struct SymbolMap {
    std::shared_ptr<SHELLWINDOW> shell = std::make_shared<SHELLWINDOW>();
    std::shared_ptr<DBCAD> cad;
    double x = 0, y = 0;

    SymbolMap(double metres, QSize picture) {
        cad = std::make_shared<DBCAD>(shell.get(), 300, POINT{0, 0}, DIMENSION{670, 500});
        shell->SHOW();
        cad->canvas()->resize(670, 500);
        cad->devdisplayxy(picture.width(), picture.height());
        const double east = 3500000, north = 6100000;
        cad->devcalibrate(1, 1, east, north, picture.width(), picture.height(), east + (picture.width() - 1) * metres,
                          north - (picture.height() - 1) * metres);
        x = east + picture.width() / 2 * metres;
        y = north - picture.height() / 2 * metres;
        cad->devgrcreate("symbole", 30);
        cad->devgrcmdstyledef("font1", "Arial", 0, 0, 1);
        cad->devgrcmdstyleset("font1");
        cad->devgrcmdblock("b1");
        cad->devgrcmdecolorset(1);
        cad->devgrcmdtext("", 0, 0, "cm", kHeight, 1, 0, kBullet);
        cad->devgrcmdendblock();
        cad->devgrcmdinsert("", "b1", x, y, kScale, kScale, 0, "");
        cad->devgrdisplay();
    }
    ~SymbolMap() { cad->DESTROY(); }
    QRect on_screen() const {
        const QImage img = cad->canvas()->grab().toImage();
        return kvtest::ink_box(img, img.rect(), kvtest::ink_red);
    }
};

} // namespace

TEST(CadSymbols, SameReadableSizeOnScreenOnEveryMapAndZoom) {
    struct Case {
        const char* name;
        double metres;
        QSize picture;
        double zoom;  // 1: the whole picture (the default view)
    } cases[] = {
        {"overview map", 550, {440, 380}, 1},
        {"map sheet", 32, {400, 380}, 1},
        {"list map", 100, {600, 500}, 1},
        {"map sheet zoomed in", 32, {400, 380}, 4},
    };
    QRect first;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SymbolMap m(c.metres, c.picture);
        if (c.zoom != 1) {
            const double half = c.picture.width() * c.metres / c.zoom / 2;
            m.cad->devzoomw(m.x - half, m.y + half, m.x + half, m.y - half);
        }
        const QRect box = m.on_screen();
        EXPECT_GE(box.width(), 8);
        EXPECT_GE(box.height(), 8);
        EXPECT_LE(box.height(), 16);
        if (first.isEmpty()) first = box;
        EXPECT_NEAR(box.height(), first.height(), 1);
        EXPECT_NEAR(box.width(), first.width(), 1);
    }
}

// The whole map and a section at 1:25000 print the symbol at one size, and
// the text said at print_type_points (as the legend prints it) matches it.
TEST(CadSymbols, FixedSizeOnPaperAndTheSaidSymbolMatches) {
    struct Case {
        const char* name;
        bool scaled;
    } cases[] = {{"whole map", false}, {"section at 1:25000", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kvtest::TempDir tmp;
        const auto pdf = tmp / "karte.pdf";
        setenv("KORVAN_PRINTPDF", pdf.c_str(), 1);
        {
            SymbolMap m(32, {400, 380});
            m.cad->devsetdeviceext(1, 1);
            m.cad->devsetcoord(0);
            if (c.scaled) m.cad->devtoprintscaled(40, 40, m.x - 2000, m.y + 2000, m.x + 2000, m.y - 2000, 600, 25000);
            else m.cad->devtoprint(30, 40, 420, 500, 0, 0, 0, 0, 1);
            m.cad->devsetfont("Arial", DBCAD::print_type_points("Arial", kBullet, kHeight * kScale), 0);
            m.cad->devsay(600, 100, Usual(std::string(kBullet)));
            m.cad->devsetdevice(0);
        }
        unsetenv("KORVAN_PRINTPDF");
        const QImage page = kvtest::pdf_page(pdf, kDpi);
        ASSERT_FALSE(page.isNull());
        const double dots = kDpi / 72.0;
        const QRect map = kvtest::ink_box(page, QRect(0, 0, page.width(), int(560 * dots)), kvtest::ink_red);
        const QRect said = kvtest::ink_box(page, QRect(0, int(580 * dots), page.width(), int(80 * dots)),
                                           kvtest::ink_black);
        EXPECT_GE(kvtest::mm_of(map.height(), kDpi), 2.0) << map.height();
        EXPECT_LE(kvtest::mm_of(map.height(), kDpi), 3.0) << map.height();
        EXPECT_NEAR(map.width(), map.height(), 2);
        EXPECT_NEAR(said.height(), map.height(), 2);
        EXPECT_NEAR(said.width(), map.width(), 2);
    }
}
