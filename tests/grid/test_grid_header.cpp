// The header buttons, their drawing and focus look, the header methods,
// the heading colours of sort orders, and the footer.
#include <QImage>
#include <QPainter>

#include "grid/headbutton.h"
#include "grid_fixture.h"
#include "seven_wide.h"
#include "platform/xbase/orderinfo.h"

using namespace kv;
using kvtest::GridTest;
using kvtest::SevenWide;

namespace {

// Builds small grids on a fixture window and checks their header and footer twice: in the state of
// columns and buttons, and in pixels painted into an image. Fixed metrics of seven units a letter
// make text widths predictable. A grid gets its metrics, server and columns first, then has
// LFIRSTEXPOSE cleared, is laid out by CALCBROWSE and gets its buttons from WRITEHEADER; the tests
// look buttons up only after that. Colour checks search a rectangle of the painted image, so they
// depend on the geometry the buttons report.
Usual cell_text(const char* text) {
    return Usual(CodeBlock([text](const Array&) { return Usual(text); }));
}

Usual sym(const char* name) { return Usual(Symbol(name)); }

// Grid coordinates are long while QImage takes int, hence the narrowing.
QColor pixel(const QImage& img, long x, long y) { return img.pixelColor(static_cast<int>(x), static_cast<int>(y)); }

// Whether a colour occurs inside a device rectangle of the image.
bool has_color(const QImage& img, QRect r, const QColor& c) {
    // QRect's bottom and right are the last pixels inside, so both loops include them; an empty
    // rectangle runs no pass and gives false. The match is exact, so a pixel blended at a letter's
    // edge does not count.
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixelColor(x, y).rgb() == c.rgb()) return true;
    return false;
}

// Tests that need a setting in place before the columns are added, or another kind of server,
// repeat the steps of grid() themselves in the same order.
class GridHeaderTest : public GridTest {
protected:
    // An array grid with a column per heading, laid out and its header built.
    std::shared_ptr<TBROWSECONTROL> grid(const std::vector<Usual>& headings, long freeze = 0, DIMENSION size = {300, 200}) {
        auto g = make_grid<TBROWSECONTROL>(form.get(), 100, POINT{0, 0}, size);
        g->set_metrics(std::make_shared<SevenWide>());
        // An empty array is enough as a server, since the header needs no rows.
        g->USE(Usual(Array{}));
        for (const Usual& h : headings) g->ADDCOLUMN(std::make_shared<TBCOLUMN>(h, cell_text("x")));
        // Freezing comes after the columns are added, so the count refers to columns that exist.
        g->FREEZE_(Usual(freeze));
        g->LFIRSTEXPOSE = false;
        g->CALCBROWSE();
        g->WRITEHEADER();
        return g;
    }
    // Buttons count from 1 here, whereas AHEADBUTTONS is indexed from 0. The number after the last
    // column's gives the filler.
    static HeadButtonPtr button(const BASETBROWSE& g, long n) { return head_button(g, n); }
    static QImage header_image(BASETBROWSE& g) {
        const BOUNDINGBOX area = g.CANVASAREA();
        QImage img(static_cast<int>(area.width()), static_cast<int>(area.height()), QImage::Format_RGB32);
        // A new QImage holds undefined pixels; without the fill a colour search could hit
        // leftovers.
        img.fill(Qt::white);
        QPainter p(&img);
        g.DRAWHEADER(&p, true, false);
        return img;
    }
    // The inside of a button, clear of its frame.
    static QRect inside(const HEADBUTTON& b) {
        // ORIGIN.y is the lower edge, so the top is found by subtracting the height. A button of
        // 60 by 20 with its origin at 0, 20 gives x from 2 to 56 and y from 2 to 17.
        return QRect(static_cast<int>(b.ORIGIN.x + 2), static_cast<int>(b.ORIGIN.y - b.SIZE.height + 2),
                     static_cast<int>(b.SIZE.width - 5), static_cast<int>(b.SIZE.height - 4));
    }
};

} // namespace

