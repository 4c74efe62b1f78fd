#include "packaging/wiring/canvas.h"

#include <algorithm>
#include <cstdlib>

#include "kesto/resources/glyph_font.h"

namespace kesto::wiring {

Canvas::Canvas(int width, int height, Rgba background)
    : image_{width, height, std::vector<Rgba>(static_cast<size_t>(width * height), background)} {}

void Canvas::put(int x, int y, Rgba colour) {
  if (x < 0 || y < 0 || x >= image_.width || y >= image_.height) return;
  image_.pixels[static_cast<size_t>(y * image_.width + x)] = colour;
}

void Canvas::fill(int left, int top, int right, int bottom, Rgba colour) {
  for (int y = top; y < bottom; ++y) {
    for (int x = left; x < right; ++x) put(x, y, colour);
  }
}

void Canvas::frame(int left, int top, int right, int bottom, int thickness, Rgba colour) {
  fill(left, top, right, top + thickness, colour);
  fill(left, bottom - thickness, right, bottom, colour);
  fill(left, top, left + thickness, bottom, colour);
  fill(right - thickness, top, right, bottom, colour);
}

void Canvas::trapezoid(int top, int bottom, int topLeft, int topRight, int bottomLeft,
                       int bottomRight, Rgba colour) {
  const int rows = std::max(bottom - top, 1);
  for (int y = top; y < bottom; ++y) {
    const int at = y - top;
    fill(topLeft + (bottomLeft - topLeft) * at / rows, y,
         topRight + (bottomRight - topRight) * at / rows, y + 1, colour);
  }
}

void Canvas::disc(int x, int y, int radius, Rgba colour) {
  for (int dy = -radius; dy <= radius; ++dy) {
    for (int dx = -radius; dx <= radius; ++dx) {
      if (dx * dx + dy * dy <= radius * radius) put(x + dx, y + dy, colour);
    }
  }
}

void Canvas::line(int x0, int y0, int x1, int y1, int thickness, Rgba colour) {
  // Bresenham's walk, a square of the thickness at every step.
  const int dx = std::abs(x1 - x0);
  const int dy = -std::abs(y1 - y0);
  const int sx = x0 < x1 ? 1 : -1;
  const int sy = y0 < y1 ? 1 : -1;
  const int half = thickness / 2;
  int error = dx + dy;
  for (;;) {
    fill(x0 - half, y0 - half, x0 - half + thickness, y0 - half + thickness, colour);
    if (x0 == x1 && y0 == y1) return;
    const int twice = 2 * error;
    if (twice >= dy) {
      error += dy;
      x0 += sx;
    }
    if (twice <= dx) {
      error += dx;
      y0 += sy;
    }
  }
}

int Canvas::text(int x, int y, std::string_view s, int scale, Rgba colour) {
  resources::textDots(s, [&](int column, int row) {
    fill(x + column * scale, y + row * scale, x + (column + 1) * scale, y + (row + 1) * scale,
         colour);
  });
  return x + static_cast<int>(s.size()) * resources::kGlyphAdvance * scale;
}

int Canvas::textWidth(std::string_view s, int scale) {
  return resources::textColumns(s) * scale;
}

}  // namespace kesto::wiring
