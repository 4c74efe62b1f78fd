// Draws the dialog's picture, a stylised programmer board with its parallel-port
// connector, the chip and the product name, as a 450 x 144 pixel, 256-colour BMP.
// Run at build time: draw_picture OUTPUT.bmp
#include <cstdint>
#include <cstdio>
#include <string_view>
#include <vector>

#include "kesto/resources/glyph_font.h"

namespace {

namespace resources = kesto::resources;

constexpr int kWidth = 450;
constexpr int kHeight = 144;

enum Colour : uint8_t { background, board, boardEdge, copper, chip, pin, white, metal, ink, led };

constexpr uint32_t kPalette[] = {
    0xDCE3EA,  // background
    0x1F6E3C,  // board
    0x134F2A,  // boardEdge
    0xD2A648,  // copper
    0x222428,  // chip
    0xC0C4C8,  // pin
    0xFFFFFF,  // white
    0x6E7880,  // metal
    0x1E2C3C,  // ink
    0xD83A30,  // led
};

class Canvas {
 public:
  Canvas() : pixels_(kWidth * kHeight, background) {}

  void fill(int x0, int y0, int x1, int y1, Colour c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) put(x, y, c);
  }
  // A filled rectangle with corners rounded by radius r.
  void rounded(int x0, int y0, int x1, int y1, int r, Colour c) {
    for (int y = y0; y < y1; ++y) {
      for (int x = x0; x < x1; ++x) {
        const int dx = x < x0 + r ? x0 + r - x : (x >= x1 - r ? x - (x1 - r - 1) : 0);
        const int dy = y < y0 + r ? y0 + r - y : (y >= y1 - r ? y - (y1 - r - 1) : 0);
        if (dx * dx + dy * dy <= r * r) put(x, y, c);
      }
    }
  }
  void disc(int cx, int cy, int r, Colour c) {
    rounded(cx - r, cy - r, cx + r + 1, cy + r + 1, r, c);
  }
  // Text in the pictures' font, each dot scale x scale pixels.
  void text(int x, int y, std::string_view s, int scale, Colour c) {
    resources::textDots(s, [&](int column, int row) {
      fill(x + column * scale, y + row * scale, x + (column + 1) * scale, y + (row + 1) * scale, c);
    });
  }
  static int textWidth(std::string_view s, int scale) { return resources::textColumns(s) * scale; }

  // The BMP file: headers, palette, rows bottom-up padded to four bytes.
  std::vector<uint8_t> bmp() const {
    const int stride = (kWidth + 3) & ~3;
    const uint32_t offset = 14 + 40 + 256 * 4;
    const uint32_t size = offset + stride * kHeight;
    std::vector<uint8_t> out;
    auto u16 = [&](uint32_t v) { out.push_back(v & 0xFF), out.push_back((v >> 8) & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    out.push_back('B'), out.push_back('M');
    u32(size), u32(0), u32(offset);
    u32(40), u32(kWidth), u32(kHeight), u16(1), u16(8), u32(0), u32(stride * kHeight);
    u32(2835), u32(2835), u32(256), u32(0);
    for (int i = 0; i < 256; ++i) {
      const uint32_t rgb = i < int(std::size(kPalette)) ? kPalette[i] : 0;
      out.push_back(rgb & 0xFF), out.push_back((rgb >> 8) & 0xFF);
      out.push_back((rgb >> 16) & 0xFF), out.push_back(0);
    }
    for (int y = kHeight - 1; y >= 0; --y) {
      for (int x = 0; x < stride; ++x) out.push_back(x < kWidth ? pixels_[y * kWidth + x] : 0);
    }
    return out;
  }

 private:
  void put(int x, int y, Colour c) {
    if (x >= 0 && x < kWidth && y >= 0 && y < kHeight) pixels_[y * kWidth + x] = c;
  }
  std::vector<uint8_t> pixels_;
};

void drawBoard(Canvas& c) {
  c.rounded(14, 10, 262, 134, 10, boardEdge);
  c.rounded(17, 13, 259, 131, 8, board);
  for (int x : {26, 250})
    for (int y : {22, 122}) c.disc(x, y, 4, copper), c.disc(x, y, 2, background);

  // The 25-pin connector on the board's left edge: shell, insulator, two rows of pins.
  c.rounded(2, 28, 34, 116, 5, metal);
  c.rounded(8, 36, 28, 108, 4, chip);
  for (int i = 0; i < 13; ++i) c.disc(14, 40 + i * 5 + 2, 1, pin);
  for (int i = 0; i < 12; ++i) c.disc(22, 42 + i * 5 + 2, 1, pin);

  // Traces from the connector to the chip's pins.
  for (int i = 0; i < 5; ++i) {
    const int y = 48 + i * 12;
    c.fill(34, y, 60 + i * 6, y + 2, copper);
    c.fill(60 + i * 6, y < 72 ? 30 : y, 62 + i * 6, y < 72 ? y + 2 : 114, copper);
    c.fill(60 + i * 6, y < 72 ? 30 : 112, 100 + i * 8, y < 72 ? 32 : 114, copper);
  }

  // The chip: a 40-pin package with its notch and name.
  for (int i = 0; i < 18; ++i) {
    c.fill(96 + i * 7, 36, 100 + i * 7, 42, pin);
    c.fill(96 + i * 7, 102, 100 + i * 7, 108, pin);
  }
  c.fill(90, 42, 226, 102, chip);
  c.disc(97, 72, 4, boardEdge);
  c.text(158 - Canvas::textWidth("QM4870", 2) / 2, 58, "QM4870", 2, white);
  c.text(158 - Canvas::textWidth("VANTREL", 1) / 2, 82, "VANTREL", 1, pin);

  // Crystal and a power lamp.
  c.rounded(232, 50, 248, 76, 6, pin);
  c.rounded(235, 53, 245, 73, 4, metal);
  c.disc(240, 100, 5, led);
  c.disc(239, 99, 2, white);
}

void drawName(Canvas& c) {
  const int centre = 356;
  c.text(centre - Canvas::textWidth("VANTREL", 3) / 2, 14, "VANTREL", 3, ink);
  c.text(centre - Canvas::textWidth("QM4870", 4) / 2, 46, "QM4870", 4, board);
  c.text(centre - Canvas::textWidth("FLASH", 2) / 2, 90, "FLASH", 2, ink);
  c.text(centre - Canvas::textWidth("PROGRAMMER", 2) / 2, 110, "PROGRAMMER", 2, ink);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: draw_picture OUTPUT.bmp\n");
    return 2;
  }
  Canvas canvas;
  drawBoard(canvas);
  drawName(canvas);
  const std::vector<uint8_t> bytes = canvas.bmp();
  std::FILE* f = std::fopen(argv[1], "wb");
  if (f == nullptr) {
    std::perror(argv[1]);
    return 1;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  if (std::fclose(f) != 0 || !written) {
    std::perror(argv[1]);
    return 1;
  }
  return 0;
}
