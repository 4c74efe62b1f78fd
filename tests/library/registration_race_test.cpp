// The "already in use" message: another process registers between kestoInit's
// removal of every registration and its check. The test puts that process in the
// gap without a race: this program is linked with the atom table's look-up wrapped
// (see CMakeLists.txt), and once armed the wrapper lets another process register
// right before the look-up that follows one which found nothing, which is the check
// after the removal loop has ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "kesto/kesto.h"
#include "standins/atom_table.h"
#include "tests/library/expected_texts.h"
#include "tests/library/library_fixture.h"

using kesto::standins::Atom;

// kesto::standins::AtomTable::findAtom(const std::string&), as the linker names it.
extern "C" Atom
__real__ZN5kesto8standins9AtomTable8findAtomERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
    const std::string& name);

namespace {
bool armed = false;
bool lastFoundNothing = false;
}  // namespace

extern "C" Atom
__wrap__ZN5kesto8standins9AtomTable8findAtomERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
    const std::string& name) {
  if (armed && lastFoundNothing) {
    armed = false;
    kesto::test::registerInOtherProcess(1);
  }
  const Atom atom =
      __real__ZN5kesto8standins9AtomTable8findAtomERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
          name);
  lastFoundNothing = atom == 0;
  return atom;
}

namespace kesto::test {
namespace {

class RegistrationRaceTest : public LibraryTest {
 protected:
  void SetUp() override {
    LibraryTest::SetUp();
    useVirtualPort();
  }
  void TearDown() override {
    armed = false;
    LibraryTest::TearDown();
  }
};

TEST_F(RegistrationRaceTest, ARegistrationAddedBetweenRemovalAndCheckStopsInit) {
  for (const int leftOver : {0, 2}) {
    SCOPED_TRACE(leftOver);
    registerInOtherProcess(leftOver);
    presenter.boxes.clear();
    lastFoundNothing = false;
    armed = true;
    EXPECT_EQ(kestoInit(), 0);
    EXPECT_FALSE(armed) << "nobody registered in the gap";

    ASSERT_EQ(presenter.boxes.size(), 1u);
    EXPECT_EQ(presenter.boxes[0].caption, kDriverErrorCaption);
    EXPECT_EQ(presenter.boxes[0].text, kAlreadyInUseText);
    EXPECT_EQ(presenter.boxes[0].style, kTaskModalOk);

    // Only the other process's registration is there; nothing further was done.
    EXPECT_EQ(registrations(), 1);
    EXPECT_FALSE(std::filesystem::exists(ntDriverPath()));
    EXPECT_EQ(deviceOpens, 0);
    EXPECT_EQ(kestoRead(0x379), 0);

    EXPECT_EQ(kestoRelease(), 1);
    EXPECT_EQ(registrations(), 0);
  }
}

}  // namespace
}  // namespace kesto::test
