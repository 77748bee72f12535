#pragma once
// The vector drawings of list maps: Windows metafiles (".WMF"), with or
// without the placeable header, drawn over a picture so that the drawing's
// window (its window origin and extent, else the placeable bounds) fills it.
// Read: pens, brushes, fonts and the object table, MoveTo/LineTo, Polyline,
// Polygon, PolyPolygon, Rectangle, Ellipse, TextOut, ExtTextOut, the text
// colour, background mode and colour, the polygon fill mode and StretchDIB
// pictures. Other records are skipped. Every length and count is checked
// against the file: a damaged file draws nothing and reports why.
#include <string>
#include <string_view>

class QImage;

namespace kv {

// Draws the metafile in `bytes` over `picture`; false (with a German message,
// the picture untouched) when the file is damaged or no metafile.
bool draw_wmf_bytes(std::string_view bytes, QImage& picture, std::string& error);
// The same for a file, found case-insensitively.
bool draw_wmf(const std::string& file, QImage& picture, std::string& error);

} // namespace kv
