#include "packaging/wiring/draw_wiring_ftdi.h"

#include <iterator>
#include <string>
#include <vector>

#include "kesto/engine/ftdi_wiring.h"
#include "packaging/wiring/cable_parts.h"

namespace kesto::wiring {
namespace {

using engine::FtdiCableLine;
using engine::LineKind;

constexpr int kWidth = 1040;
constexpr int kHeight = 860;

constexpr Rgba kBoard{20, 80, 150, 255};

constexpr int kRowTop = 190;
constexpr int kRowPitch = 56;
constexpr int kAdapterLeft = 30;
constexpr int kAdapterRight = 390;
constexpr int kShifterLeft = 470;
constexpr int kShifterRight = 650;
constexpr int kHeaderLeft = 770;
constexpr int kHeaderRight = 1010;
// The breakout's pin row: AD0 to AD7, then 3.3 V and GND.
constexpr const char* kBreakoutPins[] = {"AD0", "AD1", "AD2", "AD3", "AD4",
                                         "AD5", "AD6", "AD7", "3V3", "GND"};

Rgba colourOf(size_t index) {
  const FtdiCableLine& line = engine::kFtdiCableLines[index];
  return line.kind == LineKind::ground ? kInk : kSignalColours[index % std::size(kSignalColours)];
}

int rowY(size_t row) {
  return kRowTop + static_cast<int>(row) * kRowPitch;
}

// The resistor that holds SCK low while the adapter lets it go, from the SCK line to
// ground beside the adapter, so that the adapter can keep the page writes' waits.
void pullDown(Canvas& c) {
  const size_t sck = 0;
  const Rgba colour = colourOf(sck);
  const int x = kAdapterRight + 40;
  const int y = rowY(sck);
  c.line(x, y, x, y + 10, 3, colour);
  c.fill(x - 6, y + 10, x + 6, y + 32, kPaper);
  c.frame(x - 6, y + 10, x + 6, y + 32, 2, kInk);
  c.line(x, y + 32, x, y + 38, 3, kInk);
  for (int bar = 0; bar < 3; ++bar) {
    const int half = 12 - 4 * bar;
    c.line(x - half, y + 38 + 4 * bar, x + half, y + 38 + 4 * bar, 2, kInk);
  }
  c.text(x + 10, y + 16, "10K", 1, kInk);
  const int below = rowY(std::size(engine::kFtdiCableLines) + 1) + 4;
  c.text(kAdapterLeft, below, "10 KOHM FROM SCK TO GND: THE ADAPTER KEEPS THE WAITS", kText, kGrey);
}

void schematic(Canvas& c) {
  const size_t lines = std::size(engine::kFtdiCableLines);
  const int bottom = rowY(lines + 1) - 10;
  box(c, kAdapterLeft, kRowTop - 34, kAdapterRight, bottom, "FT232H ADAPTER (ADBUS)", kInk);
  box(c, kHeaderLeft, kRowTop - 34, kHeaderRight, bottom, "TARGET HEADER", kInk);
  // The shifter: on the signal lines only, and only for a target above 3.3 V.
  c.fill(kShifterLeft, kRowTop - 34, kShifterRight, rowY(lines - 1) - 24, kPaper);
  c.frame(kShifterLeft, kRowTop - 34, kShifterRight, rowY(lines - 1) - 24, 3, kWarning);
  c.text(kShifterLeft - 10, kRowTop - 82, "LEVEL SHIFTER", kText, kWarning);
  c.text(kShifterLeft - 10, kRowTop - 62, "FOR A TARGET ABOVE 3.3 V", kText, kWarning);
  for (size_t row = 0; row < lines; ++row) {
    const FtdiCableLine& line = engine::kFtdiCableLines[row];
    const Rgba colour = colourOf(row);
    const int y = rowY(row);
    c.text(kAdapterLeft + 14, y - 7, line.pin, kText, kInk);
    if (line.kind != LineKind::ground) {
      c.text(kAdapterLeft + 100, y - 7, "ADBUS" + std::to_string(line.adbus), kText, kGrey);
    }
    c.text(kAdapterLeft + 250, y - 7, line.signal, kText, colour);
    c.text(kHeaderLeft + 18, y - 7, "PIN " + std::to_string(line.headerPin), kText, kInk);
    c.text(kHeaderLeft + 110, y - 7, line.signal, kText, colour);
    c.line(kAdapterRight, y, kHeaderLeft, y, 4, colour);
    if (line.kind != LineKind::ground) {
      // Through the shifter: A side at the adapter's 3.3 V, B side at the target's supply.
      c.fill(kShifterLeft + 40, y - 12, kShifterRight - 40, y + 12, kPaper);
      c.frame(kShifterLeft + 40, y - 12, kShifterRight - 40, y + 12, 2, colour);
      c.text(kShifterLeft + 52, y - 7, "A", kText, kInk);
      c.text(kShifterRight - 64, y - 7, "B", kText, kInk);
    }
    c.disc(kAdapterRight, y, 7, colour);
    c.disc(kHeaderLeft, y, 7, colour);
  }
  // The supplies: the shifter's A side from the adapter's 3.3 V, its B side from the target.
  const int y = rowY(lines);
  c.text(kAdapterLeft + 14, y - 7, "3V3", kText, kInk);
  c.text(kAdapterLeft + 250, y - 7, "3.3 V", kText, kLow);
  c.line(kAdapterRight, y, kShifterLeft + 20, y, 4, kLow);
  c.line(kShifterLeft + 20, y, kShifterLeft + 20, rowY(lines - 1) - 24, 4, kLow);
  c.disc(kAdapterRight, y, 7, kLow);
  c.text(kHeaderLeft + 18, y - 7, "PIN " + std::to_string(engine::kHeaderSupplyPin), kText, kInk);
  c.text(kHeaderLeft + 110, y - 7, "VCC", kText, kWarning);
  c.line(kShifterRight - 20, y, kHeaderLeft, y, 4, kWarning);
  c.line(kShifterRight - 20, y, kShifterRight - 20, rowY(lines - 1) - 24, 4, kWarning);
  c.disc(kHeaderLeft, y, 7, kWarning);
  c.text(kShifterLeft - 50, y + 20, "SUPPLIES: SHIFTER ONLY", kText, kGrey);
  pullDown(c);
}

// The breakout board from above, USB socket to the left: its row of pins with the
// cable's in their colours.
void breakoutFace(Canvas& c, int left, int top) {
  c.text(left, top, "THE FT232H BREAKOUT FROM ABOVE", kText, kInk);
  const int pitch = 44;
  const int boardTop = top + 34;
  const int rowY = boardTop + 52;
  const int pins = static_cast<int>(std::size(kBreakoutPins));
  c.fill(left, boardTop, left + 90 + pins * pitch, boardTop + 90, kBoard);
  c.fill(left - 14, boardTop + 26, left + 40, boardTop + 64, kGrey);
  c.text(left + 2, boardTop + 38, "USB", kText, kInk);
  for (int i = 0; i < pins; ++i) {
    const int x = left + 80 + i * pitch;
    Rgba colour = kPaper;
    for (size_t n = 0; n < std::size(engine::kFtdiCableLines); ++n) {
      if (std::string(engine::kFtdiCableLines[n].pin) == kBreakoutPins[i]) colour = colourOf(n);
    }
    if (std::string(kBreakoutPins[i]) == "3V3") colour = kLow;
    c.disc(x, rowY, 11, kInk);
    c.disc(x, rowY, 7, colour);
    c.text(x - Canvas::textWidth(kBreakoutPins[i], 1) / 2, rowY - 32, kBreakoutPins[i], 1, kPaper);
  }
}

std::vector<HeaderSignal> headerSignals() {
  std::vector<HeaderSignal> signals;
  for (size_t i = 0; i < std::size(engine::kFtdiCableLines); ++i) {
    const auto& line = engine::kFtdiCableLines[i];
    signals.push_back({line.signal, line.headerPin, colourOf(i)});
  }
  return signals;
}

}  // namespace

icon::Image drawFtdiWiring() {
  Canvas c(kWidth, kHeight, kPaper);
  c.text(30, 24, "THE FTDI CABLE", 3, kInk);
  c.text(30, 62, "FT232H ADAPTER TO THE QM4870'S PROGRAMMING HEADER", kText, kGrey);
  schematic(c);
  const int insetTop = rowY(std::size(engine::kFtdiCableLines) + 1) + 40;
  breakoutFace(c, kAdapterLeft + 14, insetTop);
  headerFace(c, kHeaderLeft + 20, insetTop, headerSignals());
  const char* const warning[] = {
      "WARNING: THE ADAPTER'S PINS ARE 3.3 V AND NOT 5 V TOLERANT. A TARGET",
      "POWERED ABOVE 3.3 V NEEDS THE LEVEL SHIFTER; A 3.3 V TARGET IS WIRED",
      "STRAIGHT THROUGH. ONLY GROUND JOINS THE TARGET TO THE ADAPTER."};
  warningFrame(c, kWidth, kHeight, warning);
  return c.image();
}

}  // namespace kesto::wiring
