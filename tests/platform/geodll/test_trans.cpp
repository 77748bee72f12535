// The coordinate transformation between meridian strips, and kvtool trans.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>

#include "platform/geodll/trans.h"
#include "support/tempdir.h"

namespace {

// Converts coordinate pairs from one meridian strip to another, first through kv::trans and then
// through the command line tool. The millions digit of the easting names the source strip, and the
// strip argument names the target, with 0 standing for the home strip. Input that can't be
// converted comes back unchanged instead of raising an error. The home strip is shared by the
// whole process, so tests that depend on it hold a HomeStrip, which puts the old value back.
struct Pair {
    double e, n;
};

Pair convert(double e, double n, int strip, std::uint16_t code = 2) {
    // The start values match no expected result, so a refused conversion that failed to write its
    // outputs would be noticed.
    Pair out{-1, -1};
    kv::trans(e, n, code, 0, 0, &out.e, &out.n, 2, 0, 0, static_cast<std::uint16_t>(strip));
    return out;
}

// Three decimals compare results to the millimetre and hide smaller floating-point differences.
std::string printed(Pair p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.3f %.3f", p.e, p.n);
    return buf;
}

struct HomeStrip {
    // The old value is read before the body sets the new one.
    explicit HomeStrip(int s) : old(kv::home_strip()) { kv::set_home_strip(s); }
    ~HomeStrip() { kv::set_home_strip(old); }
    int old;
};

} // namespace

// In the second case the point lies 100690.351 west of 4500000 and comes out 100690.352 east of
// 3500000 with the same northing, as it is midway between the two central meridians.
TEST(Trans, ConvertsBetweenStrips) {
    struct Case {
        double e, n;
        int strip;
        const char* expect;
    } cases[] = {
        {3571603.535, 6019244.226, 4, "4376325.964 6020351.526"},
        {4399309.649, 5875067.455, 3, "3600690.352 5875067.455"},
        {4500000, 6000000, 3, "3696051.845 6004160.935"},
    };
    for (const auto& c : cases) EXPECT_EQ(printed(convert(c.e, c.n, c.strip)), c.expect) << c.e << " " << c.strip;
}

// The comparison is exact and some inputs have six decimals, so even a rounding to millimetres
// would fail.
TEST(Trans, SameStripAndRefusedInputComeBackExactly) {
    HomeStrip home(3);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double e, n;
        int strip;
        std::uint16_t code;
    } cases[] = {
        {3571603.123456, 6019244.987654, 0, 2},  // home strip is the source strip
        {3571603.123456, 6019244.987654, 3, 2},
        {0, 0, 4, 2},                            // no strip 0
        {7500000, 6000000, 3, 2},                // no strip 7
        {3571603.5, 6019244.5, 7, 2},            // target outside 1 to 6
        {3571603.5, 6019244.5, 4, 1},            // other system code
        {std::numeric_limits<double>::infinity(), 6019244.5, 4, 2},
    };
    for (const auto& c : cases) {
        const Pair p = convert(c.e, c.n, c.strip, c.code);
        EXPECT_EQ(p.e, c.e) << c.e << " " << c.strip;
        EXPECT_EQ(p.n, c.n) << c.e << " " << c.strip;
    }
    // NaN is unequal to itself and would fail the loop's comparison, so it is checked apart.
    const Pair p = convert(nan, 6019244.5, 4);
    EXPECT_TRUE(std::isnan(p.e));
    EXPECT_EQ(p.n, 6019244.5);
}

TEST(Trans, HomeStripFollowsTheSetting) {
    HomeStrip home(4);
    EXPECT_EQ(printed(convert(3571603.535, 6019244.226, 0)), "4376325.964 6020351.526");
    kv::set_home_strip(9);  // ignored
    EXPECT_EQ(kv::home_strip(), 4);
}

TEST(Trans, SixthStripRoundTrips) {
    const Pair six = convert(5600000, 5900000, 6);
    // The easting must carry the new strip's digit, since the way back reads its source strip from
    // it.
    EXPECT_GT(six.e, 6000000);
    EXPECT_LT(six.e, 7000000);
    const Pair back = convert(six.e, six.n, 5);
    EXPECT_NEAR(back.e, 5600000, 0.001);
    EXPECT_NEAR(back.n, 5900000, 0.001);
}

TEST(Trans, KvtoolPrintsThePairAndReadsTheHomeStrip) {
    struct Case {
        const char* ini;
        const char* args;
        const char* expect;
    } cases[] = {
        {nullptr, "3571603.535 6019244.226 4", "4376325.964 6020351.526\n"},
        {nullptr, "4399309.649 5875067.455 3", "3600690.352 5875067.455\n"},
        {nullptr, "4500000 6000000 3", "3696051.845 6004160.935\n"},
        {nullptr, "3571603 6019244 0", "3571603.000 6019244.000\n"},
        {nullptr, "0 0 4", "0.000 0.000\n"},
        {"[Setup]\r\nMeridianstreifen=4\r\n", "3571603.535 6019244.226 0", "4376325.964 6020351.526\n"},
        {"[Setup]\r\nMeridianstreifen=x\r\n", "3571603.535 6019244.226 0", "3571603.535 6019244.226\n"},
    };
    // Each case gets its own home directory, so no setting carries over. Without an INI file, or
    // with an unreadable strip number, strip 0 leaves a strip 3 point as it is.
    for (const auto& c : cases) {
        kvtest::TempDir home;
        if (c.ini) kvtest::write_file(home / "KORVAN.INI", c.ini);
        const auto r = kvtest::run("KORVAN_HOME=" + kvtest::shell_quote(home.path()) + " " + KV_KVTOOL +
                                   " trans " + c.args);
        EXPECT_EQ(r.exit_code, 0) << c.args;
        EXPECT_EQ(r.out, c.expect) << c.args;
    }
    // A missing argument ends with 2, whereas refused coordinates such as 0 0 are printed back
    // with exit code 0.
    EXPECT_EQ(kvtest::run(std::string(KV_KVTOOL) + " trans 1 2 2>/dev/null").exit_code, 2);
}
