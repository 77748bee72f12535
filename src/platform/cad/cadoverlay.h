#pragma once
// The map control's scratch graphics: entities drawn on the map (circles,
// lines, texts, block inserts), the blocks, layers and text styles they use,
// and the record walk (seek, bottom, delete, pack) the dialogs do on it.
// Kept in memory per control; positions of drawn entities are real-world
// metres, radii count in kCadUnit metres, and the items of a block lie around
// its origin in kCadUnit metres, times the insert scale. Text heights are a
// size on the device (see kTextUnitPixels): a map symbol is a character and
// must stay readable whatever the map's scale, on screen and on paper.
#include <map>
#include <string>
#include <vector>

class QPainter;
class QColor;

namespace kv {

// Metres of one radius unit.
inline constexpr double kCadUnit = 10.0;
// Ink height of drawn characters per text-height unit: screen (and grabbed
// picture) pixels, and points on paper. A symbol of height 8 inserted at
// scale 1.5 (a symbol-size value of 1.0) is 12 px on screen and 2.5 mm printed.
inline constexpr double kTextUnitPixels = 1.0;
inline constexpr double kTextUnitPoints = 0.6;

struct CadEntity {
    enum Kind { Circle, Line, Text, Insert } kind = Circle;
    std::string id;
    double x = 0, y = 0, x2 = 0, y2 = 0, radius = 0;
    std::string text, just, block, layer, style;
    double height = 0, width = 1, angle = 0, xscale = 1, yscale = 1;
    int colour = 0;  // 0 and 15: the layer's colour
    int line = 0;    // 1 thin, 2 double width; 0 until added: the current line set
    bool deleted = false;
};

struct CadStyle {
    std::string font;
    int weight = 0;
    int flags = 0;
    double width = 1;
};

struct CadLayer {
    int colour = 7;
    int line = 1;
};

// Everything one scratch graphics name holds.
struct CadGraphics {
    int text_length = 30;
    std::vector<CadEntity> entities;
    std::map<std::string, std::vector<CadEntity>> blocks;  // by upper-case name
    std::map<std::string, CadLayer> layers;                // by upper-case name
    std::map<std::string, CadStyle> styles;                // by upper-case name
    // Drawing state.
    int colour = 0, line = 1;
    std::string layer = "0", style;
    std::string open_block;  // upper-case name while a block is defined
    // Record walk.
    long record = -1;
    bool found = false;

    // Adds an entity to the block being defined, else to the drawing.
    void add(CadEntity e);
    // Drawn entities go; blocks, layers and styles stay.
    void clear_drawing();
    bool seek(const std::string& key);
    void go_bottom();
    void delete_current();
    void pack();
    // Deletes the drawn entities of a type letter ("E": any) and id.
    void delete_entities(const std::string& type, const std::string& id);
};

// Colour of a control colour number (0 and 15 give layer_colour's).
QColor cad_colour(int number, int layer_colour = 7);

// World to picture: picture x = ox + east * kx, y = oy + north * ky (ky < 0
// for northing up); one picture unit is one pixel of the map picture.
struct CadTransform {
    double ox = 0, oy = 0, kx = 1, ky = -1;
    double px(double east) const { return ox + east * kx; }
    double py(double north) const { return oy + north * ky; }
};

// Draws the entities in picture units; the painter maps picture units to its
// device. line_px is the width of a thin line in picture units; text_px the
// device pixels of one text-height unit.
void paint_graphics(QPainter& p, const CadGraphics& g, const CadTransform& t, double line_px, double text_px);

// The ink of a text in a font, per unit of type size (the font's pixel or
// point size): its height, and the distance of its middle below the top of
// the type (the ascent line, where a printed text is placed).
struct TextInk {
    double height = 0, middle = 0;
};
TextInk text_ink(const std::string& font, const std::string& text);

} // namespace kv
