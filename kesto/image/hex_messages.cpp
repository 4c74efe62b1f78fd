#include "kesto/image/hex_messages.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "standins/message_box.h"

namespace kesto::image {
namespace {

constexpr char kCaption[] = "Vantrel SPI Programmer Error";

}  // namespace

int showHexMessage(platform::NamedText text, const char* path, const char* cause) {
  if (cause != nullptr) std::fprintf(stderr, "%s: %s\n", path, cause);
  // Called on failure paths, some of them out of memory: no exception may leave here.
  try {
    return standins::messageBox(text.with(path), kCaption, standins::kMbOk | standins::kMbTaskModal);
  } catch (...) {
    // No memory for the text: its pieces go out as they are.
    const char* at = std::strstr(text.text(), "%s");
    std::fprintf(stderr, "%s: %.*s%s%s\n", kCaption, static_cast<int>(at - text.text()),
                 text.text(), path, at + 2);
    return standins::kIdOk;
  }
}

}  // namespace kesto::image
