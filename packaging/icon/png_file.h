// Writes an 8-bit RGBA image as a PNG file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kesto::icon {

struct Rgba {
  uint8_t r, g, b, a;
};

struct Image {
  int width;
  int height;
  std::vector<Rgba> pixels;  // rows from the top, width * height of them
};

// False, with the reason in error, when the file cannot be written.
bool writePng(const std::string& path, const Image& image, std::string& error);

}  // namespace kesto::icon
