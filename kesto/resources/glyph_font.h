// The 5 x 7 capital font the build's pictures write in: the dialog's picture and the
// documents' wiring pictures.
#pragma once

#include <string_view>

namespace kesto::resources {

constexpr int kGlyphWidth = 5;
constexpr int kGlyphHeight = 7;
// A letter's width with the empty column that follows it.
constexpr int kGlyphAdvance = kGlyphWidth + 1;

// One string per row, '#' for a dot.
struct Glyph {
  char letter;
  const char* rows[kGlyphHeight];
};

// The glyph of c, a small letter read as its capital. A character the font lacks stops
// the program: a picture with a gap in its text would pass unseen.
const Glyph& glyphFor(char c);

// Calls dot(column, row) for each dot of the text, its columns counted from the first
// letter's left edge, one empty column between letters.
template <typename Dot>
void textDots(std::string_view text, Dot dot) {
  int left = 0;
  for (const char c : text) {
    const Glyph& g = glyphFor(c);
    for (int row = 0; row < kGlyphHeight; ++row) {
      for (int column = 0; column < kGlyphWidth; ++column) {
        if (g.rows[row][column] == '#') dot(left + column, row);
      }
    }
    left += kGlyphAdvance;
  }
}

// The text's width in columns, from its first dot column to its last letter's right edge.
constexpr int textColumns(std::string_view text) {
  return static_cast<int>(text.size()) * kGlyphAdvance - 1;
}

}  // namespace kesto::resources
