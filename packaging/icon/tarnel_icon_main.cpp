// tarnel-icon FOLDER SIZE...: writes FOLDER/SIZExSIZE/apps/tarnel.png for each size, the
// layout of an icon theme.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "packaging/icon/draw_icon.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: tarnel-icon FOLDER SIZE...\n");
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    char* end = nullptr;
    const long size = std::strtol(argv[i], &end, 10);
    if (*end != '\0' || size < 1 || size > 1024) {
      std::fprintf(stderr, "tarnel-icon: size \"%s\" is not 1 to 1024\n", argv[i]);
      return 2;
    }
    const std::string side = std::to_string(size);
    const std::filesystem::path folder =
        std::filesystem::path(argv[1]) / (side + "x" + side) / "apps";
    std::error_code made;
    std::filesystem::create_directories(folder, made);
    std::string error;
    if (made ||
        !kesto::icon::writePng((folder / "tarnel.png").string(),
                               kesto::icon::drawTarnelIcon(static_cast<int>(size)), error)) {
      std::fprintf(stderr, "tarnel-icon: %s\n", made ? made.message().c_str() : error.c_str());
      return 1;
    }
  }
  return 0;
}
