// The library's start and end: the application object, the registration against a
// second user, the port driver file and the driver itself.
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "kesto/kesto.h"
#include "kesto/library/library_state.h"
#include "kesto/library/port_messages.h"
#include "kesto/resources/resource_ids.h"
#include "platform/atomic_file.h"
#include "platform/format_text.h"
#include "platform/kesto_assert.h"
#include "platform/stores.h"
#include "portkit/port_kit.h"
#include "standins/atom_table.h"
#include "standins/cwinapp.h"
#include "standins/message_box.h"
#include "standins/windows_version.h"

namespace kesto::library {
namespace {

// The system directory is asked for with room for 240 characters; the path may hold 255.
constexpr size_t kSystemDirectoryRoom = 240;
constexpr size_t kMaxDriverPath = 255;
constexpr const char* kDriverName = "tvicport";

class CKestoApp : public standins::CWinApp {
 public:
  ~CKestoApp() override = default;
  bool InitInstance() override {
    portkit::createState();
    standins::CWinApp::InitInstance();
    return true;
  }
};

CKestoApp theApp;
const standins::AppStart start(theApp);

int driverOpenFlag = 0;

int show(const std::string& text, unsigned modality) {
  return standins::messageBox(text, kDriverErrorCaption, standins::kMbOk | modality);
}

// Removes every registration; stops when the table cannot be changed.
void removeRegistrations() {
  for (standins::Atom atom = standins::AtomTable::findAtom(kRegistrationAtom); atom != 0;
       atom = standins::AtomTable::findAtom(kRegistrationAtom)) {
    if (!standins::AtomTable::deleteAtom(atom)) return;
  }
}

bool nt() {
  return (standins::getVersion() & 0x80000000u) == 0;
}

// The driver file's place in the system directory for the running Windows family.
std::string driverPath(const std::string& system) {
  return nt() ? system + "/drivers/" + kDriverName + ".sys" : system + "/" + kDriverName + ".vxd";
}

// A system folder or driver path too long names no place a driver file could be put.
bool usable(const std::string& system, const std::string& path) {
  return !system.empty() && system.size() <= kSystemDirectoryRoom && path.size() <= kMaxDriverPath;
}

// Anything at the path is found, as the file search finds a folder as well as a file:
// the kit never reads the driver file, so what lies there is used as it stands.
bool found(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0;
}

// Writes the driver file from the library's resource. The file appears whole or not
// at all, so a failed write never leaves a partial driver for the next run to use.
bool writeDriverFile(const std::string& path, std::string& cause) {
  const int id = nt() ? resources::IDR_BLOB_DRIVER_SYS : resources::IDR_BLOB_DRIVER_VXD;
  const standins::ResourceEntry* resource =
      standins::findResource(resources::module(), id, resources::kBlobType);
  KESTO_ASSERT(resource != nullptr);
  const uint32_t size = standins::sizeofResource(resource);
  KESTO_ASSERT(size != 0);
  const unsigned char* bytes = standins::loadResource(resource);
  KESTO_ASSERT(bytes != nullptr);
  if (nt() && !platform::ensurePrivateDir(path.substr(0, path.find_last_of('/')))) {
    cause = std::strerror(errno);
    return false;
  }
  platform::AtomicFile file(path, 0600, true);
  if (file.open() && file.write(bytes, size) && file.commit()) return true;
  cause = file.cause();
  return false;
}

// A system folder keeps the driver when the file is found there or can be written.
bool keepsDriver(const std::string& system, std::string& cause) {
  const std::string path = driverPath(system);
  if (!usable(system, path)) {
    cause = std::strerror(ENAMETOOLONG);
    return false;
  }
  return found(path) || writeDriverFile(path, cause);
}

// Where the driver was looked for and why it could not be put in each place, and what
// the user can do about it.
std::string driverFileMissingText(const std::vector<platform::PlacePassed>& passed) {
  std::string text = kDriverFileMissing.with(driverPath(passed.front().path));
  text += kDriverNotWritten + passed.front().cause + ".";
  for (size_t i = 1; i < passed.size(); ++i) {
    text += kDriverNotWrittenElsewhere.with(driverPath(passed[i].path)) + passed[i].cause + ".";
  }
  return text + (platform::kestoRoot().empty() ? kSetKestoRoot : kKestoRootUnwritable);
}

}  // namespace

bool driverReady() {
  return driverOpenFlag != 0;
}

}  // namespace kesto::library

using namespace kesto;

extern "C" int kestoInit(void) {
  library::removeRegistrations();
  if (standins::AtomTable::findAtom(library::kRegistrationAtom) != 0) {
    library::show(library::kAlreadyInUse, standins::kMbTaskModal);
    return 0;
  }
  standins::AtomTable::addAtom(library::kRegistrationAtom);

  std::vector<platform::PlacePassed> passed;
  const std::string system = standins::systemDirectory(library::keepsDriver, passed);
  if (system.empty()) {
    library::show(library::driverFileMissingText(passed), standins::kMbApplModal);
    std::exit(1);
  }
  const std::string path = library::driverPath(system);

  if (portkit::driverOpen() || portkit::openDriver()) {
    library::driverOpenFlag = 1;
    return 1;
  }
  library::show(platform::formatText(library::kUnableToLoad, path.c_str()), standins::kMbTaskModal);
  return 0;
}

extern "C" int kestoRelease(void) {
  library::removeRegistrations();
  if (library::driverOpenFlag == 0) return 1;
  portkit::closeDriver();
  if (portkit::driverOpen()) {
    library::show(library::kUnableToRelease, standins::kMbTaskModal);
    return 0;
  }
  library::driverOpenFlag = 0;
  return 1;
}
