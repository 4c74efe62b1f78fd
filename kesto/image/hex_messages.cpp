#include "kesto/image/hex_messages.h"

#include <cstdio>
#include <string>

#include "standins/message_box.h"

namespace kesto::image {
namespace {

constexpr char kCaption[] = "Vantrel SPI Programmer Error";
constexpr char kFileName[] = "%s";

}  // namespace

int showHexMessage(const char* text, const char* path, const char* cause) {
  if (cause != nullptr) std::fprintf(stderr, "%s: %s\n", path, cause);
  // Called on failure paths, some of them out of memory: no exception may leave here.
  try {
    std::string message = text;
    const size_t at = message.find(kFileName);
    if (at != std::string::npos) message.replace(at, sizeof kFileName - 1, path);
    return standins::messageBox(message, kCaption, standins::kMbOk | standins::kMbTaskModal);
  } catch (...) {
    std::fprintf(stderr, "%s: ", kCaption);
    std::fprintf(stderr, text, path);
    std::fputc('\n', stderr);
    return standins::kIdOk;
  }
}

}  // namespace kesto::image
