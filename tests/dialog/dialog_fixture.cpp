#include "tests/dialog/dialog_fixture.h"

#include "tests/support/lasting_text.h"

namespace kesto::test {

KestoStartParameters interactive(std::optional<std::string> hexFile) {
  KestoStartParameters parameters;
  if (hexFile) parameters.hexFile = lastingText(*hexFile);
  parameters.portNumber = 1;
  parameters.clockMHz = 24.0f;
  return parameters;
}

void DialogTest::start(const KestoStartParameters& parameters, const std::string& options) {
  open(options);
  restart(parameters);
}

void DialogTest::restart(const KestoStartParameters& parameters) {
  end();
  view = std::make_unique<RecordingView>();
  loop = std::make_unique<LoopPresenter>(*view);
  gui = std::make_unique<GUI>(parameters, *view);
  view->attach(*gui);
  gui->onInitDialog();
}

void DialogTest::end() {
  if (gui) gui->finish();
  gui.reset();
  loop.reset();
  view.reset();
}

void DialogTest::TearDown() {
  end();
  DeviceTest::TearDown();
}

std::string DialogTest::hexFile(const std::string& name, uint16_t address,
                                const std::vector<uint8_t>& bytes) {
  Image image;
  if (!bytes.empty()) image.write(address, bytes);
  const std::string path = root.file(name);
  EXPECT_EQ(kestoWriteHexFile(image.get(), path.c_str()), 0);
  return path;
}

void DialogTest::program(uint16_t address, const std::vector<uint8_t>& bytes, int lockFlags) {
  Image image;
  image.write(address, bytes);
  ASSERT_EQ(run(image.get(), KESTO_ACTION_PROGRAM, lockFlags), KESTO_RESULT_SUCCESS);
}

std::vector<uint8_t> DialogTest::flash(uint16_t address, size_t length) const {
  const auto& all = target->flash();
  return std::vector<uint8_t>(all.begin() + address, all.begin() + address + length);
}

::testing::AssertionResult DialogTest::onlyBox(const std::string& text, const std::string& caption,
                                               unsigned style) const {
  if (presenter.boxes.size() != 1) {
    return ::testing::AssertionFailure() << presenter.boxes.size() << " boxes shown";
  }
  const ShownBox& box = presenter.boxes[0];
  if (box.text != text || box.caption != caption || box.style != style) {
    return ::testing::AssertionFailure()
           << "box \"" << box.caption << ": " << box.text << "\" style " << box.style;
  }
  return ::testing::AssertionSuccess();
}

std::vector<std::string> DialogTest::captions() const {
  std::vector<std::string> out;
  for (const ShownBox& box : presenter.boxes) out.push_back(box.caption);
  return out;
}

}  // namespace kesto::test
