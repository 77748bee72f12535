// Gauss-Krueger conversions, grid squares and cell centres.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "geo/funquadr.h"
#include "support/tempdir.h"

namespace {

const std::string blank7(7, ' ');
const std::string blank8(8, ' ');

TEST(GeoGk, KnownPoints) {
    struct Case {
        double lat, lon, easting, northing;
    };
    const Case cases[] = {
        {187200, 32400, 3500000.000, 5762750.674},   // 52 N on the meridian of strip 3
        {195480, 36360, 3571603.535, 6019244.226},   // 54 18' N, 10 06' E
        {190800, 37800, 4399309.649, 5875067.455},   // halfway between 9 and 12 E goes east
        {0, 0, 500000, 0},                           // strip 0
    };
    for (const auto& c : cases) {
        double e = 0, n = 0;
        kv::GEO_GK(c.lat, c.lon, e, n);
        EXPECT_NEAR(e, c.easting, 0.0005) << c.lat << " " << c.lon;
        EXPECT_NEAR(n, c.northing, 0.0005) << c.lat << " " << c.lon;
    }
    double e = 0, n = 0;
    kv::GEO_GK(190800, 37799.64, e, n);  // just west of halfway stays in strip 3
    EXPECT_NEAR(e, 3600683.6, 0.05);
}

TEST(GkGeo, KnownPointsAndStripFromMillions) {
    double lat = 0, lon = 0;
    ASSERT_TRUE(kv::GK_GEO(3571000, 6020000, lat, lon));
    EXPECT_NEAR(lat, 195504.745, 0.0005);
    EXPECT_NEAR(lon, 36327.275, 0.0005);

    ASSERT_TRUE(kv::GK_GEO(3500000, 5762750.674, lat, lon));
    EXPECT_NEAR(lat, 187200.000, 0.0005);
    EXPECT_DOUBLE_EQ(lon, 32400);  // on the central meridian exactly

    ASSERT_TRUE(kv::GK_GEO(4500000, 5762750.674, lat, lon));
    EXPECT_DOUBLE_EQ(lon, 43200);
    ASSERT_TRUE(kv::GK_GEO(3499999.9, 5762750.674, lat, lon));
    EXPECT_LT(lon, 32400);
    EXPECT_GT(lon, 32399.99);
}

TEST(GkGeo, StripWithoutCentralMeridianIsUndefined) {
    for (double easting : {500000.0, 7500000.0, 8500000.0, 9500000.0, 31500000.0, 36500000.0, -1500000.0,
                           -500000.0, double(NAN), double(INFINITY)}) {
        double lat = 1, lon = 1;
        EXPECT_FALSE(kv::GK_GEO(easting, 6000000, lat, lon)) << easting;
        EXPECT_TRUE(std::isnan(lat) && std::isnan(lon)) << easting;
        EXPECT_EQ(kv::QUA_STRING(easting, 6000000), blank8) << easting;
    }
}

TEST(QuaString, GridSquares) {
    struct Case {
        double easting, northing;
        const char* square;
    };
    const Case cases[] = {
        {3571000, 6020000, "1626-433"},
        {3461000, 6097000, "0916-343"},  // just north of 55 N: row 9
        {4480000, 5707000, "4536-121"},
        {3400000, 5263000, "8512-111"},
        {3571000.6, 6020000.4, "1626-433"},  // fractions are fine
        {0, 6020000, "       "},
        {3571000, 0, "       "},
        {0, 0, "       "},
        {7500000, 6000000, "        "},  // no strip 7
        {3500000, 5000000, "        "},  // about 45 N: south of the grid
        {6900000, 6000000, "        "},  // east of 22 10' E
        {3571000, 8000000, "        "},  // far north of 55 06'
    };
    for (const auto& c : cases) {
        const std::string s = kv::QUA_STRING(c.easting, c.northing);
        EXPECT_EQ(s, c.square) << c.easting << " " << c.northing;
    }
}

// Easting and northing of a latitude and longitude, for placing test points exactly.
struct Gk {
    double e, n;
};
Gk gk(double lat, double lon) {
    Gk g{};
    kv::GEO_GK(lat, lon, g.e, g.n);
    return g;
}

TEST(QuaString, Column00AndLeadingZeros) {
    // 5 40'50" E lies in column 00; its eighth-column is 0 and the sheet row 16.
    const Gk p = gk(195504.74, 20450);
    EXPECT_EQ(kv::QUA_STRING(p.e, p.n), "1600-333");
}

TEST(QuaString, Exactly55NorthIsFirstLatitudeOfRow10) {
    EXPECT_EQ(kv::grid_square(198000, 32400), "1020-111");
    EXPECT_EQ(kv::grid_square(198000.001, 32400), "0920-333");
    EXPECT_EQ(kv::grid_square(197999.999, 32400), "1020-111");
    // A row boundary further south belongs to the southern row alike.
    EXPECT_EQ(kv::grid_square(197640, 32400), "1120-111");
}

TEST(QuaString, JustBeyondTheGridEdgesIsOutside) {
    // Less than one eighth beyond the western edge of column 00 or the northern
    // edge of row 9 truncates to 0, but the point is not in the grid.
    EXPECT_EQ(kv::grid_square(195504.74, 20399.9), blank8);
    EXPECT_EQ(kv::grid_square(195504.74, 20330), blank8);
    EXPECT_EQ(kv::grid_square(195504.74, 20400), "1600-333");
    EXPECT_EQ(kv::grid_square(198360.1, 32400), blank8);
    EXPECT_EQ(kv::grid_square(198360, 32400), "0920-111");
    // Row 99 and column 99 are the last; 46 00' N itself is outside.
    EXPECT_EQ(kv::grid_square(165600.1, 79800), "9999-333");
    EXPECT_EQ(kv::grid_square(165600, 32400), blank8);
    EXPECT_EQ(kv::grid_square(190000, 79800.1), blank8);
    EXPECT_EQ(kv::grid_square(190000, -0.1), blank8);
    EXPECT_EQ(kv::grid_square(NAN, 32400), blank8);
}

class Target : public kv::GridCentreTarget {
public:
    long NRW() const override { return e_; }
    long NRW(double v) override {
        order_ += "R";
        return e_ = static_cast<long>(v);
    }
    long NHW() const override { return n_; }
    long NHW(double v) override {
        order_ += "H";
        return n_ = static_cast<long>(v);
    }
    std::string order_;
private:
    long e_ = -1, n_ = -1;
};

TEST(Mtbmitgk, CellCentres) {
    struct Case {
        const char* square;
        const char* level;
        long easting, northing;
    };
    const Case cases[] = {
        {"1626-43", "M", 3570433, 6024792},
        {"1626-43", "Q", 3573186, 6022052},
        {"1626-43", "V", 3571853, 6020640},
        {"1626-433", "S", 3571186, 6019933},
        {"1626-43", "S", 3571853, 6020640},   // no third digit: as "V"
        {"1626-4", "V", 3573186, 6022052},    // stops at the quadrant
        {"1626-43", "", 3573186, 6022052},    // any other letter is "Q"
        {"1626-43", "m", 3573186, 6022052},
        {"       ", "Q", 500000, 0},
        {"       ", "S", 500000, 0},
        {"1626-53", "V", 500000, 0},          // no such quadrant
        {"", "V", 500000, 0},
    };
    for (const auto& c : cases) {
        Target t;
        kv::MTBMITGK(c.square, c.level, t);
        EXPECT_EQ(t.NRW(), c.easting) << c.square << " " << c.level;
        EXPECT_EQ(t.NHW(), c.northing) << c.square << " " << c.level;
        EXPECT_EQ(t.order_, "RH");
    }
}

TEST(Mtbmitgk, CentreOfEveryCellGivesItsOwnSquareBack) {
    // Across strips 2 to 5, the sixteenth's centre lies in the sixteenth.
    for (const char* sheet : {"0916", "1626", "4536", "8512", "5502", "3070"}) {
        for (const char* q : {"111", "234", "342", "444"}) {
            const std::string square = std::string(sheet) + "-" + q;
            kv::GridCentre c;
            kv::MTBMITGK(square, "S", c);
            EXPECT_EQ(kv::QUA_STRING(c.NRW(), c.NHW()), square);
        }
    }
}

TEST(GridCentre, KeepsTheIntegerPart) {
    kv::GridCentre c;
    EXPECT_EQ(c.NRW(3571186.9), 3571186);
    EXPECT_EQ(c.NHW(-12.7), -12);
    EXPECT_EQ(c.NRW(), 3571186);
    EXPECT_EQ(c.NHW(), -12);
    EXPECT_EQ(c.NRW(NAN), 0);
}

TEST(KvtoolGeo, MustShowValues) {
    struct Case {
        const char* args;
        const char* out;
    };
    const Case cases[] = {
        {"qua 3571000 6020000", "\"1626-433\"\n"},
        {"qua 3461000 6097000", "\"0916-343\"\n"},
        {"qua 4480000 5707000", "\"4536-121\"\n"},
        {"qua 3400000 5263000", "\"8512-111\"\n"},
        {"qua 0 6020000", "\"       \"\n"},
        {"qua 7500000 6000000", "\"        \"\n"},
        {"mtb 1626-43 M", "3570433 6024792\n"},
        {"mtb 1626-43 Q", "3573186 6022052\n"},
        {"mtb 1626-43 V", "3571853 6020640\n"},
        {"mtb 1626-433 S", "3571186 6019933\n"},
        {"mtb '       ' V", "500000 0\n"},
        {"geo2gk 187200 32400", "3500000.000 5762750.674\n"},
        {"gk2geo 3571000 6020000", "195504.745 36327.275\n"},
    };
    for (const auto& c : cases) {
        const auto r = kvtest::run(std::string(KV_KVTOOL) + " " + c.args);
        EXPECT_EQ(r.exit_code, 0) << c.args;
        EXPECT_EQ(r.out, c.out) << c.args;
    }
}

TEST(KvtoolGeo, BadInputFails) {
    for (const char* args : {"qua 3571000", "qua abc 6020000", "gk2geo 7500000 6000000", "geo2gk 1 2x", "mtb 1626-43"}) {
        const auto r = kvtest::run(std::string(KV_KVTOOL) + " " + args + " 2>/dev/null");
        EXPECT_NE(r.exit_code, 0) << args;
        EXPECT_EQ(r.out, "") << args;
    }
}

} // namespace
