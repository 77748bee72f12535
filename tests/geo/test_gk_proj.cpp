// Our closed Gauss-Krueger series held against PROJ's transverse Mercator on
// the Bessel ellipsoid (same strip, same false easting, no datum shift).
#include <gtest/gtest.h>
#include <proj.h>

#include <string>

#include "geo/funquadr.h"

namespace {

constexpr double metre_tolerance = 0.001;
constexpr double second_tolerance = 0.0001;

// The footpoint series around 52 N ends with the fourth power of the northing
// distance; its remainder reaches 0.0002" (about 6 mm) at 47 N and stays below
// 0.0001" from 48 N northwards.
double latitude_tolerance(double latitude_sec) { return latitude_sec >= 48 * 3600 ? second_tolerance : 0.00025; }

class GkAgainstProj : public ::testing::Test {
protected:
    void SetUp() override { ctx_ = proj_context_create(); }
    void TearDown() override {
        for (PJ* p : strips_)
            if (p) proj_destroy(p);
        proj_context_destroy(ctx_);
    }
    PJ* strip(int k) {
        PJ*& p = strips_[k];
        if (!p) {
            const std::string def = "+proj=tmerc +ellps=bessel +lat_0=0 +lon_0=" + std::to_string(3 * k) +
                                    " +k=1 +x_0=" + std::to_string(k * 1000000 + 500000) + " +y_0=0 +units=m +no_defs";
            p = proj_create(ctx_, def.c_str());
        }
        return p;
    }
    // PROJ forward: arc seconds to metres.
    void forward(int k, double lat, double lon, double& e, double& n) {
        const PJ_COORD r = proj_trans(strip(k), PJ_FWD, proj_coord(proj_torad(lon / 3600), proj_torad(lat / 3600), 0, 0));
        e = r.enu.e;
        n = r.enu.n;
    }
    // PROJ inverse: metres to arc seconds.
    void inverse(int k, double e, double n, double& lat, double& lon) {
        const PJ_COORD r = proj_trans(strip(k), PJ_INV, proj_coord(e, n, 0, 0));
        lat = proj_todeg(r.lp.phi) * 3600;
        lon = proj_todeg(r.lp.lam) * 3600;
    }
    PJ_CONTEXT* ctx_ = nullptr;
    PJ* strips_[7] = {};
};

TEST_F(GkAgainstProj, GeographicGridBothDirections) {
    int points = 0;
    for (int k = 2; k <= 5; ++k) {
        ASSERT_NE(strip(k), nullptr);
        for (double lat = 47 * 3600; lat <= 55 * 3600; lat += 900) {
            // The strip's own half-width on each side; its eastern edge belongs to the next strip.
            for (double dl = -5400; dl < 5400; dl += 600) {
                const double lon = 10800 * k + dl;
                double pe = 0, pn = 0, e = 0, n = 0;
                forward(k, lat, lon, pe, pn);
                kv::GEO_GK(lat, lon, e, n);
                EXPECT_NEAR(e, pe, metre_tolerance) << "strip " << k << " at " << lat << " " << lon;
                EXPECT_NEAR(n, pn, metre_tolerance) << "strip " << k << " at " << lat << " " << lon;

                double glat = 0, glon = 0;
                ASSERT_TRUE(kv::GK_GEO(pe, pn, glat, glon));
                EXPECT_NEAR(glat, lat, latitude_tolerance(lat)) << "strip " << k << " at " << pe << " " << pn;
                EXPECT_NEAR(glon, lon, second_tolerance) << "strip " << k << " at " << pe << " " << pn;
                ++points;
            }
        }
    }
    EXPECT_EQ(points, 4 * 33 * 18);
}

TEST_F(GkAgainstProj, GaussKruegerGridBothDirections) {
    for (int k = 2; k <= 5; ++k) {
        ASSERT_NE(strip(k), nullptr);
        const double fe = k * 1000000 + 500000;
        // Up to 87.5 km either side: inside the strip even at 55 N.
        for (double n = 5210000; n <= 6090000; n += 40000) {
            for (double e = fe - 87500; e <= fe + 87500; e += 12500) {
                double plat = 0, plon = 0, lat = 0, lon = 0;
                inverse(k, e, n, plat, plon);
                ASSERT_TRUE(kv::GK_GEO(e, n, lat, lon));
                EXPECT_NEAR(lat, plat, latitude_tolerance(plat)) << "strip " << k << " at " << e << " " << n;
                EXPECT_NEAR(lon, plon, second_tolerance) << "strip " << k << " at " << e << " " << n;

                double ge = 0, gn = 0;
                kv::GEO_GK(plat, plon, ge, gn);
                EXPECT_NEAR(ge, e, metre_tolerance) << "strip " << k << " at " << plat << " " << plon;
                EXPECT_NEAR(gn, n, metre_tolerance) << "strip " << k << " at " << plat << " " << plon;
            }
        }
    }
}

} // namespace
