#include "platform/loadable_module.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <type_traits>
#include <vector>

namespace kesto::platform {
namespace {

std::string loaderError() {
  const char* error = dlerror();
  return error != nullptr ? error : "unknown loader error";
}

// The ELF records of the process's own class.
constexpr bool kElf64 = sizeof(void*) == 8;
using ElfHeader = std::conditional_t<kElf64, Elf64_Ehdr, Elf32_Ehdr>;
using ElfSegment = std::conditional_t<kElf64, Elf64_Phdr, Elf32_Phdr>;

// All size bytes at offset, or false.
bool readAt(int fd, void* data, size_t size, off_t offset) {
  return ::pread(fd, data, size, offset) == static_cast<ssize_t>(size);
}

// The damage of the open module; one not of the machine's ELF kind is left to the loader.
std::string damageOf(int fd) {
  struct stat st {};
  ElfHeader header{};
  if (::fstat(fd, &st) != 0 || !readAt(fd, &header, sizeof header, 0) ||
      std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 ||
      header.e_ident[EI_CLASS] != (kElf64 ? ELFCLASS64 : ELFCLASS32) ||
      header.e_phentsize != sizeof(ElfSegment)) {
    return {};
  }
  const auto fileSize = static_cast<uint64_t>(st.st_size);
  std::vector<ElfSegment> segments(header.e_phnum);
  if (!readAt(fd, segments.data(), segments.size() * sizeof(ElfSegment),
              static_cast<off_t>(header.e_phoff))) {
    return "its segment table lies past its end";
  }
  for (const ElfSegment& segment : segments) {
    if (segment.p_type == PT_LOAD && (segment.p_offset > fileSize ||
                                      segment.p_filesz > fileSize - segment.p_offset)) {
      return "a loadable segment lies past its end (cut short?)";
    }
  }
  return {};
}

}  // namespace

std::string moduleDamage(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};  // the loader tells why it cannot be opened
  const std::string damage = damageOf(fd);
  ::close(fd);
  return damage;
}

std::string loadedObjectFolder(const void* address) {
  Dl_info info{};
  if (dladdr(address, &info) == 0 || info.dli_fname == nullptr || *info.dli_fname == '\0') {
    return {};
  }
  // The folder as it is, not as the object was reached ("bin/../lib", a linked folder).
  std::error_code error;
  const std::filesystem::path folder = std::filesystem::weakly_canonical(
      std::filesystem::absolute(info.dli_fname, error).parent_path(), error);
  return error ? std::string() : folder.string();
}

std::vector<std::string> modulePaths(const void* anchor, const std::string& folder,
                                     const std::string& installedFolder, const std::string& file) {
  std::vector<std::string> paths;
  const std::string beside = loadedObjectFolder(anchor);
  if (!beside.empty()) paths.push_back(beside + "/" + folder + "/" + file);
  const std::string installed = installedFolder + "/" + file;
  if (paths.empty() || paths.front() != installed) paths.push_back(installed);
  return paths;
}

void* moduleSymbol(const std::string& path, const char* symbol, std::string& failure) {
  if (std::string damage = moduleDamage(path); !damage.empty()) {
    failure = path + ": " + damage;
    return nullptr;
  }
  // Never closed: what the symbol leads to stays in use.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    failure = loaderError();
    return nullptr;
  }
  void* address = dlsym(module, symbol);
  if (address == nullptr) failure = loaderError();
  return address;
}

}  // namespace kesto::platform
