#pragma once
// The coordinate-transformation library: one Gauss-Krueger pair from one
// meridian strip into another, over PROJ.
#include <cstdint>

namespace kv {

// Converts (easting, northing) in metres. Source and target system must both be
// (2, 0, 0): Gauss-Krueger 3-degree strips on the Bessel ellipsoid (DHDN); the
// source strip is the easting's millions. target_strip 0 is the home strip
// (set_home_strip), 1 to 6 a strip. Same strip: the input comes back exactly.
// Any other code, a strip outside 1 to 6, a value that is not finite or a
// failed conversion: the input comes back unchanged.
void trans(double easting, double northing, std::uint16_t src1, std::uint16_t src2, std::uint16_t src3,
           double* easting_out, double* northing_out, std::uint16_t dst1, std::uint16_t dst2,
           std::uint16_t dst3, std::uint16_t target_strip);

// The strip in which the records keep their coordinates (target strip 0);
// 3 until set. A value outside 1 to 6 is ignored.
void set_home_strip(int strip);
int home_strip();

} // namespace kv
