/*
 * Draws shapes, text and other canvases into a grid of colour numbers, one byte per pixel, stored
 * row by row. The shape and text methods end in set, which drops points outside the grid and keeps
 * the low four bits of the colour, so callers may draw across the edges. Only the constructor and
 * fill write pixels directly. The free functions hash and bayer hold no state: equal arguments
 * give equal results, which keeps pictures repeatable.
 */
#include "canvas.h"

#include <algorithm>
#include <cstdlib>

namespace sample_art {

namespace {
// A 5 x 7 font of block capitals, digits and a little punctuation: seven rows of five bits each.
struct glyph {
    // A row's bit 4 is the leftmost column and bit 0 the rightmost, as text reads them.
    char c;
    u8 rows[7];
};
constexpr glyph font[] = {
    {'A', {0x0E, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'B', {0x1E, 0x11, 0x11, 0x1E, 0x11, 0x11, 0x1E}},
    {'C', {0x0E, 0x11, 0x10, 0x10, 0x10, 0x11, 0x0E}},
    {'D', {0x1C, 0x12, 0x11, 0x11, 0x11, 0x12, 0x1C}},
    {'E', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x1F}},
    {'F', {0x1F, 0x10, 0x10, 0x1E, 0x10, 0x10, 0x10}},
    {'G', {0x0E, 0x11, 0x10, 0x17, 0x11, 0x11, 0x0F}},
    {'H', {0x11, 0x11, 0x11, 0x1F, 0x11, 0x11, 0x11}},
    {'I', {0x0E, 0x04, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'J', {0x07, 0x02, 0x02, 0x02, 0x02, 0x12, 0x0C}},
    {'K', {0x11, 0x12, 0x14, 0x18, 0x14, 0x12, 0x11}},
    {'L', {0x10, 0x10, 0x10, 0x10, 0x10, 0x10, 0x1F}},
    {'M', {0x11, 0x1B, 0x15, 0x15, 0x11, 0x11, 0x11}},
    {'N', {0x11, 0x11, 0x19, 0x15, 0x13, 0x11, 0x11}},
    {'O', {0x0E, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'P', {0x1E, 0x11, 0x11, 0x1E, 0x10, 0x10, 0x10}},
    {'Q', {0x0E, 0x11, 0x11, 0x11, 0x15, 0x12, 0x0D}},
    {'R', {0x1E, 0x11, 0x11, 0x1E, 0x14, 0x12, 0x11}},
    {'S', {0x0F, 0x10, 0x10, 0x0E, 0x01, 0x01, 0x1E}},
    {'T', {0x1F, 0x04, 0x04, 0x04, 0x04, 0x04, 0x04}},
    {'U', {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x0E}},
    {'V', {0x11, 0x11, 0x11, 0x11, 0x11, 0x0A, 0x04}},
    {'W', {0x11, 0x11, 0x11, 0x15, 0x15, 0x15, 0x0A}},
    {'X', {0x11, 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x11}},
    {'Y', {0x11, 0x11, 0x0A, 0x04, 0x04, 0x04, 0x04}},
    {'Z', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x10, 0x1F}},
    {'0', {0x0E, 0x11, 0x13, 0x15, 0x19, 0x11, 0x0E}},
    {'1', {0x04, 0x0C, 0x04, 0x04, 0x04, 0x04, 0x0E}},
    {'2', {0x0E, 0x11, 0x01, 0x02, 0x04, 0x08, 0x1F}},
    {'3', {0x1F, 0x02, 0x04, 0x02, 0x01, 0x11, 0x0E}},
    {'4', {0x02, 0x06, 0x0A, 0x12, 0x1F, 0x02, 0x02}},
    {'5', {0x1F, 0x10, 0x1E, 0x01, 0x01, 0x11, 0x0E}},
    {'6', {0x06, 0x08, 0x10, 0x1E, 0x11, 0x11, 0x0E}},
    {'7', {0x1F, 0x01, 0x02, 0x04, 0x08, 0x08, 0x08}},
    {'8', {0x0E, 0x11, 0x11, 0x0E, 0x11, 0x11, 0x0E}},
    {'9', {0x0E, 0x11, 0x11, 0x0F, 0x01, 0x02, 0x0C}},
    {'.', {0x00, 0x00, 0x00, 0x00, 0x00, 0x0C, 0x0C}},
    {',', {0x00, 0x00, 0x00, 0x00, 0x0C, 0x04, 0x08}},
    {'-', {0x00, 0x00, 0x00, 0x1F, 0x00, 0x00, 0x00}},
    {'!', {0x04, 0x04, 0x04, 0x04, 0x04, 0x00, 0x04}},
    {'\'', {0x04, 0x04, 0x08, 0x00, 0x00, 0x00, 0x00}},
    {':', {0x00, 0x0C, 0x0C, 0x00, 0x0C, 0x0C, 0x00}},
    {'/', {0x01, 0x01, 0x02, 0x04, 0x08, 0x10, 0x10}},
    {'%', {0x18, 0x19, 0x02, 0x04, 0x08, 0x13, 0x03}},
    {' ', {0, 0, 0, 0, 0, 0, 0}},
};

// Lower case letters use the capitals' shapes. The result points into the constant table, or is
// null for a character that has no shape.
const glyph* find_glyph(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const glyph& g : font) {
        if (g.c == c) return &g;
    }
    return nullptr;
}
}  // namespace

// Mixes the arguments one after another, so their order matters; unsigned arithmetic wraps on
// overflow.
std::uint32_t hash(int a, int b, int c, int d) {
    std::uint32_t h = 2166136261u;
    for (int v : {a, b, c, d}) {
        h ^= static_cast<std::uint32_t>(v);
        h *= 16777619u;
        // Brings high bits down into the low ones, which a multiplication alone never does;
        // callers often take small remainders of the result.
        h ^= h >> 13;
    }
    return h;
}

// Gives a threshold from 0 to 15, each once in every 4 x 4 block. Testing it with < n therefore
// picks n of 16 pixels, evenly spread. The masks repeat the pattern and also work for negative
// coordinates.
int bayer(int x, int y) {
    static constexpr int matrix[4][4] = {
        {0, 8, 2, 10}, {12, 4, 14, 6}, {3, 11, 1, 9}, {15, 7, 13, 5}};
    return matrix[y & 3][x & 3];
}

// The colour is stored as given, without the four-bit mask of set and fill.
canvas::canvas(int w, int h, u8 colour)
    : width(w),
      height(h),
      pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h), colour) {}