TEST_F(GridHeaderTest, ButtonsSplitTheirCaptionsIntoCentredLinesAndAFillerEndsTheStrip) {
    auto g = grid({Usual("Art;Code"), Usual("Datum")});
    // The heading with the most lines sets the count for the whole strip, which is why Datum gets
    // an empty second line further down.
    EXPECT_EQ(g->NHEADLINES, 2);
    ASSERT_EQ(g->AHEADBUTTONS.size(), 3u);
    auto one = button(*g, 1), two = button(*g, 2), filler = button(*g, 3);
    EXPECT_EQ(one->CAPTION(), "Art;Code");
    auto lines = one->caption_lines(one->ORIGIN.x, one->ORIGIN.y);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Art");
    EXPECT_EQ(lines[1].text, "Code");
    // Art is 3 letters of 7, so 21 wide. In a button 81 wide the space left is 60, half of it is
    // 30, and the text starts 32 from the origin.
    EXPECT_EQ(lines[0].x, one->ORIGIN.x + (one->SIZE.width - 21) / 2 + 2);
    EXPECT_EQ(lines[1].x, one->ORIGIN.x + (one->SIZE.width - 28) / 2 + 2);
    EXPECT_EQ(lines[1].y - lines[0].y, g->FONTHEIGHT);
    // The first line starts 3 below the button's upper edge; y grows downwards, so the second line
    // has the larger value.
    EXPECT_EQ(lines[0].y, one->ORIGIN.y - g->NHEADHEIGHT + 3);
    lines = two->caption_lines(two->ORIGIN.x, two->ORIGIN.y);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].text, "Datum");
    EXPECT_EQ(lines[1].text, "");
    // Side by side without gaps, the filler up to the right edge.
    EXPECT_EQ(one->BUTTONAREA.right(), two->BUTTONAREA.left());
    EXPECT_EQ(two->BUTTONAREA.right(), filler->BUTTONAREA.left());
    EXPECT_EQ(filler->BUTTONAREA.right(), g->NRIGHT);
    // The filler belongs to no column, so code that walks AHEADBUTTONS must expect a null OCOLUMN
    // at its end.
    EXPECT_FALSE(filler->LCOLUMN);
    EXPECT_EQ(filler->CAPTION(), "");
    EXPECT_EQ(filler->OCOLUMN, nullptr);
    EXPECT_EQ(one->SIZE.height, g->NHEADHEIGHT);
    EXPECT_TRUE(one->POINTINSIDE(one->BUTTONAREA.origin));
    EXPECT_FALSE(one->POINTINSIDE({one->BUTTONAREA.right() + 1, one->BUTTONAREA.bottom()}));

    // A caption wider than its button loses characters from the right.
    g->HEADCAPTION(Usual(2), Usual(std::string(40, 'W')));
    // The button is changed in place, so the pointer taken before HEADCAPTION already shows the
    // new text.
    lines = two->caption_lines(two->ORIGIN.x, two->ORIGIN.y);
    // The two bounds together demand the longest text that fits. In an area 60 wide, 8 letters
    // take 56 and a ninth would need 63; 7 letters would fail the second check because 8 still
    // fit.
    EXPECT_LE(static_cast<long>(lines[0].text.size()) * 7, two->BUTTONAREA.width());
    EXPECT_GT(static_cast<long>(lines[0].text.size() + 1) * 7, two->BUTTONAREA.width());
}

