// kesto-wiring [gpio] OUTPUT.png: draws a cable's wiring picture, the parallel port's
// (docs/wiring.png) or with gpio the Raspberry Pi's (docs/wiring-gpio.png).
#include <cstdio>
#include <string>

#include "packaging/wiring/draw_wiring.h"
#include "packaging/wiring/draw_wiring_gpio.h"

int main(int argc, char** argv) {
  const bool gpio = argc == 3 && std::string(argv[1]) == "gpio";
  if (argc != 2 && !gpio) {
    std::fprintf(stderr, "usage: kesto-wiring [gpio] OUTPUT.png\n");
    return 2;
  }
  std::string error;
  const kesto::icon::Image picture =
      gpio ? kesto::wiring::drawGpioWiring() : kesto::wiring::drawWiring();
  if (!kesto::icon::writePng(argv[argc - 1], picture, error)) {
    std::fprintf(stderr, "kesto-wiring: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