void canvas::set(int x, int y, u8 colour) {
    if (inside(x, y)) pixels[static_cast<std::size_t>(y * width + x)] = colour & 0x0F;
}

// Outside the canvas the answer is 0, which a caller cannot tell from a pixel of colour 0.
u8 canvas::get(int x, int y) const {
    return inside(x, y) ? pixels[static_cast<std::size_t>(y * width + x)] : 0;
}

void canvas::fill(u8 colour) {
    std::fill(pixels.begin(), pixels.end(), static_cast<u8>(colour & 0x0F));
}

// Both corners are included and may come in either order, so equal corners paint one pixel.
void canvas::rect(int x0, int y0, int x1, int y1, u8 colour) {
    if (x0 > x1) std::swap(x0, x1);
    if (y0 > y1) std::swap(y0, y1);
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) set(x, y, colour);
    }
}

void canvas::frame(int x0, int y0, int x1, int y1, u8 colour) {
    line(x0, y0, x1, y0, colour);
    line(x0, y1, x1, y1, colour);
    line(x0, y0, x0, y1, colour);
    line(x1, y0, x1, y1, colour);
}

// Bresenham's line with both ends included, using integers only. From (0, 0) to (3, 1) it sets (0,
// 0), (1, 0), (2, 1) and (3, 1).
void canvas::line(int x0, int y0, int x1, int y1, u8 colour) {
    const int dx = std::abs(x1 - x0);
    const int dy = -std::abs(y1 - y0);
    const int sx = x0 < x1 ? 1 : -1;
    const int sy = y0 < y1 ? 1 : -1;
    int error = dx + dy;
    for (;;) {
        set(x0, y0, colour);
        if (x0 == x1 && y0 == y1) break;
        // Taken once before either step changes error, so that both tests judge the same point and
        // one pass can move diagonally.
        const int e2 = 2 * error;
        if (e2 >= dy) {
            error += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            error += dx;
            y0 += sy;
        }
    }
}

void canvas::disc(int cx, int cy, int r, u8 colour) {
    ellipse(cx, cy, r, r, colour);
}

