#include "tests/support/scripted_presenter.h"

namespace kesto::test {

ScriptedPresenter::ScriptedPresenter() : previous_(standins::installPresenter(this)) {}

ScriptedPresenter::~ScriptedPresenter() {
  standins::installPresenter(previous_);
}

int ScriptedPresenter::present(const std::string& text, const std::string& caption,
                               unsigned style) {
  boxes.push_back({text, caption, style});
  if (answers_.empty()) return standins::defaultButton(style);
  const int button = answers_.front();
  answers_.pop_front();
  return button;
}

}  // namespace kesto::test
