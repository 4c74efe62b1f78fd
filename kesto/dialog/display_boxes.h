// The library's boxes outside the dialog: windows of their own on the display when the
// dialog's view module can open one there, else lines on standard error. The library
// installs them as its presenter when it is loaded; the dialog puts its window's boxes
// in their place while it runs.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "standins/message_box.h"

namespace kesto::dialog {

class DisplayBoxes : public standins::MessagePresenter {
 public:
  // Installs itself for its lifetime.
  DisplayBoxes();
  ~DisplayBoxes() override;
  DisplayBoxes(const DisplayBoxes&) = delete;
  DisplayBoxes& operator=(const DisplayBoxes&) = delete;

  // The toolkit runs for each box or beep alone, so that a program that shows none
  // never touches the display.
  int present(const std::string& text, const std::string& caption, unsigned style) override;
  void beep(unsigned type) override;

  // KESTO_BOXES_...; returns the choice before.
  int setWhere(int where);

 private:
  standins::MessagePresenter* previous_;
  std::atomic<int> where_;
  std::mutex showing_;  // one box at a time: the toolkit starts on the thread that shows it
};

}  // namespace kesto::dialog
