#include "kesto/image/image_messages.h"

#include <cstdio>

#include "standins/message_box.h"

namespace kesto::image {
int showImageMessage(const std::string& text, const std::string& detail) {
  // Called on failure paths, some of them out of memory: no exception may leave here.
  int answer = standins::kIdOk;
  try {
    answer = standins::messageBox(text, kImageFileCaption,
                                  standins::kMbOk | standins::kMbTaskModal);
  } catch (...) {
    std::fprintf(stderr, "%s: %s\n", kImageFileCaption, text.c_str());
  }
  if (!detail.empty()) std::fprintf(stderr, "%s\n", detail.c_str());
  return answer;
}

}  // namespace kesto::image
