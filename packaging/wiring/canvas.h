// A plain drawing surface for the documentation's pictures: filled shapes, lines and
// text in a 5 x 7 capital font, on an RGBA image for the PNG writer.
#pragma once

#include <string_view>

#include "packaging/icon/png_file.h"

namespace kesto::wiring {

using icon::Image;
using icon::Rgba;

class Canvas {
 public:
  Canvas(int width, int height, Rgba background);

  void fill(int left, int top, int right, int bottom, Rgba colour);
  // An outline of the given thickness inside the rectangle.
  void frame(int left, int top, int right, int bottom, int thickness, Rgba colour);
  // Rows from top to bottom whose ends run straight from the top edge's to the bottom's.
  void trapezoid(int top, int bottom, int topLeft, int topRight, int bottomLeft,
                 int bottomRight, Rgba colour);
  void disc(int x, int y, int radius, Rgba colour);
  // A line of the given thickness between two points.
  void line(int x0, int y0, int x1, int y1, int thickness, Rgba colour);
  // Text from its top left corner, each dot of the font scale x scale pixels; letters
  // are read as capitals, and a character the font lacks stops the program. Gives the
  // x just after the text.
  int text(int x, int y, std::string_view s, int scale, Rgba colour);
  static int textWidth(std::string_view s, int scale);

  const Image& image() const { return image_; }

 private:
  void put(int x, int y, Rgba colour);
  Image image_;
};

}  // namespace kesto::wiring
