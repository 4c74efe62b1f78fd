// A message presenter for tests: records every box and beep, answers as scripted.
#pragma once

#include <deque>
#include <string>
#include <vector>

#include "standins/message_box.h"

namespace kesto::test {

struct ShownBox {
  std::string text;
  std::string caption;
  unsigned style;
};

class ScriptedPresenter : public standins::MessagePresenter {
 public:
  // Installs itself for its lifetime.
  ScriptedPresenter();
  ~ScriptedPresenter() override;

  // Answers for the next boxes, in order; past them a box gets its default button.
  void answer(int button) { answers_.push_back(button); }

  int present(const std::string& text, const std::string& caption, unsigned style) override;
  void beep(unsigned type) override { beeps.push_back(type); }

  std::vector<ShownBox> boxes;
  std::vector<unsigned> beeps;

 private:
  std::deque<int> answers_;
  standins::MessagePresenter* previous_;
};

}  // namespace kesto::test
