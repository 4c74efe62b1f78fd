// kesto-wiring [gpio|ftdi] OUTPUT.png: draws a cable's wiring picture, the parallel
// port's (docs/wiring.png), with gpio the Raspberry Pi's (docs/wiring-gpio.png) or with
// ftdi the FT232H adapter's (docs/wiring-ftdi.png).
#include <cstdio>
#include <string>

#include "packaging/wiring/draw_wiring.h"
#include "packaging/wiring/draw_wiring_ftdi.h"
#include "packaging/wiring/draw_wiring_gpio.h"

namespace {

struct Picture {
  const char* cable;
  kesto::icon::Image (*draw)();
};
constexpr Picture kPictures[] = {{"gpio", kesto::wiring::drawGpioWiring},
                                 {"ftdi", kesto::wiring::drawFtdiWiring}};

}  // namespace

int main(int argc, char** argv) {
  kesto::icon::Image (*draw)() = argc == 2 ? kesto::wiring::drawWiring : nullptr;
  for (const Picture& picture : kPictures) {
    if (argc == 3 && std::string(argv[1]) == picture.cable) draw = picture.draw;
  }
  if (draw == nullptr) {
    std::fprintf(stderr, "usage: kesto-wiring [gpio|ftdi] OUTPUT.png\n");
    return 2;
  }
  std::string error;
  if (!kesto::icon::writePng(argv[argc - 1], draw(), error)) {
    std::fprintf(stderr, "kesto-wiring: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
