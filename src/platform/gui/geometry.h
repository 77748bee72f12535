#pragma once
// The library's geometry: origins at the bottom left with y upwards,
// measured in the parent's canvas; sizes as width x height.
namespace kv {

struct POINT {
    long x = 0;
    long y = 0;
    bool operator==(const POINT&) const = default;
};

struct DIMENSION {
    long width = 0;
    long height = 0;
    bool operator==(const DIMENSION&) const = default;
};

struct BOUNDINGBOX {
    POINT origin;     // bottom left
    DIMENSION extent;
    long left() const { return origin.x; }
    long bottom() const { return origin.y; }
    long right() const { return origin.x + extent.width; }
    long top() const { return origin.y + extent.height; }
    long width() const { return extent.width; }
    long height() const { return extent.height; }
    bool operator==(const BOUNDINGBOX&) const = default;
};

} // namespace kv
