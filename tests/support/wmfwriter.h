#pragma once
// A small writer of Windows metafiles for the tests of the list maps drawn
// from them, and the sample drawing they share. Header only.
#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kvtest {

// A metafile in the making: records of 16-bit words, then the headers in front.
class WmfWriter {
public:
    WmfWriter& record(uint16_t fn, const std::vector<int>& words) {
        const uint32_t size = 3 + static_cast<uint32_t>(words.size());
        put32(body_, size);
        put16(body_, fn);
        for (int w : words) put16(body_, static_cast<uint16_t>(w));
        max_ = std::max(max_, size);
        return *this;
    }
    WmfWriter& window(int x, int y, int w, int h) { return record(0x020B, {y, x}).record(0x020C, {h, w}); }
    WmfWriter& pen(int style, int width, uint32_t rgb) {
        return record(0x02FA, {style, width, 0, static_cast<int>(rgb & 0xFFFF), static_cast<int>(rgb >> 16)});
    }
    WmfWriter& brush(int style, uint32_t rgb) {
        return record(0x02FC, {style, static_cast<int>(rgb & 0xFFFF), static_cast<int>(rgb >> 16), 0});
    }
    WmfWriter& select(int slot) { return record(0x012D, {slot}); }
    WmfWriter& rectangle(int l, int t, int r, int b) { return record(0x041B, {b, r, t, l}); }
    WmfWriter& polygon(const std::vector<std::pair<int, int>>& pts) {
        std::vector<int> w{static_cast<int>(pts.size())};
        for (auto [x, y] : pts) {
            w.push_back(x);
            w.push_back(y);
        }
        return record(0x0324, w);
    }
    // The whole file: placeable header (bounds), metafile header, records, end record.
    std::string bytes(int objects, bool placeable = true) const {
        std::string records = body_;
        put32(records, 3);
        put16(records, 0);
        std::string out;
        if (placeable) {
            put32(out, 0x9AC6CDD7);
            for (int v : {0, 0, 0, 4000, 3000, 1440}) put16(out, static_cast<uint16_t>(v));
            put32(out, 0);
            put16(out, 0);
        }
        put16(out, 1);
        put16(out, 9);
        put16(out, 0x0300);
        put32(out, static_cast<uint32_t>(9 + records.size() / 2));
        put16(out, static_cast<uint16_t>(objects));
        put32(out, max_);
        put16(out, 0);
        return out + records;
    }

private:
    static void put16(std::string& s, uint16_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    }
    static void put32(std::string& s, uint32_t v) {
        put16(s, static_cast<uint16_t>(v & 0xFFFF));
        put16(s, static_cast<uint16_t>(v >> 16));
    }
    std::string body_;
    uint32_t max_ = 3;
};

// Colours as the files store them: red, green, blue from the low byte up.
constexpr uint32_t kWmfRed = 0x0000FF, kWmfBlue = 0xFF0000;

// A rectangle outline in red (logical 500..1500 both ways) and a blue
// rectangle filled without outline (2000..3500 by 500..2500), on a
// 4000 x 3000 window: on a 400 x 300 picture the outline runs along
// x = 50 and 150, y = 50 and 150, the fill covers 200..350 by 50..250.
inline std::string wmf_sample(bool placeable = true) {
    WmfWriter w;
    w.window(0, 0, 4000, 3000)
        .pen(0, 0, kWmfRed)
        .brush(1, 0)
        .select(0)
        .select(1)
        .rectangle(500, 500, 1500, 1500)
        .pen(5, 0, 0)
        .brush(0, kWmfBlue)
        .select(2)
        .select(3)
        .record(0x0999, {1, 2, 3})  // unknown: skipped
        .polygon({{2000, 500}, {3500, 500}, {3500, 2500}, {2000, 2500}});
    return w.bytes(4, placeable);
}

} // namespace kvtest
