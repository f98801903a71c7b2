// Drawing on a small canvas of colour numbers (0-15), for the sample world's procedural art.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sample_art {

using u8 = std::uint8_t;

// A deterministic generator, so that every build draws the same pictures.
class noise {
  public:
    explicit noise(std::uint32_t seed) : state_(seed * 2654435761u + 12345u) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
    bool chance(int percent) { return below(100) < percent; }

  private:
    std::uint32_t state_;
};

// A hash of a few integers: the same pixel always gets the same speck.
std::uint32_t hash(int a, int b, int c = 0, int d = 0);

struct canvas {
    int width = 0;
    int height = 0;
    std::vector<u8> pixels;

    canvas(int w, int h, u8 colour = 0);
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < width && y < height; }
    void set(int x, int y, u8 colour);
    u8 get(int x, int y) const;
    void fill(u8 colour);
    void rect(int x0, int y0, int x1, int y1, u8 colour);  // filled, inclusive corners
    void frame(int x0, int y0, int x1, int y1, u8 colour);
    void line(int x0, int y0, int x1, int y1, u8 colour);
    void disc(int cx, int cy, int r, u8 colour);
    void ellipse(int cx, int cy, int rx, int ry, u8 colour);
    void ring(int cx, int cy, int r0, int r1, u8 colour);
    void triangle(int x0, int y0, int x1, int y1, int x2, int y2, u8 colour);
    // A two-colour ordered dither between a and b; level 0 is all a, 16 all b.
    void dither(int x0, int y0, int x1, int y1, u8 a, u8 b, int level);
    // Block letters of the built-in 5 x 7 font, each font pixel scale x scale.
    void text(int x, int y, const std::string& s, int scale, u8 colour);
    static int text_width(const std::string& s, int scale);
    // Text with a one-pixel-per-scale shadow below right.
    void shadowed_text(int x, int y, const std::string& s, int scale, u8 colour, u8 shadow);
    // Copies another canvas in, colour 0 of the source left out.
    void blit(const canvas& source, int x, int y);
};

// 4 x 4 ordered-dither threshold (0-15).
int bayer(int x, int y);

}  // namespace sample_art
