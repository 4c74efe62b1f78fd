// What the pictures of the cables on 3.3 V pins (the gpio and FTDI cables) share: their
// colours, a captioned box, the target's header from above and the warning's frame.
#pragma once

#include <span>
#include <string>

#include "packaging/wiring/canvas.h"

namespace kesto::wiring {

constexpr int kText = 2;
constexpr Rgba kPaper{255, 255, 255, 255};
constexpr Rgba kInk{30, 36, 44, 255};
constexpr Rgba kGrey{150, 156, 164, 255};
constexpr Rgba kPale{226, 230, 235, 255};
constexpr Rgba kWarning{200, 40, 40, 255};
constexpr Rgba kLow{190, 160, 0, 255};  // the host's 3.3 V
// The signal lines' colours, in the cable table's order, as on the parallel-port picture.
constexpr Rgba kSignalColours[] = {
    {230, 120, 20, 255}, {30, 100, 210, 255}, {30, 150, 70, 255}, {140, 60, 180, 255}};

// A box with a caption above it.
void box(Canvas& c, int left, int top, int right, int bottom, const std::string& caption,
         Rgba colour);

// A signal as the target's header shows it.
struct HeaderSignal {
  const char* signal;
  int headerPin;
  Rgba colour;
};

// The target's header from above: odd pins left, pin 1 on a square pad, a pin no signal
// names being VCC.
void headerFace(Canvas& c, int left, int top, std::span<const HeaderSignal> signals);

// The warning's three lines in a red frame along the picture's foot.
void warningFrame(Canvas& c, int width, int height, std::span<const char* const> lines);

}  // namespace kesto::wiring
