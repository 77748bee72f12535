/*
 * Converts between strip coordinates and arc seconds by power series, and turns points into
 * map-sheet cell names and back. Both conversions rest on meridian_arc: GEO_GK adds terms to the
 * arc at the given latitude, while GK_GEO measures from the arc at 52 degrees. QUA_STRING chains
 * GK_GEO and grid_square, whose text MTBMITGK can read again to find the centre of a cell and pass
 * it through GEO_GK into a target. The edge formulas in grid_square and MTBMITGK mirror each other
 * and have to change together.
 */
#include "geo/funquadr.h"

#include <cmath>
#include <limits>

#include "platform/runtime/text.h"

namespace kv {

namespace {

constexpr double rho_sec = 206264.806247096;  // arc seconds per radian
constexpr double rho_deg = 57.295779513082;   // degrees per radian
constexpr double a = 6377397.155;             // Bessel semi-major axis
constexpr double e2 = 0.006674372231;         // first eccentricity squared
constexpr double ep2 = 0.006719218798;        // second eccentricity squared
constexpr double m0 = 1.0;                    // scale on the central meridian
constexpr double phi0_deg = 52.0;             // reference latitude of the inverse series

// Meridian arc from the equator to phi (degrees), metres.
double meridian_arc(double phi_deg) {
    const double e4 = e2 * e2;
    const double e6 = e4 * e2;
    const double e8 = e6 * e2;
    // Metres per degree, hence the division by rho_deg; the other coefficients are plain metres.
    const double alpha = a * (1 - e2) / rho_deg *
                         (1 + 3.0 / 4 * e2 + 45.0 / 64 * e4 + 350.0 / 512 * e6 + 11025.0 / 16384 * e8);
    const double beta = a / 2 * (1 - e2) *
                        (3.0 / 4 * e2 + 60.0 / 64 * e4 + 525.0 / 512 * e6 + 17640.0 / 16384 * e8);
    const double gamma = a / 4 * (1 - e2) * (15.0 / 64 * e4 + 210.0 / 512 * e6 + 8820.0 / 16384 * e8);
    const double delta = a / 6 * (1 - e2) * (35.0 / 512 * e6 + 2520.0 / 16384 * e8);
    const double epsilon = a / 8 * (1 - e2) * (315.0 / 16384 * e8);
    // Only the sine terms need radians. The linear term takes phi_deg as it is, because alpha
    // already counts per degree.
    const double r = phi_deg / rho_deg;
    return m0 * (alpha * phi_deg - beta * std::sin(2 * r) + gamma * std::sin(4 * r) -
                 delta * std::sin(6 * r) + epsilon * std::sin(8 * r));
}

} // namespace

bool GK_GEO(double easting, double northing, double& latitude, double& longitude) {
    // Only strips 1 to 6 have a central meridian; anything else is undefined.
    const double k = std::trunc(easting * 0.000001);
    // Written as a negated range so that a NaN easting, for which both comparisons are false, is
    // rejected too.
    if (!(k >= 1 && k <= 6) || !std::isfinite(northing)) {
        latitude = longitude = std::numeric_limits<double>::quiet_NaN();
        return false;
    }
    // An easting of 3500000 gives k = 3, a false easting of 3500000 and a central meridian of
    // 32400 arc seconds, which is 9 degrees.
    const double false_easting = k * 1000000 + 500000;
    const double central_meridian = 10800 * k;

    // Footpoint latitude: a series around 52 degrees.
    const double g0 = meridian_arc(phi0_deg);
    const double dh = northing - g0;
    const double r0 = phi0_deg / rho_deg;
    const double s0 = std::sin(r0), c0 = std::cos(r0);
    const double n0 = a / std::sqrt(1 - e2 * s0 * s0);
    // Distance from the 52nd parallel as an approximate angle in radians. At u = 0 the series
    // below yields exactly 187200 arc seconds, the reference latitude.
    const double u = dh / m0 / n0;
    const double t0 = s0 / c0;
    const double h0 = ep2 * c0 * c0;  // eta0 squared
    const double phif = phi0_deg * 3600 + rho_sec * (1 + h0) * u -
                        1.5 * rho_sec * t0 * (h0 + h0 * h0) * u * u +
                        rho_sec / 2 * (-h0 + t0 * t0 * h0 - 2 * h0 * h0 + 6 * t0 * t0 * h0 * h0) * u * u * u +
                        rho_sec / 2 * t0 * h0 * u * u * u * u;

    // Offset from the central meridian in units of 100 km. The factor 100000 in w belongs to this
    // scaling, so neither can change alone.
    const double y = (easting - false_easting) / 100000;
    const double rf = phif / rho_sec;
    const double sf = std::sin(rf), cf = std::cos(rf);
    const double n = a / std::sqrt(1 - e2 * sf * sf);
    const double w = (100000 / m0) / n;
    const double t = sf / cf, t2 = t * t, t4 = t2 * t2;
    const double h = ep2 * cf * cf;  // eta squared
    const double w2 = w * w, w3 = w2 * w, w4 = w2 * w2, w5 = w4 * w, w6 = w4 * w2;

    // The b terms go with even powers of y and the l terms with odd ones: points mirrored at the
    // central meridian share a latitude, and their longitudes lie equally far on either side.
    const double b2 = w2 / 2 * rho_sec * t * (-1 - h);
    const double b4 = w4 / 24 * rho_sec * t * (5 + 3 * t2 + 6 * h - 6 * t2 * h - 3 * h * h - 9 * t2 * h * h);
    const double b6 = w6 / 720 * rho_sec * t * (-61 - 90 * t2 - 45 * t4 - 107 * h + 162 * t2 * h + 45 * t4 * h);
    const double l1 = w * rho_sec / cf;
    const double l3 = w3 / 6 * rho_sec / cf * (-1 - 2 * t2 - h);
    const double l5 = w5 / 120 * rho_sec / cf * (5 + 28 * t2 + 24 * t4 + 6 * h + 8 * t2 * h);

    const double y2 = y * y;
    latitude = phif + b2 * y2 + b4 * y2 * y2 + b6 * y2 * y2 * y2;
    longitude = central_meridian + l1 * y + l3 * y2 * y + l5 * y2 * y2 * y;
    return true;
}

// The strip number is not limited here, so a longitude outside strips 1 to 6 still gets an
// easting, but one that GK_GEO refuses to convert back.
void GEO_GK(double latitude, double longitude, double& easting, double& northing) {
    const double phi = latitude / rho_sec;
    const double g = meridian_arc(latitude / 3600);
    // Rounds to the nearest multiple of 3 degrees: 36000 (10 degrees) gives 3.83 and so strip 3,
    // while 37800 (10.5 degrees) gives 4.0 and so strip 4.
    const double k = std::trunc(longitude / 3600 / 3 + 0.5);
    const double false_easting = k * 1000000 + 500000;
    // Offset from the central meridian in units of 10000 arc seconds; kappa below turns that unit
    // into radians.
    const double l = (longitude - 3 * k * 3600) / 10000;

    const double s = std::sin(phi), c = std::cos(phi);
    const double n = a / std::sqrt(1 - e2 * s * s) * m0;
    const double h = ep2 * c * c;  // eta squared
    const double kappa = 10000 / rho_sec;
    const double t = s / c, t2 = t * t;
    const double c2 = c * c, c3 = c2 * c, c4 = c2 * c2, c5 = c4 * c, c6 = c4 * c2;
    const double k2 = kappa * kappa, k3 = k2 * kappa, k4 = k2 * k2, k5 = k4 * kappa, k6 = k4 * k2;

    const double h2 = k2 / 2 * n * t * c2;
    const double h4 = k4 / 24 * n * t * c4 * (5 - t2 + 9 * h + 4 * h * h);
    const double h6 = k6 / 720 * n * t * c6 * (61 - 58 * t2 + t2 * t2 + 270 * h - 330 * t2 * h);
    const double r1 = kappa * n * c;
    const double r3 = k3 / 6 * n * c3 * (1 - t2 + h);
    const double r5 = k5 / 120 * n * c5 * (5 - 18 * t2 + t2 * t2 + 14 * h - 58 * t2 * h);

    const double l2 = l * l;
    northing = g + h2 * l2 + h4 * l2 * l2 + h6 * l2 * l2 * l2;
    easting = false_easting + r1 * l + r3 * l2 * l + r5 * l2 * l2 * l;
}

namespace {

// Indexed by row from the north, then column from the west. Each digit picks a quarter of the cell
// before it: 1 north-west, 2 north-east, 3 south-west, 4 south-east.
const char* const quadrant_codes[8][8] = {
    {"111", "112", "121", "122", "211", "212", "221", "222"},
    {"113", "114", "123", "124", "213", "214", "223", "224"},
    {"131", "132", "141", "142", "231", "232", "241", "242"},
    {"133", "134", "143", "144", "233", "234", "243", "244"},
    {"311", "312", "321", "322", "411", "412", "421", "422"},
    {"313", "314", "323", "324", "413", "414", "423", "424"},
    {"331", "332", "341", "342", "431", "432", "441", "442"},
    {"333", "334", "343", "344", "433", "434", "443", "444"},
};

std::string two_digits(int n) { return (n <= 9 ? "0" : "") + std::to_string(n); }

} // namespace

std::string QUA_STRING(double easting, double northing) {
    if (easting == 0 || northing == 0) return std::string(7, ' ');

    double phi = 0, lambda = 0;
    if (!GK_GEO(easting, northing, phi, lambda)) return std::string(8, ' ');
    return grid_square(phi, lambda);
}

std::string grid_square(double phi, double lambda) {
    const std::string outside(8, ' ');
    // A NaN would pass the range tests below, since its comparisons are false, and reach the casts
    // to int, where the result is undefined.
    if (!std::isfinite(phi) || !std::isfinite(lambda)) return outside;
    if (lambda > 79800 || lambda < 0) return outside;

    // 55 degrees 00'00" itself is the northern edge of row 10, not part of row 9.
    const double row = 198000 - phi < 0 ? 9 : std::trunc((198000 - phi) / 360) + 10;
    const double col = std::trunc((lambda - 20400) / 600);
    if (row < 1 || row > 99) return outside;
    if (col < 0 || col > 99) return outside;
    const int r = static_cast<int>(row);
    const int c = static_cast<int>(col);

    // Distances from the sheet's western and northern edge; a point beyond an
    // edge (a negative distance) is outside, even when it truncates to 0.
    const double dx = (lambda - ((c - 1) * 600.0 + 21000)) / 75;
    // A sheet is 600 seconds wide and 360 high, so steps of 75 and 45 split it into 8 by 8 cells.
    const double dy = ((198000 - (r - 10) * 360.0) - phi) / 45;
    if (dx < 0 || dy < 0) return outside;
    const double j = std::trunc(dx);
    const double i = std::trunc(dy);
    if (j > 7 || i > 7) return outside;

    // For phi 187100 and lambda 32500 the row is 40 and the column 20; dx is 1.33 and dy 2.22, so
    // the code is in row 2, column 1 and the result is "4020-132".
    return two_digits(r) + two_digits(c) + "-" + quadrant_codes[static_cast<int>(i)][static_cast<int>(j)];
}

long whole_part(double value) {
    const double t = std::trunc(value);
    // The negation sends NaN to 0. The upper limit is strict because the largest 64-bit long
    // rounds up to 2^63 as a double, a value that no longer fits.
    if (!(t >= static_cast<double>(std::numeric_limits<long>::min()) &&
          t < static_cast<double>(std::numeric_limits<long>::max())))
        return 0;
    return static_cast<long>(t);
}

long GridCentre::NRW(double easting) { return nrw_ = whole_part(easting); }
long GridCentre::NHW(double northing) { return nhw_ = whole_part(northing); }

// Each finer level corrects the centre of the coarser cell, so a missing or invalid later digit
// leaves the centre of the last valid cell. Without a valid first digit, at a level other than
// "M", both angles stay 0 and the target gets 500000 and 0.
void MTBMITGK(const std::string& grid_square, const std::string& level, GridCentreTarget& target) {
    const double r = std::trunc(VAL(SUBSTR(grid_square, 1, 2)));
    const double c = std::trunc(VAL(SUBSTR(grid_square, 3, 2)));
    const std::string d1 = SUBSTR(grid_square, 6, 1);
    const std::string d2 = SUBSTR(grid_square, 7, 1);
    const std::string d3 = SUBSTR(grid_square, 8, 1);

    // For "4020-132" at level "S" the edges are 187200 and 32400. The digits move the centre to
    // 187110 and 32550, then 187065 and 32475, and last 187087.5 and 32512.5.
    const double north = 198000 - (r - 10) * 360;
    const double west = (c - 1) * 600 + 21000;
    double lat = 0, lon = 0;

    if (level == "M") {
        lat = north - 180;
        lon = west + 300;
    } else if (d1 == "1" || d1 == "2" || d1 == "3" || d1 == "4") {
        lat = north - (d1 == "1" || d1 == "2" ? 90 : 270);
        lon = west + (d1 == "1" || d1 == "3" ? 150 : 450);
        if ((level == "V" || level == "S") && (d2 == "1" || d2 == "2" || d2 == "3" || d2 == "4")) {
            lat += d2 == "1" || d2 == "2" ? 45 : -45;
            lon += d2 == "1" || d2 == "3" ? -75 : 75;
            if (level == "S" && (d3 == "1" || d3 == "2" || d3 == "3" || d3 == "4")) {
                lat += d3 == "1" || d3 == "2" ? 22.5 : -22.5;
                lon += d3 == "1" || d3 == "3" ? -37.5 : 37.5;
            }
        }
    }

    double easting = 0, northing = 0;
    GEO_GK(lat, lon, easting, northing);
    // Rounded beforehand because a target keeps only the integer part, which would turn 0.9 into
    // 0.
    target.NRW(std::round(easting));
    target.NHW(std::round(northing));
}

} // namespace kv
