#pragma once
// Coordinates and grid squares: Gauss-Krueger (Bessel, 3-degree strips) to
// geographic coordinates and back, and the 1:25 000 map-sheet grid squares.
// Latitudes and longitudes are arc seconds, eastings and northings metres.
#include <string>

namespace kv {

// Easting and northing to latitude and longitude. Returns false, and sets both
// results to NaN, when the easting's strip figure (its millions) is not 1 to 6:
// such a strip has no central meridian here, so the position is undefined.
bool GK_GEO(double easting, double northing, double& latitude, double& longitude);

// Latitude and longitude to easting and northing, in the strip whose central
// meridian lies nearest to the longitude (a longitude halfway goes east).
void GEO_GK(double latitude, double longitude, double& easting, double& northing);

// Grid square of a point: "SSSS-qqq", 7 blanks when easting or northing is 0
// (no coordinate), 8 blanks when the point lies outside the sheet grid.
std::string QUA_STRING(double easting, double northing);

// The grid square of a latitude and longitude (arc seconds): the part of
// QUA_STRING after the conversion; 8 blanks outside the grid.
std::string grid_square(double latitude, double longitude);

// Whatever receives the centre of a grid-square cell: the map-evaluation window.
// Each write keeps the integer part as a whole number and returns it.
class GridCentreTarget {
public:
    virtual ~GridCentreTarget() = default;
    virtual long NRW() const = 0;
    virtual long NRW(double easting) = 0;
    virtual long NHW() const = 0;
    virtual long NHW(double northing) = 0;
};

// A plain holder of the two values, for callers that only want the numbers.
class GridCentre : public GridCentreTarget {
public:
    long NRW() const override { return nrw_; }
    long NRW(double easting) override;
    long NHW() const override { return nhw_; }
    long NHW(double northing) override;
private:
    long nrw_ = 0;
    long nhw_ = 0;
};

// Integer part of a number as a whole number; 0 for what no long can hold.
long whole_part(double value);

// Writes the Gauss-Krueger centre of the cell named by the grid square at the
// level "M" (sheet), "V" (quarter-quadrant), "S" (sixteenth) or anything else
// (quadrant) into target.NRW, then target.NHW, rounded to whole metres.
void MTBMITGK(const std::string& grid_square, const std::string& level, GridCentreTarget& target);

} // namespace kv