TEST_F(GridHeaderTest, AFrozenColumnsButtonIsDisabledStaysRaisedAndKeepsItsColour) {
    const QColor frozen(0, 150, 0);
    auto g = make_grid<TBROWSECONTROL>(form.get(), 100, POINT{0, 0}, DIMENSION{300, 200});
    // The second argument holds the colours of frozen headings, the first those of the others. It
    // is set before any column is added, which is why grid() is not used here.
    g->DEFAULTHEADCOLOR(Usual(), Usual(Array{Usual(std::make_shared<COLOR>(0, 150, 0))}));
    g->set_metrics(std::make_shared<SevenWide>());
    g->USE(Usual(Array{}));
    g->ADDCOLUMN(std::make_shared<TBCOLUMN>(Usual("Art"), cell_text("x")));
    g->ADDCOLUMN(std::make_shared<TBCOLUMN>(Usual("Datum"), cell_text("x")));
    g->FREEZE_(Usual(1));
    g->LFIRSTEXPOSE = false;
    g->CALCBROWSE();
    g->WRITEHEADER();
    auto one = button(*g, 1);
    EXPECT_TRUE(one->LDISABLED);
    EXPECT_TRUE(one->LFROZEN);
    // The disabled button ignores the press; the same call on column 2 shows that HEADDOWN does
    // work on an enabled one.
    g->HEADDOWN(Usual(1));
    EXPECT_FALSE(one->LPRESSED);
    g->HEADDOWN(Usual(2));
    EXPECT_TRUE(button(*g, 2)->LPRESSED);
    g->HEADUP(Usual(2));
    EXPECT_FALSE(button(*g, 2)->LPRESSED);
    // Being disabled must not grey the caption: the colour is checked as the button reports it and
    // then as it is painted.
    EXPECT_EQ(one->caption_color().rgb(), frozen.rgb());
    const QImage img = header_image(*g);
    EXPECT_TRUE(has_color(img, inside(*one), frozen));
}

TEST_F(GridHeaderTest, CaptionsTurnGreyWithoutTheFocusAndComeBackWithIt) {
    const QColor red(200, 0, 0);
    auto g = make_grid<TBROWSECONTROL>(form.get(), 100, POINT{0, 0}, DIMENSION{300, 200});
    g->DEFAULTHEADCOLOR(Usual(Array{Usual(std::make_shared<COLOR>(200, 0, 0))}), Usual());
    g->set_metrics(std::make_shared<SevenWide>());
    g->USE(Usual(Array{}));
    g->ADDCOLUMN(std::make_shared<TBCOLUMN>(Usual("Gattung"), cell_text("x")));
    g->LFIRSTEXPOSE = false;
    g->CALCBROWSE();
    g->WRITEHEADER();
    auto one = button(*g, 1);
    // The grid must start with the focus, or the first HEADERFOCUS(false) would have nothing to
    // change and return false.
    ASSERT_TRUE(g->LHASFOCUS);
    QImage img = header_image(*g);
    EXPECT_TRUE(has_color(img, inside(*one), red));

    EXPECT_TRUE(g->HEADERFOCUS(false));
    // The result tells whether the state changed, so repeating the same value gives false.
    EXPECT_FALSE(g->HEADERFOCUS(false));
    // The loop takes in the filler too, so the whole strip has to follow the focus.
    for (const Usual& u : g->AHEADBUTTONS) EXPECT_FALSE(u.as<HEADBUTTON>()->HASFOCUS());
    img = header_image(*g);
    EXPECT_TRUE(has_color(img, inside(*one), QColor(128, 128, 128)));
    // Finding grey alone would not do: a caption partly left in red would pass without this check.
    EXPECT_FALSE(has_color(img, inside(*one), red));

    EXPECT_TRUE(g->HEADERFOCUS(true));
    img = header_image(*g);
    EXPECT_TRUE(has_color(img, inside(*one), red));
}

