// File names as the dialog takes them: a name is bytes, not always UTF-8, and the file
// field shows it as well as it can and hands on the same bytes.
#include <wx/radiobut.h>
#include <wx/textctrl.h>

#include <filesystem>
#include <fstream>

#include "kesto/dialog/control_ids.h"
#include "kesto/dialog/settings.h"
#include "kesto/dialog/wx/wx_text.h"
#include "kesto/kesto.h"
#include "tests/gui/dialog_fixture.h"

namespace kesto::test {
namespace {

using namespace dialog;

constexpr const char* kSuccess = "Operation completed successfully!";

class FileNames : public DialogTest {
 protected:
  // A copy of examples/blink.hex under that name in the test's folder.
  std::string blinkCopy(const std::string& name) {
    const std::string path = root.file(name);
    std::filesystem::copy_file(blinkHex(), path);
    return path;
  }
  // "Do It" on what the file field holds, until the run has ended and its end is
  // handled (the focus back on "Do It").
  void programFromTheField() {
    driver.click(IDOK);
    ASSERT_TRUE(driver.waitUntil([&] {
      return driver.label(IDC_STATUS) == kSuccess && driver.control(IDOK)->IsThisEnabled() &&
             driver.label(IDCANCEL) == "Exit" && wxWindow::FindFocus() == driver.control(IDOK);
    }));
  }
  std::string field() {
    return driver.onGui<std::string>(
        [&] { return fromWx(static_cast<wxTextCtrl*>(driver.control(IDC_HEXFILE))->GetValue()); });
  }
};

const char kNotUtf8[] = "bl\xffnk.hex";

TEST_F(FileNames, AStartFileNamedInBytesThatAreNotUtf8IsShownAndProgrammed) {
  const std::string path = blinkCopy(kNotUtf8);
  const int answer = run(startWith(path), [&] {
    ASSERT_TRUE(driver.waitShown());
    EXPECT_EQ(field(), path);
    driver.onGui([&] {
      EXPECT_FALSE(static_cast<wxTextCtrl*>(driver.control(IDC_HEXFILE))->IsEmpty());
      EXPECT_EQ(wxWindow::FindFocus(), driver.control(IDOK));
    });
    programFromTheField();
    driver.exit();
  });
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(verifyDevice(blinkHex()), KESTO_RESULT_SUCCESS);
  EXPECT_EQ(loadSettings().hexFile, path);
}

TEST_F(FileNames, AFileNamedInBytesThatAreNotUtf8IsChosenAndProgrammed) {
  const std::string path = blinkCopy(kNotUtf8);
  const int answer = run(startWith(root.file("missing.hex")), [&] {
    ASSERT_TRUE(driver.waitShown());
    driver.click(IDC_BROWSE);
    driver.chooseInFileDialog(path);
    ASSERT_TRUE(driver.waitUntil([&] { return !driver.label(IDC_HEXFILE).empty(); }));
    EXPECT_EQ(field(), path);
    programFromTheField();
    driver.exit();
  });
  EXPECT_EQ(answer, 0);
  EXPECT_EQ(loadSettings().hexFile, path);
}

// The toolkit's text of a name and the name again, for names that are UTF-8 (the
// private-use characters among them too) and names that are not.
TEST(WxText, BytesComeBackAsTheyWent) {
  for (const std::string& bytes :
       {std::string("board.hex"), std::string("prüfung.hex"), std::string(kNotUtf8),
        std::string("\xef\x9e\x80 private use.hex"), std::string("\xc3\x28\xa0\xa1"),
        std::string("")}) {
    EXPECT_EQ(fromWx(toWx(bytes)), bytes);
  }
  EXPECT_EQ(toWx("prüfung"), wxString::FromUTF8("prüfung"));
  EXPECT_EQ(toWx(kNotUtf8).length(), std::string(kNotUtf8).size());
}

}  // namespace
}  // namespace kesto::test
