// The pictures' font: every glyph a 5 x 7 grid of dots, the letters whose printed shape
// is symmetric drawn so, small letters as capitals, and no text with a gap in it.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "kesto/resources/glyph_font.h"

namespace kesto::resources {
namespace {

const std::string kAll = " ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-(),.:;'/";

std::vector<std::string> rowsOf(char c) {
  const Glyph& g = glyphFor(c);
  return std::vector<std::string>(std::begin(g.rows), std::end(g.rows));
}

TEST(GlyphFont, EveryGlyphIsFiveBySevenDotsOfItsOwnCharacter) {
  std::set<std::vector<std::string>> shapes;
  for (const char c : kAll) {
    SCOPED_TRACE(std::string(1, c));
    EXPECT_EQ(glyphFor(c).letter, c);
    for (const std::string& row : rowsOf(c)) {
      EXPECT_EQ(row.size(), static_cast<size_t>(kGlyphWidth)) << row;
      EXPECT_EQ(row.find_first_not_of("#."), std::string::npos) << row;
    }
    EXPECT_TRUE(shapes.insert(rowsOf(c)).second) << "the same shape as another character";
  }
}

// Turned half round or mirrored left to right, these read as themselves in print.
TEST(GlyphFont, SymmetricLettersAreDrawnSymmetric) {
  for (const char c : std::string("HINOSXZ08")) {
    SCOPED_TRACE(std::string(1, c));
    const std::vector<std::string> rows = rowsOf(c);
    for (int row = 0; row < kGlyphHeight; ++row) {
      const std::string& opposite = rows[kGlyphHeight - 1 - row];
      EXPECT_EQ(rows[row], std::string(opposite.rbegin(), opposite.rend())) << "row " << row;
    }
  }
  for (const char c : std::string("AHIMOTUVWXY8")) {
    SCOPED_TRACE(std::string(1, c));
    for (const std::string& row : rowsOf(c)) {
      EXPECT_EQ(row, std::string(row.rbegin(), row.rend()));
    }
  }
}

TEST(GlyphFont, ASmallLetterIsItsCapital) {
  EXPECT_EQ(&glyphFor('n'), &glyphFor('N'));
  EXPECT_EQ(&glyphFor('q'), &glyphFor('Q'));
}

TEST(GlyphFont, TextDotsLieInTheirLettersColumnsAndTheWidthEndsAtTheLastLetter) {
  std::vector<std::pair<int, int>> dots;
  textDots("I-", [&](int column, int row) { dots.emplace_back(column, row); });
  // The I's dots, then the dash's row 3 one advance to the right.
  ASSERT_FALSE(dots.empty());
  std::vector<std::pair<int, int>> dash;
  for (const auto& [column, row] : dots) {
    if (column >= kGlyphAdvance) dash.emplace_back(column, row);
    EXPECT_NE(column, kGlyphWidth) << "a dot in the gap between letters";
  }
  const std::vector<std::pair<int, int>> expected = {{6, 3}, {7, 3}, {8, 3}, {9, 3}, {10, 3}};
  EXPECT_EQ(dash, expected);
  EXPECT_EQ(textColumns("I-"), 11);
  EXPECT_EQ(textColumns("Q"), kGlyphWidth);
}

TEST(GlyphFontDeathTest, ACharacterTheFontLacksStopsTheProgram) {
  EXPECT_EXIT(textDots("A~", [](int, int) {}), ::testing::ExitedWithCode(1), "no glyph for '~'");
}

}  // namespace
}  // namespace kesto::resources
