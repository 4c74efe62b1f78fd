#include "packaging/icon/draw_icon.h"

#include <algorithm>
#include <cmath>

namespace kesto::icon {
namespace {

constexpr double kCanvas = 256.0;
constexpr int kSamples = 8;  // per pixel and axis, for smooth edges at small sizes

struct Box {
  double left, top, right, bottom, radius;
  bool holds(double x, double y) const {
    if (x < left || x >= right || y < top || y >= bottom) return false;
    // Outside a corner's quarter circle when beyond both of its edges.
    const double cx = std::clamp(x, left + radius, right - radius);
    const double cy = std::clamp(y, top + radius, bottom - radius);
    return std::hypot(x - cx, y - cy) <= radius;
  }
};

struct Circle {
  double x, y, radius;
  bool holds(double px, double py) const { return std::hypot(px - x, py - y) <= radius; }
};

// The arrow's head, pointing down: a triangle over [left, right] from top to tip.
struct Head {
  double left, right, top, tipY;
  bool holds(double x, double y) const {
    if (y < top || y > tipY) return false;
    const double half = (right - left) / 2 * (tipY - y) / (tipY - top);
    return std::abs(x - (left + right) / 2) <= half;
  }
};

constexpr Rgba kPin{201, 206, 214, 255};
constexpr Rgba kBody{43, 48, 56, 255};
constexpr Rgba kNotch{74, 81, 92, 255};
constexpr Rgba kDot{125, 133, 145, 255};
constexpr Rgba kArrow{245, 166, 35, 255};
constexpr Rgba kWritten{92, 201, 107, 255};
constexpr Rgba kClear{0, 0, 0, 0};

constexpr Box kBodyBox{52, 32, 204, 224, 14};
constexpr int kPinsPerSide = 6;

// The colour at a point of the canvas: the topmost shape that holds it.
Rgba colourAt(double x, double y) {
  if (kBodyBox.holds(x, y)) {
    if (Circle{128, 32, 16}.holds(x, y)) return kNotch;
    if (Circle{76, 56, 7}.holds(x, y)) return kDot;
    if (Box{114, 70, 142, 142, 0}.holds(x, y) || Head{86, 170, 136, 186}.holds(x, y)) {
      return kArrow;
    }
    if (Box{84, 196, 172, 206, 3}.holds(x, y)) return kWritten;
    return kBody;
  }
  for (int i = 0; i < kPinsPerSide; ++i) {
    const double top = 50 + i * 28;
    if (Box{24, top, 60, top + 14, 2}.holds(x, y) || Box{196, top, 232, top + 14, 2}.holds(x, y)) {
      return kPin;
    }
  }
  return kClear;
}

}  // namespace

Image drawTarnelIcon(int size) {
  Image image{size, size, std::vector<Rgba>(static_cast<size_t>(size * size))};
  const double unit = kCanvas / size / kSamples;
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      // Colours weighted by their cover, so that edges blend into the clear background.
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < kSamples; ++sy) {
        for (int sx = 0; sx < kSamples; ++sx) {
          const Rgba c =
              colourAt((px * kSamples + sx + 0.5) * unit, (py * kSamples + sy + 0.5) * unit);
          r += c.r * c.a;
          g += c.g * c.a;
          b += c.b * c.a;
          a += c.a;
        }
      }
      Rgba& out = image.pixels[static_cast<size_t>(py * size + px)];
      if (a > 0) {
        out = {static_cast<uint8_t>(std::lround(r / a)), static_cast<uint8_t>(std::lround(g / a)),
               static_cast<uint8_t>(std::lround(b / a)),
               static_cast<uint8_t>(std::lround(a / (kSamples * kSamples)))};
      } else {
        out = kClear;
      }
    }
  }
  return image;
}

}  // namespace kesto::icon
