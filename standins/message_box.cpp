#include "standins/message_box.h"

#include <atomic>
#include <cstdio>

namespace kesto::standins {
namespace {
std::atomic<MessagePresenter*> current{nullptr};
}

MessagePresenter* installPresenter(MessagePresenter* presenter) {
  return current.exchange(presenter);
}

int defaultButton(unsigned style) {
  const bool second = (style & kMbDefButton2) != 0;
  switch (style & 0x000F) {
    case kMbOkCancel:
      return second ? kIdCancel : kIdOk;
    case kMbYesNo:
      return second ? kIdNo : kIdYes;
    default:
      return kIdOk;
  }
}

int messageBoxOnStderr(const std::string& text, const std::string& caption, unsigned style) {
  std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stderr);
  return defaultButton(style);
}

void beepOnStderr() {
  std::fputc('\a', stderr);
  std::fflush(stderr);
}

int messageBox(const std::string& text, const std::string& caption, unsigned style) {
  if (MessagePresenter* presenter = current.load()) {
    return presenter->present(text, caption, style);
  }
  return messageBoxOnStderr(text, caption, style);
}

void beep(unsigned type) {
  if (MessagePresenter* presenter = current.load()) {
    presenter->beep(type);
    return;
  }
  beepOnStderr();
}

}  // namespace kesto::standins
