// The usage message's box on the display, when one can be opened; else the box goes to
// stderr as "caption: text".
#pragma once

#include <string>

#include "standins/message_box.h"

namespace tarnel {

// Installs itself for its lifetime. The toolkit starts at the first box or beep, so
// that a run without one never touches the display.
class DisplayPresenter : public kesto::standins::MessagePresenter {
 public:
  DisplayPresenter();
  ~DisplayPresenter() override;
  DisplayPresenter(const DisplayPresenter&) = delete;
  DisplayPresenter& operator=(const DisplayPresenter&) = delete;

  int present(const std::string& text, const std::string& caption, unsigned style) override;
  void beep(unsigned type) override;

 private:
  bool displayOpen();

  kesto::standins::MessagePresenter* previous_;
  bool tried_ = false;
  bool open_ = false;
};

}  // namespace tarnel
