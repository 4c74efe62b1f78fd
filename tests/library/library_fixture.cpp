#include "tests/library/library_fixture.h"

#include <cstdlib>

#include "kesto/kesto.h"
#include "portkit/port_kit.h"
#include "portkit/virtual_port.h"
#include "standins/atom_table.h"
#include "standins/windows_version.h"
#include "tests/library/expected_texts.h"
#include "tests/platform/child_process.h"

namespace kesto::test {

void LibraryTest::SetUp() {
  unsetenv("KESTO_VIRTUAL_TARGET");
  unsetenv("KESTO_VIRTUAL_OPTIONS");
  standins::setWindowsFamily(standins::WindowsFamily::kNt);
  portkit::createState();
}

void LibraryTest::TearDown() {
  device->closeError.clear();
  EXPECT_EQ(kestoRelease(), 1);
  portkit::installDeviceOpener({});
  unsetenv("KESTO_VIRTUAL_TARGET");
  standins::setWindowsFamily(standins::WindowsFamily::kNt);
}

void LibraryTest::useVirtualPort() {
  setenv("KESTO_VIRTUAL_TARGET", stateFile().c_str(), 1);
  portkit::installDeviceOpener([this, opener = recordingOpener(device)](const std::string& file,
                                                                        const std::string& options,
                                                                        std::string& error) {
    ++deviceOpens;
    return opener(file, options, error);
  });
}

void LibraryTest::usePorts(std::initializer_list<uint16_t> bases) {
  machine.ports.clear();
  int number = 0;
  for (const uint16_t base : bases) {
    machine.ports.push_back({number++, std::to_string(base) + "\t0\n"});
  }
}

int registrations() {
  int count = 0;
  for (standins::Atom atom = standins::AtomTable::findAtom(kRegistrationName); atom != 0;
       atom = standins::AtomTable::findAtom(kRegistrationName)) {
    if (!standins::AtomTable::deleteAtom(atom)) break;
    ++count;
  }
  for (int i = 0; i < count; ++i) standins::AtomTable::addAtom(kRegistrationName);
  return count;
}

void registerInOtherProcess(int times) {
  const int status = runInChild([times] {
    for (int i = 0; i < times; ++i) {
      if (standins::AtomTable::addAtom(kRegistrationName) == 0) return 1;
    }
    return 0;
  });
  ASSERT_EQ(status, 0);
}

}  // namespace kesto::test
