// The library's start and end: the application object, the registration against a
// second user, the port driver file and the driver itself.
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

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

// A path that cannot be had or is too long names no place a driver file could be put.
bool usable(const std::string& system, const std::string& path) {
  return !system.empty() && system.size() <= kSystemDirectoryRoom && path.size() <= kMaxDriverPath;
}

bool fileExists(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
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

  const std::string system = standins::systemDirectory();
  std::string cause = system.empty() ? std::strerror(errno) : std::string();
  // The message names where the file belongs, also when that folder cannot be had.
  const std::string path =
      library::driverPath(system.empty() ? standins::systemLocation() : system);
  if (!library::usable(system, path) || !library::fileExists(path)) {
    if (!library::usable(system, path) || !library::writeDriverFile(path, cause)) {
      if (cause.empty()) cause = std::strerror(ENAMETOOLONG);
      std::fprintf(stderr, "%s: %s\n", path.c_str(), cause.c_str());
      library::show(platform::formatText(library::kDriverFileMissing, path.c_str()), standins::kMbApplModal);
      std::exit(1);
    }
  }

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
