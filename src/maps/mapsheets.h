#pragma once
// What the three map dialogs do alike with the sheets of a map set, apart
// from any window: the sheet that holds a point (in each dialog's variant),
// the picture file of a sheet, and the view window around a point.
#include <functional>
#include <string>

namespace kv {

class DBKARTEN;

// How a dialog's copy of the sheet search differs.
struct SheetSearchVariant {
    // The display dialog looks the sheet up by the grid square's sheet number first.
    bool grid_square_first = false;
    // The capture and rectangle dialogs take the Helgoland box as sheet "1813".
    bool special_area = true;
    // A failed search answers the remembered record's number (the overview)
    // and the missing-picture box has no second line.
    bool remembered_on_failure = false;
};

inline constexpr SheetSearchVariant kCaptureSearch{false, true, false};
inline constexpr SheetSearchVariant kRectangleSearch{false, true, true};
inline constexpr SheetSearchVariant kDisplaySearch{true, false, true};

// The sheet search on a table that stands on its overview record. Easting and
// northing in 10-m units, the grid square as "QUADR" holds it. Returns the
// sheet number without blanks (or "" / the remembered number); message gets
// the text of the information box to show, "" for none. The table is left in
// order "KARTEN_NR", on the sheet found or on the record it stood on.
// picture_exists answers for a sheet number whether its picture is there.
std::string find_map_sheet(DBKARTEN& db, double easting, double northing, const std::string& grid_square,
                           const SheetSearchVariant& variant,
                           const std::function<bool(const std::string& number)>& picture_exists, std::string& message);

// The picture of a sheet number: folder + "\" + number + extension, found
// case-insensitively; "" when the number is no plain file name (a folder
// part, ".." or nothing) or no such file exists.
std::string sheet_picture(const std::string& folder, const std::string& number, const std::string& extension);

// The real-world window shown around a point (metres): (x1, y1) the world
// position of the picture's upper-left pixel, (x2, y2) that of its lower-right
// one, w and h the window's size. Where the point lies near an edge the
// window keeps to the picture; the right and bottom edges win.
struct ViewWindow {
    double left = 0, top = 0, right = 0, bottom = 0;
};
ViewWindow view_window(double x1, double y1, double x2, double y2, double w, double h, double easting,
                       double northing);

// The overview map's sheet number, as the table keeps it.
inline constexpr const char* kOverviewSheet = "00ueber";

} // namespace kv