TEST_F(GridHeaderTest, AHeadingColourTooPaleForTheFaceGivesBlackLettersOverABarOfIt) {
    struct Case {
        // The number handed to COLOR; drawn is the RGB value expected from it.
        int colour;
        QColor drawn;
        // True where the letters turn black and the colour moves to a bar below them.
        bool bar;
    };
    // Yellow (an active order), cyan and white (frozen columns) on the light face; blue reads as it is.
    const Case cases[] = {{6, QColor(255, 255, 0), true},
                          {3, QColor(0, 255, 255), true},
                          {7, QColor(255, 255, 255), true},
                          {1, QColor(0, 0, 255), false}};
    for (const Case& c : cases) {
        auto g = grid({Usual("Gattung")});
        g->HEADCOLOR(Usual(1), Usual(ObjectPtr(std::make_shared<COLOR>(c.colour))));
        auto one = button(*g, 1);
        // The button still reports the colour it was given, pale or not; black is substituted only
        // while drawing.
        EXPECT_EQ(one->caption_color().rgb(), c.drawn.rgb()) << c.colour;
        const QImage img = header_image(*g);
        const QRect in = inside(*one);
        // Covers the first caption line, which starts 3 below the upper edge and is one font
        // height tall.
        const QRect text(in.left(), static_cast<int>(one->ORIGIN.y - one->SIZE.height + 3), in.width(),
                         static_cast<int>(g->FONTHEIGHT));
        // Two pixel rows, the third and second above ORIGIN.y, kept apart from the text so that
        // the two searches cannot mix.
        const QRect bar(in.left(), static_cast<int>(one->ORIGIN.y - 3), in.width(), 2);
        // For yellow the text must hold black and no yellow, and the bar must hold yellow. For
        // blue all three answers turn round.
        EXPECT_EQ(has_color(img, text, c.drawn), !c.bar) << c.colour;
        EXPECT_EQ(has_color(img, text, Qt::black), c.bar) << c.colour;
        EXPECT_EQ(has_color(img, bar, c.drawn), c.bar) << c.colour;
        // Each pass makes a grid with the same id 100, so the old one goes first.
        g->DESTROY();
    }
}

TEST_F(GridHeaderTest, HeaderMethodsByPlaceOrName) {
    auto g = grid({Usual("A"), Usual("B"), Usual("C")});
    // From here on the name ZWEI and the number 2 address the same column.
    g->GETCOLUMN(2)->NAMESYM(sym("ZWEI"));
    // LSHOW serves as a marker: cleared on each button, it shows afterwards which ones HEADREFRESH
    // has touched.
    auto clear = [&] {
        for (const Usual& u : g->AHEADBUTTONS) u.as<HEADBUTTON>()->LSHOW = false;
    };
    auto all_shown = [&] {
        for (const Usual& u : g->AHEADBUTTONS)
            if (!u.as<HEADBUTTON>()->LSHOW) return false;
        return true;
    };
    // None of these picks a column: nil, an unknown name, 0 and a number past the end. Each one
    // falls back to refreshing the whole strip.
    for (const Usual& arg : {Usual(), sym("NOSUCH"), Usual(0), Usual(99)}) {
        clear();
        g->HEADREFRESH(arg);
        EXPECT_TRUE(all_shown());
    }
    clear();
    g->HEADREFRESH(sym("ZWEI"));
    EXPECT_TRUE(button(*g, 2)->LSHOW);
    EXPECT_FALSE(button(*g, 1)->LSHOW);

    // The return value is the heading before the change. With nil as the new text the call only
    // reads.
    EXPECT_EQ(g->HEADCAPTION(Usual(2), Usual("Neu")).str(), "B");
    EXPECT_EQ(g->GETCOLUMN(2)->HEADING().str(), "Neu");
    EXPECT_EQ(g->HEADCAPTION(sym("ZWEI"), Usual()).str(), "Neu");
    EXPECT_EQ(button(*g, 2)->CAPTION(), "Neu");
    // A place without a column returns the grid itself instead of a text, so callers cannot count
    // on a string.
    EXPECT_TRUE(g->HEADCAPTION(Usual(7), Usual("X")).as<BASETBROWSE>());

    auto blue = std::make_shared<COLOR>(0, 0, 255);
    g->HEADCOLOR(Usual(1), Usual("no colour"));
    EXPECT_FALSE(button(*g, 1)->HEADCOLOR().as<COLOR>() == blue);
    g->HEADCOLOR(Usual(1), Usual(ObjectPtr(blue)));
    // Pointers are compared, so button and column must share the very object passed in, not an
    // equal colour.
    EXPECT_EQ(button(*g, 1)->HEADCOLOR().as<COLOR>(), blue);
    EXPECT_EQ(g->GETCOLUMN(1)->HEADCOLOR.as<COLOR>(), blue);
    EXPECT_TRUE(button(*g, 1)->LOWNCOLOR);

    long calls = 0;
    Usual block(CodeBlock([&calls](const Array& a) {
        // A call with three arguments and column number 3 last adds 1, any other adds 100. A total
        // of 1 thus proves one call with the right arguments.
        calls += a.size() == 3 && a[2].integer() == 3 ? 1 : 100;
        return Usual();
    }));
    // Something that is not a code block is not taken as a header function, and the result stays
    // nil.
    EXPECT_TRUE(g->HEADUDF(Usual(3), Usual(5)).is_nil());
    g->HEADUDF(Usual(3), block);
    EXPECT_TRUE(g->GETCOLUMN(3)->HEADERUDF().is_block());
    g->CALLHEADERUDF(g->AHEADBUTTONS[2].object(), g->GETCOLUMN(3), 3);
    EXPECT_EQ(calls, 1);

    g->HEADDISABLE(Usual(3));
    EXPECT_TRUE(button(*g, 3)->LDISABLED);
    g->HEADENABLE(Usual(3));
    EXPECT_FALSE(button(*g, 3)->LDISABLED);
}

