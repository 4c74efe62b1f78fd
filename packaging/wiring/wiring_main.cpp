// kesto-wiring OUTPUT.png: draws the cable's wiring picture (docs/wiring.png).
#include <cstdio>
#include <string>

#include "packaging/wiring/draw_wiring.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: kesto-wiring OUTPUT.png\n");
    return 2;
  }
  std::string error;
  if (!kesto::icon::writePng(argv[1], kesto::wiring::drawWiring(), error)) {
    std::fprintf(stderr, "kesto-wiring: %s\n", error.c_str());
    return 1;
  }
  return 0;
}
