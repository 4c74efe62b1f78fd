#include "packaging/wiring/draw_wiring_gpio.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "kesto/engine/gpio_wiring.h"
#include "packaging/wiring/cable_parts.h"

namespace kesto::wiring {
namespace {

using engine::GpioCableLine;
using engine::LineKind;

constexpr int kWidth = 1040;
constexpr int kHeight = 860;

constexpr Rgba kBoard{40, 120, 70, 255};

constexpr int kRowTop = 190;
constexpr int kRowPitch = 56;
constexpr int kPiLeft = 30;
constexpr int kPiRight = 390;
constexpr int kShifterLeft = 470;
constexpr int kShifterRight = 650;
constexpr int kHeaderLeft = 770;
constexpr int kHeaderRight = 1010;

Rgba colourOf(size_t index) {
  const GpioCableLine& line = engine::kGpioCableLines[index];
  return line.kind == LineKind::ground ? kInk : kSignalColours[index % std::size(kSignalColours)];
}

int rowY(size_t row) {
  return kRowTop + static_cast<int>(row) * kRowPitch;
}

void schematic(Canvas& c) {
  const size_t lines = std::size(engine::kGpioCableLines);
  const int bottom = rowY(lines + 1) - 10;
  box(c, kPiLeft, kRowTop - 34, kPiRight, bottom, "RASPBERRY PI (40-PIN HEADER)", kInk);
  box(c, kHeaderLeft, kRowTop - 34, kHeaderRight, bottom, "TARGET HEADER", kInk);
  // The shifter: on the signal lines only, and only for a target above 3.3 V.
  c.fill(kShifterLeft, kRowTop - 34, kShifterRight, rowY(lines - 1) - 24, kPaper);
  c.frame(kShifterLeft, kRowTop - 34, kShifterRight, rowY(lines - 1) - 24, 3, kWarning);
  c.text(kShifterLeft - 10, kRowTop - 82, "LEVEL SHIFTER", kText, kWarning);
  c.text(kShifterLeft - 10, kRowTop - 62, "FOR A TARGET ABOVE 3.3 V", kText, kWarning);
  for (size_t row = 0; row < lines; ++row) {
    const GpioCableLine& line = engine::kGpioCableLines[row];
    const Rgba colour = colourOf(row);
    const int y = rowY(row);
    c.text(kPiLeft + 14, y - 7, "PIN " + std::to_string(line.piPin), kText, kInk);
    if (line.bcm >= 0)
      c.text(kPiLeft + 120, y - 7, "GPIO" + std::to_string(line.bcm), kText, kGrey);
    c.text(kPiLeft + 230, y - 7, line.signal, kText, colour);
    c.text(kHeaderLeft + 18, y - 7, "PIN " + std::to_string(line.headerPin), kText, kInk);
    c.text(kHeaderLeft + 110, y - 7, line.signal, kText, colour);
    c.line(kPiRight, y, kHeaderLeft, y, 4, colour);
    if (line.kind != LineKind::ground) {
      // Through the shifter: A side at the Pi's 3.3 V, B side at the target's supply.
      c.fill(kShifterLeft + 40, y - 12, kShifterRight - 40, y + 12, kPaper);
      c.frame(kShifterLeft + 40, y - 12, kShifterRight - 40, y + 12, 2, colour);
      c.text(kShifterLeft + 52, y - 7, "A", kText, kInk);
      c.text(kShifterRight - 64, y - 7, "B", kText, kInk);
    }
    c.disc(kPiRight, y, 7, colour);
    c.disc(kHeaderLeft, y, 7, colour);
  }
  // The supplies: the shifter's A side from the Pi's 3.3 V, its B side from the target.
  const int y = rowY(lines);
  c.text(kPiLeft + 14, y - 7, "PIN " + std::to_string(engine::kPi3v3Pins[0]), kText, kInk);
  c.text(kPiLeft + 230, y - 7, "3.3 V", kText, kLow);
  c.line(kPiRight, y, kShifterLeft + 20, y, 4, kLow);
  c.line(kShifterLeft + 20, y, kShifterLeft + 20, rowY(lines - 1) - 24, 4, kLow);
  c.disc(kPiRight, y, 7, kLow);
  c.text(kHeaderLeft + 18, y - 7, "PIN " + std::to_string(engine::kHeaderSupplyPin), kText, kInk);
  c.text(kHeaderLeft + 110, y - 7, "VCC", kText, kWarning);
  c.line(kShifterRight - 20, y, kHeaderLeft, y, 4, kWarning);
  c.line(kShifterRight - 20, y, kShifterRight - 20, rowY(lines - 1) - 24, 4, kWarning);
  c.disc(kHeaderLeft, y, 7, kWarning);
  c.text(kShifterLeft - 50, y + 20, "SUPPLIES: SHIFTER ONLY", kText, kGrey);
}

// The Pi's header from above, the board's edge at the top: pin 1 (square) bottom left,
// odd pins in the lower row, even pins in the upper one.
void piHeaderFace(Canvas& c, int left, int top) {
  c.text(left, top, "THE PI'S HEADER FROM ABOVE, BOARD EDGE AT THE TOP", kText, kInk);
  const int pitch = 34;
  const int rowEven = top + 70;
  const int rowOdd = rowEven + pitch;
  c.fill(left, rowEven - 24, left + 20 * pitch + 16, rowOdd + 24, kBoard);
  for (int pin = 1; pin <= engine::kPiHeaderPins; ++pin) {
    const int x = left + 24 + (pin - 1) / 2 * pitch;
    const int y = pin % 2 == 1 ? rowOdd : rowEven;
    Rgba colour = kPaper;
    for (size_t i = 0; i < std::size(engine::kGpioCableLines); ++i) {
      if (engine::kGpioCableLines[i].piPin == pin) colour = colourOf(i);
    }
    if (pin == engine::kPi3v3Pins[0]) colour = kLow;
    if (pin == 1) {
      c.fill(x - 10, y - 10, x + 11, y + 11, kInk);
    } else {
      c.disc(x, y, 11, kInk);
    }
    c.disc(x, y, 7, colour);
    const std::string number = std::to_string(pin);
    const int labelY = pin % 2 == 1 ? y + 20 : y - 34;
    c.text(x - Canvas::textWidth(number, 1) / 2, labelY + 4, number, 1, kInk);
  }
  c.text(left, rowOdd + 46, "THE PI'S 5 V (PINS 2, 4) AND 3.3 V (1, 17) NEVER GO TO VCC", kText,
         kGrey);
}

std::vector<HeaderSignal> headerSignals() {
  std::vector<HeaderSignal> signals;
  for (size_t i = 0; i < std::size(engine::kGpioCableLines); ++i) {
    const auto& line = engine::kGpioCableLines[i];
    signals.push_back({line.signal, line.headerPin, colourOf(i)});
  }
  return signals;
}

}  // namespace

icon::Image drawGpioWiring() {
  Canvas c(kWidth, kHeight, kPaper);
  c.text(30, 24, "THE GPIO CABLE", 3, kInk);
  c.text(30, 62, "RASPBERRY PI HEADER TO THE QM4870'S PROGRAMMING HEADER", kText, kGrey);
  schematic(c);
  const int insetTop = rowY(std::size(engine::kGpioCableLines) + 1) + 40;
  piHeaderFace(c, kPiLeft, insetTop);
  headerFace(c, kHeaderLeft + 20, insetTop, headerSignals());
  const char* const warning[] = {
      "WARNING: THE PI'S GPIO IS 3.3 V AND NOT 5 V TOLERANT. A TARGET",
      "POWERED ABOVE 3.3 V NEEDS THE LEVEL SHIFTER; A 3.3 V TARGET IS WIRED",
      "STRAIGHT THROUGH. ONLY GROUND JOINS THE TARGET TO THE PI."};
  warningFrame(c, kWidth, kHeight, warning);
  return c.image();
}

}  // namespace kesto::wiring