TEST_F(GridHeaderTest, HeadingColoursTellTheActiveOrder) {
    auto s = table("ORD.DBF", Array{Usual(Array{Usual("NAME"), Usual("C"), Usual(10), Usual(0)}),
                                    Usual(Array{Usual("NR"), Usual("N"), Usual(5), Usual(0)}),
                                    Usual(Array{Usual("ORT"), Usual("C"), Usual(10), Usual(0)})},
                   {Array{Usual("MEIER"), Usual(1), Usual("Bonn")}});
    ASSERT_TRUE(s->CREATEORDER(Usual("NR"), Usual(), Usual("NR")));
    ASSERT_TRUE(s->CREATEORDER(Usual("NAME"), Usual(), Usual("NAME")));
    ASSERT_TRUE(s->SETORDER(Usual("NAME")));
    // Without a name the answer is the active order; with one it is that order, found regardless
    // of case and given in its stored spelling. An unknown name gives an empty string, not an
    // error.
    EXPECT_EQ(ORDERINFO(*s, 5, Usual(), Usual()).str(), "NAME");
    EXPECT_EQ(ORDERINFO(*s, 5, Usual(), Usual("nr")).str(), "NR");
    EXPECT_EQ(ORDERINFO(*s, 5, Usual(), Usual("NOSUCH")).str(), "");

    // The second pass freezes column 1 only, so just that column's expected palette changes. The
    // ids 100 and 101 keep the grids apart.
    for (long freeze : {0L, 1L}) {
        auto g = make_grid<TBROWSECONTROL>(form.get(), 100 + static_cast<unsigned>(freeze), POINT{0, 0},
                                           DIMENSION{400, 200});
        g->set_metrics(std::make_shared<SevenWide>());
        g->USE(Usual(ObjectPtr(s)), Usual(false));
        g->BUILDCOLUMNS();
        ASSERT_EQ(g->COLCOUNT, 3);
        // Ties a column to an order by name. This comes before layout and header building, after
        // which the colours are read.
        g->GETCOLUMN(1)->COLORDER(Usual("NAME"));
        g->GETCOLUMN(2)->COLORDER(Usual("NR"));
        g->FREEZE_(Usual(freeze));
        g->LFIRSTEXPOSE = false;
        g->CALCBROWSE();
        g->WRITEHEADER();
        // Both palettes are indexed by state: 0 for a column without an order, 1 for one whose
        // order is not active, 2 for the active one.
        const auto& first = freeze ? g->AFROZENHEADCOLOR : g->AORDERHEADCOLOR;
        EXPECT_EQ(g->GETCOLUMN(1)->HEADCOLOR.as<COLOR>(), first[2]);
        EXPECT_TRUE(g->GETCOLUMN(1)->LACTIVORDER);
        EXPECT_EQ(g->GETCOLUMN(2)->HEADCOLOR.as<COLOR>(), g->AORDERHEADCOLOR[1]);
        EXPECT_FALSE(g->GETCOLUMN(2)->LACTIVORDER);
        EXPECT_EQ(g->GETCOLUMN(3)->HEADCOLOR.as<COLOR>(), g->AORDERHEADCOLOR[0]);
        EXPECT_EQ(button(*g, 2)->HEADCOLOR().as<COLOR>(), g->AORDERHEADCOLOR[1]);
        g->DESTROY();
    }
}

