#include "packaging/wiring/cable_parts.h"

#include "kesto/engine/spi_lines.h"

namespace kesto::wiring {

void box(Canvas& c, int left, int top, int right, int bottom, const std::string& caption,
         Rgba colour) {
  c.fill(left, top, right, bottom, kPale);
  c.frame(left, top, right, bottom, 2, colour);
  c.text(left, top - 24, caption, kText, colour);
}

void headerFace(Canvas& c, int left, int top, std::span<const HeaderSignal> signals) {
  c.text(left, top, "THE TARGET'S HEADER", kText, kInk);
  const int padX[] = {left + 100, left + 140};
  for (int pin = 1; pin <= engine::kHeaderPins; ++pin) {
    const int column = (pin - 1) % 2;
    const int y = top + 50 + (pin - 1) / 2 * 36;
    Rgba colour = kWarning;
    std::string name = "VCC";
    for (const HeaderSignal& signal : signals) {
      if (signal.headerPin != pin) continue;
      colour = signal.colour;
      name = signal.signal;
    }
    if (pin == 1) {
      c.fill(padX[column] - 9, y - 9, padX[column] + 10, y + 10, kInk);
    } else {
      c.disc(padX[column], y, 10, kInk);
    }
    c.disc(padX[column], y, 6, colour);
    const std::string label =
        column == 0 ? name + " " + std::to_string(pin) : std::to_string(pin) + " " + name;
    const int x = column == 0 ? padX[0] - 18 - Canvas::textWidth(label, kText) : padX[1] + 18;
    c.text(x, y - 7, label, kText, colour);
  }
}

void warningFrame(Canvas& c, int width, int height, std::span<const char* const> lines) {
  c.frame(20, height - 100, width - 20, height - 14, 3, kWarning);
  for (size_t i = 0; i < lines.size(); ++i) {
    c.text(36, height - 86 + 22 * static_cast<int>(i), lines[i], kText, kWarning);
  }
}

}  // namespace kesto::wiring
