#include "packaging/wiring/draw_wiring.h"

#include <string>
#include <vector>

#include "kesto/engine/spi_lines.h"
#include "packaging/wiring/canvas.h"
#include "portkit/registers.h"

namespace kesto::wiring {
namespace {

using engine::CableLine;
using engine::LineKind;

constexpr int kWidth = 1040;
constexpr int kHeight = 720;
constexpr int kText = 2;  // font scale of the labels

constexpr Rgba kPaper{255, 255, 255, 255};
constexpr Rgba kInk{30, 36, 44, 255};
constexpr Rgba kGrey{150, 156, 164, 255};
constexpr Rgba kPale{226, 230, 235, 255};
constexpr Rgba kShell{196, 202, 210, 255};
constexpr Rgba kSupply{200, 40, 40, 255};
// The signal lines' colours, in the table's order.
constexpr Rgba kSignalColours[] = {
    {230, 120, 20, 255}, {30, 100, 210, 255}, {30, 150, 70, 255}, {140, 60, 180, 255}};

// The schematic's rows: the wired lines in the table's order, ground last.
constexpr int kRowTop = 170;
constexpr int kRowPitch = 56;
constexpr int kPortLeft = 30;
constexpr int kPortRight = 420;
constexpr int kResistorLeft = 520;
constexpr int kResistorRight = 650;
constexpr int kHeaderLeft = 790;
constexpr int kHeaderRight = 1010;

struct Drawn {
  const CableLine* line;
  Rgba colour;
};

std::vector<Drawn> wiredLines() {
  std::vector<Drawn> lines;
  size_t signal = 0;
  for (const CableLine& line : engine::kCableLines) {
    if (line.kind == LineKind::toDevice || line.kind == LineKind::fromDevice) {
      lines.push_back({&line, kSignalColours[signal++ % std::size(kSignalColours)]});
    }
  }
  for (const CableLine& line : engine::kCableLines) {
    if (line.kind == LineKind::ground) lines.push_back({&line, kInk});
  }
  return lines;
}

std::string pinsText(const CableLine& line) {
  return line.firstPin == line.lastPin
             ? "PIN " + std::to_string(line.firstPin)
             : "PINS " + std::to_string(line.firstPin) + "-" + std::to_string(line.lastPin);
}

std::string bitText(const CableLine& line) {
  if (line.kind == LineKind::ground) return "";
  int bit = 0;
  while ((line.bit >> bit) != 1) ++bit;
  return (line.reg == portkit::kDataOffset ? "DATA BIT " : "STATUS BIT ") + std::to_string(bit);
}

int rowY(size_t row) {
  return kRowTop + static_cast<int>(row) * kRowPitch;
}

// A box with a caption above it.
void box(Canvas& c, int left, int top, int right, int bottom, const std::string& caption) {
  c.fill(left, top, right, bottom, kPale);
  c.frame(left, top, right, bottom, 2, kInk);
  c.text(left, top - 24, caption, kText, kInk);
}

void groundSymbol(Canvas& c, int x, int y) {
  c.line(x, y, x, y + 14, 3, kInk);
  for (int i = 0; i < 3; ++i) c.fill(x - 14 + 5 * i, y + 14 + 6 * i, x + 15 - 5 * i, y + 17 + 6 * i, kInk);
}

void schematic(Canvas& c, const std::vector<Drawn>& lines) {
  const int bottom = rowY(lines.size()) - 10;
  box(c, kPortLeft, kRowTop - 34, kPortRight, bottom, "PC PARALLEL PORT (DB-25)");
  box(c, kHeaderLeft, kRowTop - 34, kHeaderRight, bottom + kRowPitch, "TARGET HEADER");
  for (size_t row = 0; row < lines.size(); ++row) {
    const CableLine& line = *lines[row].line;
    const Rgba colour = lines[row].colour;
    const int y = rowY(row);
    c.text(kPortLeft + 14, y - 7, pinsText(line), kText, kInk);
    c.text(kPortLeft + 146, y - 7, line.signal, kText, colour);
    c.text(kPortLeft + 224, y - 7, bitText(line), kText, kGrey);
    c.text(kHeaderLeft + 18, y - 7, "PIN " + std::to_string(line.headerPin), kText, kInk);
    c.text(kHeaderLeft + 110, y - 7, line.signal, kText, colour);
    if (line.seriesOhms != 0) {
      c.line(kPortRight, y, kResistorLeft, y, 4, colour);
      c.line(kResistorRight, y, kHeaderLeft, y, 4, colour);
      c.fill(kResistorLeft, y - 14, kResistorRight, y + 14, kPaper);
      c.frame(kResistorLeft, y - 14, kResistorRight, y + 14, 3, colour);
      const std::string ohms = std::to_string(line.seriesOhms) + " OHM";
      c.text((kResistorLeft + kResistorRight - Canvas::textWidth(ohms, kText)) / 2, y - 7, ohms,
             kText, kInk);
    } else {
      c.line(kPortRight, y, kHeaderLeft, y, 4, colour);
      groundSymbol(c, (kResistorLeft + kResistorRight) / 2, y);
    }
    c.disc(kPortRight, y, 7, colour);
    c.disc(kHeaderLeft, y, 7, colour);
  }
  // The header's supply pin: the target's own supply, not the PC's.
  const int y = rowY(lines.size());
  c.text(kHeaderLeft + 18, y - 7, "PIN " + std::to_string(engine::kHeaderSupplyPin), kText, kInk);
  c.text(kHeaderLeft + 110, y - 7, "VCC", kText, kSupply);
  c.text(kResistorLeft - 70, y - 7, "NOT CONNECTED TO THE PC", kText, kGrey);
  const int supplyX = kHeaderRight - 40;
  const int supplyTop = y + 48;
  c.line(supplyX, y, supplyX, supplyTop, 4, kSupply);
  c.disc(supplyX, y, 7, kSupply);
  c.fill(kHeaderLeft, supplyTop, kHeaderRight, supplyTop + 60, kPaper);
  c.frame(kHeaderLeft, supplyTop, kHeaderRight, supplyTop + 60, 3, kSupply);
  c.text(kHeaderLeft + 14, supplyTop + 14, "THE TARGET'S", kText, kSupply);
  c.text(kHeaderLeft + 14, supplyTop + 34, "OWN SUPPLY", kText, kSupply);
}

// The colour of a connector pin: its line's, or pale for a pin the cable leaves open.
Rgba pinColour(const std::vector<Drawn>& lines, int pin) {
  for (const Drawn& d : lines) {
    if (pin >= d.line->firstPin && pin <= d.line->lastPin) return d.colour;
  }
  return kPaper;
}

// The PC's socket as one looks at it from behind the PC: pins 13 to 1 above, 25 to 14
// below.
void socketFace(Canvas& c, const std::vector<Drawn>& lines, int left, int top) {
  c.text(left, top, "THE PC'S SOCKET, SEEN FROM", kText, kInk);
  c.text(left, top + 20, "BEHIND THE PC", kText, kInk);
  const int shellTop = top + 56;
  const int centre = left + 190;
  c.trapezoid(shellTop, shellTop + 96, centre - 176, centre + 176, centre - 150, centre + 150,
              kShell);
  for (int pin = 1; pin <= 25; ++pin) {
    const bool upper = pin <= 13;
    const int x = centre + (upper ? 14 - 2 * pin : 39 - 2 * pin) * 12;
    const int y = shellTop + (upper ? 28 : 68);
    c.disc(x, y, 8, kInk);
    c.disc(x, y, 6, pinColour(lines, pin));
    if (pin == 1 || pin == 13 || pin == 14 || pin == 25) {
      const std::string number = std::to_string(pin);
      c.text(x - Canvas::textWidth(number, kText) / 2, upper ? y - 42 : y + 32, number, kText,
             kInk);
    }
  }
}

// The header from above: odd pins in the left column, pin 1 on a square pad.
void headerFace(Canvas& c, const std::vector<Drawn>& lines, int left, int top) {
  c.text(left, top, "THE HEADER, SEEN FROM", kText, kInk);
  c.text(left, top + 20, "ABOVE THE BOARD", kText, kInk);
  const int padX[] = {left + 120, left + 160};
  for (int pin = 1; pin <= engine::kHeaderPins; ++pin) {
    const int column = (pin - 1) % 2;
    const int y = top + 66 + (pin - 1) / 2 * 36;
    Rgba colour = kSupply;
    std::string name = "VCC";
    for (const Drawn& d : lines) {
      if (d.line->headerPin == pin) {
        colour = d.colour;
        name = d.line->signal;
      }
    }
    if (pin == 1) {
      c.fill(padX[column] - 9, y - 9, padX[column] + 10, y + 10, kInk);
    } else {
      c.disc(padX[column], y, 10, kInk);
    }
    c.disc(padX[column], y, 6, colour);
    const std::string label = column == 0 ? name + " " + std::to_string(pin)
                                          : std::to_string(pin) + " " + name;
    const int x = column == 0 ? padX[0] - 18 - Canvas::textWidth(label, kText) : padX[1] + 18;
    c.text(x, y - 7, label, kText, colour);
  }
}

std::string openPins() {
  std::string text = "PINS";
  std::vector<int> pins;
  for (const CableLine& line : engine::kCableLines) {
    if (line.kind == LineKind::unwired) pins.push_back(line.firstPin);
  }
  for (size_t i = 0; i < pins.size(); ++i) {
    text += (i == 0 ? " " : i + 1 == pins.size() ? " AND " : ", ") + std::to_string(pins[i]);
  }
  return text + " ARE LEFT OPEN.";
}

}  // namespace

icon::Image drawWiring() {
  Canvas c(kWidth, kHeight, kPaper);
  c.text(30, 24, "THE PROGRAMMING CABLE", 3, kInk);
  c.text(30, 62, "PC PARALLEL PORT TO THE QM4870'S PROGRAMMING HEADER", kText, kGrey);
  const std::vector<Drawn> lines = wiredLines();
  schematic(c, lines);
  const int insetTop = rowY(lines.size()) + 60;
  socketFace(c, lines, kPortLeft, insetTop);
  headerFace(c, lines, kResistorLeft - 60, insetTop);
  c.text(30, kHeight - 34, "ONLY GROUND JOINS THE TARGET TO THE PC. " + openPins(), kText, kInk);
  return c.image();
}

}  // namespace kesto::wiring