// A radius of zero or less gives a single pixel, so shrinking shapes do not vanish.
void canvas::ellipse(int cx, int cy, int rx, int ry, u8 colour) {
    if (rx <= 0 || ry <= 0) {
        set(cx, cy, colour);
        return;
    }
    for (int y = -ry; y <= ry; ++y) {
        for (int x = -rx; x <= rx; ++x) {
            // Inside when (x/rx)^2 + (y/ry)^2 <= 1, with a little slack for round shapes.
            const long lhs =
                static_cast<long>(x) * x * ry * ry + static_cast<long>(y) * y * rx * rx;
            // Both sides are multiplied by rx² * ry² to avoid division, and rx * ry is the slack.
            // With both radii 2 the test becomes x² + y² <= 5, which takes in (2, 1) but not (2,
            // 2).
            const long rhs = static_cast<long>(rx) * rx * ry * ry + (rx * ry);
            if (lhs <= rhs) set(cx + x, cy + y, colour);
        }
    }
}

// r0 is the inner radius and r1 the outer. The limits r² - r and r² + r stand close to half a
// pixel either side, so equal radii still give a thin closed ring: for 6 and 6, the squared
// distances 30 to 42.
void canvas::ring(int cx, int cy, int r0, int r1, u8 colour) {
    for (int y = -r1; y <= r1; ++y) {
        for (int x = -r1; x <= r1; ++x) {
            const int d = x * x + y * y;
            if (d <= r1 * r1 + r1 && d >= r0 * r0 - r0) set(cx + x, cy + y, colour);
        }
    }
}

void canvas::triangle(int x0, int y0, int x1, int y1, int x2, int y2, u8 colour) {
    const int minx = std::min({x0, x1, x2});
    const int maxx = std::max({x0, x1, x2});
    const int miny = std::min({y0, y1, y2});
    const int maxy = std::max({y0, y1, y2});
    // Positive on one side of the line from a to b, negative on the other and zero on it.
    auto edge = [](int ax, int ay, int bx, int by, int px, int py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    const int area = edge(x0, y0, x1, y1, x2, y2);
    // The corners lie on one line, where the test below would accept points beyond them; two
    // strokes cover the span.
    if (area == 0) {
        line(x0, y0, x1, y1, colour);
        line(x1, y1, x2, y2, colour);
        return;
    }
    for (int y = miny; y <= maxy; ++y) {
        for (int x = minx; x <= maxx; ++x) {
            int w0 = edge(x1, y1, x2, y2, x, y);
            int w1 = edge(x2, y2, x0, y0, x, y);
            int w2 = edge(x0, y0, x1, y1, x, y);
            // The corners may be given in either turning direction; a negative area flips the
            // signs so that inside is always >= 0. Pixels on the edges count as inside.
            if (area < 0) {
                w0 = -w0;
                w1 = -w1;
                w2 = -w2;
            }
            if (w0 >= 0 && w1 >= 0 && w2 >= 0) set(x, y, colour);
        }
    }
}

// Level 0 gives only a, 8 an even mix and 16 only b. Unlike rect, it does not swap corners:
// reversed ones paint nothing.
void canvas::dither(int x0, int y0, int x1, int y1, u8 a, u8 b, int level) {
    for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) set(x, y, bayer(x, y) < level ? b : a);
    }
}

// Each character takes five columns and a gap, less the gap after the last: three characters at
// scale 2 give 36 - 2 = 34. An empty string gives -scale.
int canvas::text_width(const std::string& s, int scale) {
    return static_cast<int>(s.size()) * 6 * scale - scale;
}

void canvas::text(int x, int y, const std::string& s, int scale, u8 colour) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        const glyph* g = find_glyph(s[i]);
        if (g == nullptr) continue;
        // The place comes from the index, so a character without a shape leaves a blank of normal
        // width, in line with text_width.
        const int gx = x + static_cast<int>(i) * 6 * scale;
        for (int row = 0; row < 7; ++row) {
            for (int col = 0; col < 5; ++col) {
                if ((g->rows[row] >> (4 - col) & 1) != 0) {
                    rect(gx + col * scale, y + row * scale, gx + col * scale + scale - 1,
                         y + row * scale + scale - 1, colour);
                }
            }
        }
    }
}

void canvas::shadowed_text(int x, int y, const std::string& s, int scale, u8 colour, u8 shadow) {
    // At least one pixel, since scale 1 would halve to 0 and hide the shadow under the text, which
    // is drawn second.
    const int offset = std::max(1, scale / 2);
    text(x + offset, y + offset, s, scale, shadow);
    text(x, y, s, scale, colour);
}

void canvas::blit(const canvas& source, int x, int y) {
    for (int sy = 0; sy < source.height; ++sy) {
        for (int sx = 0; sx < source.width; ++sx) {
            const u8 c = source.get(sx, sy);
            // Colour 0 in the source counts as transparent and leaves the target as it was.
            if (c != 0) set(x + sx, y + sy, c);
        }
    }
}

}  // namespace sample_art