TEST_F(GridHeaderTest, FootingsAlignByTypeAndTheSeparatorDrawsOneOrTwoLines) {
    auto g = make_grid<TBROWSECONTROL>(form.get(), 100, POINT{0, 0}, DIMENSION{300, 200});
    g->set_metrics(std::make_shared<SevenWide>());
    g->USE(Usual(Array{}));
    auto number = std::make_shared<TBCOLUMN>(Usual("Anzahl"), cell_text("x"));
    number->FOOTING = Usual(1234);
    // Both cells get the same fixed width of 120, so the limits of 4 and 40 pixels below can tell
    // left from right alignment.
    number->WIDTH(Usual(120));
    auto text = std::make_shared<TBCOLUMN>(Usual("Name"), cell_text("x"));
    text->FOOTING = Usual("abc");
    text->WIDTH(Usual(120));
    g->ADDCOLUMN(number);
    g->ADDCOLUMN(text);
    g->LFIRSTEXPOSE = false;
    g->CALCBROWSE();
    g->WRITEHEADER();
    const long H = g->CANVASAREA().height();
    // Each call paints a fresh image, so lines of an earlier separator style cannot remain.
    auto draw = [&](long sep) {
        g->FOOTSEP_(Usual(sep));
        QImage img(static_cast<int>(g->CANVASAREA().width()), static_cast<int>(H), QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        p.setPen(QColor(0, 0, 0));
        g->WRITEFOOT(&p, 0, 0);
        return img;
    };
    const QImage img = draw(3);
    // NBOTTOM is measured up from the canvas's lower edge. With a height of 200, NBOTTOM 5 and
    // ROWHEIGHT 20 the footer row starts at 175.
    const long top = H - g->NBOTTOM - g->ROWHEIGHT;
    // The text's extent in a cell: first and last column with dark pixels.
    auto extent = [&](const TBCOLUMN& c) {
        long lo = -1, hi = -1;
        for (long x = c.X; x < c.X + c.WIDTH_; ++x)
            for (long y = top + 4; y < H - g->NBOTTOM; ++y)
                if (qGray(pixel(img, x, y).rgb()) < 100) {
                    if (lo < 0) lo = x;
                    hi = x;
                }
        // Returns the free space left and right of the text. A cell at 10, 120 wide, with dark
        // pixels from 100 to 128 gives 90 and 1. Without dark pixels the left value is negative,
        // which the assertions below catch.
        return std::pair{lo - c.X, c.X + c.WIDTH_ - 1 - hi};
    };
    const auto [num_left, num_right] = extent(*number);
    const auto [txt_left, txt_right] = extent(*text);
    ASSERT_GE(num_left, 0);
    ASSERT_GE(txt_left, 0);
    EXPECT_LT(num_right, 4);
    EXPECT_GT(num_left, 40);
    EXPECT_LT(txt_left, 4);
    EXPECT_GT(txt_right, 40);

    auto dark_row = [](const QImage& i, long y, long x) { return qGray(i.pixelColor(int(x), int(y)).rgb()) < 100; };
    const long x = g->NLEFT + 10;
    // With the footer row starting at 175 the lines lie at 174 and 172, so row 173 must stay light
    // between them.
    const long line1 = H - (g->NBOTTOM + g->ROWHEIGHT + 1), line2 = H - (g->NBOTTOM + g->ROWHEIGHT + 3);
    EXPECT_TRUE(dark_row(img, line1, x));
    EXPECT_TRUE(dark_row(img, line2, x));
    EXPECT_FALSE(dark_row(img, line1 - 1, x));
    // Style 2 keeps only the line next to the footer row.
    const QImage one = draw(2);
    EXPECT_TRUE(dark_row(one, line1, x));
    EXPECT_FALSE(dark_row(one, line2, x));
}
