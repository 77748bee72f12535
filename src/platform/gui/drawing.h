#pragma once
// Drawing objects as runtime objects, so that the named-global registry can
// hold them and destroy them at exit: colours, brushes, pens and fonts.
#include <QBrush>
#include <QColor>
#include <QFont>
#include <QPen>
#include <string>

#include "platform/runtime/usual.h"

namespace kv {

// Colour constants (3-bit order: red 4, green 2, blue 1).
inline constexpr int COLORBLACK = 0, COLORBLUE = 1, COLORGREEN = 2, COLORCYAN = 3, COLORRED = 4,
                     COLORMAGENTA = 5, COLORYELLOW = 6, COLORWHITE = 7;

class COLOR : public Object {
public:
    explicit COLOR(int constant = COLORBLACK);
    COLOR(int red, int green, int blue) : c_(red, green, blue) {}
    const char* class_name() const override { return "COLOR"; }
    int RED() const { return c_.red(); }
    int GREEN() const { return c_.green(); }
    int BLUE() const { return c_.blue(); }
    const QColor& qcolor() const { return c_; }

private:
    QColor c_;
};

class BRUSH : public Object {
public:
    explicit BRUSH(const COLOR& c) : b_(c.qcolor()) {}
    explicit BRUSH(int color_constant) : BRUSH(COLOR(color_constant)) {}
    const char* class_name() const override { return "BRUSH"; }
    void DESTROY() override { destroyed_ = true; }
    bool destroyed() const { return destroyed_; }
    const QBrush& qbrush() const { return b_; }
    QColor color() const { return b_.color(); }

private:
    QBrush b_;
    bool destroyed_ = false;
};

// Pen line styles (5 draws nothing: a line in it only moves the position).
inline constexpr int LINESOLID = 0, LINEDASH = 1, LINEDOT = 2, LINEDASHDOT = 3, LINEDASHDOTDOT = 4, LINENULL = 5;

class PEN : public Object {
public:
    explicit PEN(const COLOR& c, int width = 1) : p_(c.qcolor(), width) {}
    PEN(const COLOR& c, int line_style, int width);
    const char* class_name() const override { return "PEN"; }
    int LINESTYLE() const { return style_; }
    bool is_null() const { return style_ == LINENULL; }
    int WIDTH() const { return p_.width(); }
    QColor color() const { return p_.color(); }
    void DESTROY() override { destroyed_ = true; }
    bool destroyed() const { return destroyed_; }
    const QPen& qpen() const { return p_; }

private:
    QPen p_;
    int style_ = LINESOLID;
    bool destroyed_ = false;
};

// Predefined font codes: 0 any (sans serif), 1 decorative, 2 modern (fixed
// pitch), 3 roman (serif), 4 script, 5 swiss (sans serif), 9 the edit font
// ("Courier New" 10).
class FONT : public Object {
public:
    explicit FONT(int code = 0, int points = 0, const std::string& face = {});
    const char* class_name() const override { return "FONT"; }
    void DESTROY() override { destroyed_ = true; }
    bool destroyed() const { return destroyed_; }

    // Weights: light, normal and bold; setting one on chooses it.
    bool BOLD() const { return f_.bold(); }
    void BOLD(bool on) { f_.setWeight(on ? QFont::Bold : QFont::Normal); }
    bool LIGHT() const { return f_.weight() == QFont::Light; }
    void LIGHT(bool on) { f_.setWeight(on ? QFont::Light : QFont::Normal); }
    bool NORMAL() const { return f_.weight() == QFont::Normal; }
    void NORMAL(bool on) { if (on) f_.setWeight(QFont::Normal); }
    bool UNDERLINE() const { return f_.underline(); }
    void UNDERLINE(bool on) { f_.setUnderline(on); }
    bool ITALIC() const { return f_.italic(); }
    void ITALIC(bool on) { f_.setItalic(on); }
    int POINTSIZE() const { return f_.pointSize(); }
    std::string FACENAME() const;
    const QFont& qfont() const { return f_; }

private:
    QFont f_;
    bool destroyed_ = false;
};
using FontPtr = std::shared_ptr<FONT>;
using BrushPtr = std::shared_ptr<BRUSH>;

} // namespace kv
