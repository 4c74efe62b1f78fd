#include "portkit/gpio_calls.h"

#include <dlfcn.h>
#include <grp.h>
#include <unistd.h>
#include <sys/stat.h>
#include <gpiod.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>

#include "portkit/virtual_gpiochip.h"

namespace kesto::portkit {
namespace {

// libgpiod's functions, found once in the library opened on first use.
struct Gpiod {
  decltype(&::gpiod_chip_open_lookup) chipOpenLookup;
  decltype(&::gpiod_chip_close) chipClose;
  decltype(&::gpiod_chip_name) chipName;
  decltype(&::gpiod_chip_label) chipLabel;
  decltype(&::gpiod_chip_num_lines) chipNumLines;
  decltype(&::gpiod_chip_get_line) chipGetLine;
  decltype(&::gpiod_chip_find_line) chipFindLine;
  decltype(&::gpiod_line_offset) lineOffset;
  decltype(&::gpiod_line_name) lineName;
  decltype(&::gpiod_line_consumer) lineConsumer;
  decltype(&::gpiod_line_is_used) lineIsUsed;
  decltype(&::gpiod_line_request_bulk_output) lineRequestBulkOutput;
  decltype(&::gpiod_line_request_input) lineRequestInput;
  decltype(&::gpiod_line_set_value_bulk) lineSetValueBulk;
  decltype(&::gpiod_line_get_value) lineGetValue;
  decltype(&::gpiod_line_release) lineRelease;
};

Gpiod gpiod;

gpiod_chip* chip(GpioChip* c) {
  return reinterpret_cast<gpiod_chip*>(c);
}
gpiod_line* line(GpioLine* l) {
  return reinterpret_cast<gpiod_line*>(l);
}
gpiod_line_bulk bulk(GpioLine* const* lines, unsigned count) {
  gpiod_line_bulk made;
  gpiod_line_bulk_init(&made);
  for (unsigned i = 0; i < count && i < kGpioBulkLines; ++i) gpiod_line_bulk_add(&made, line(lines[i]));
  return made;
}

std::vector<std::string> deviceChipNames() {
  std::vector<std::pair<unsigned long, std::string>> found;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("gpiochip", 0) != 0 || name.size() == 8) continue;
    if (name.find_first_not_of("0123456789", 8) != std::string::npos) continue;
    found.emplace_back(std::strtoul(name.c_str() + 8, nullptr, 10), name);
  }
  std::sort(found.begin(), found.end());
  std::vector<std::string> names;
  for (auto& [number, name] : found) names.push_back(std::move(name));
  return names;
}

const GpioCalls kLibgpiod = {
    [](const char* d) { return reinterpret_cast<GpioChip*>(gpiod.chipOpenLookup(d)); },
    [](GpioChip* c) { gpiod.chipClose(chip(c)); },
    [](GpioChip* c) { return gpiod.chipName(chip(c)); },
    [](GpioChip* c) { return gpiod.chipLabel(chip(c)); },
    [](GpioChip* c) { return gpiod.chipNumLines(chip(c)); },
    [](GpioChip* c, unsigned o) { return reinterpret_cast<GpioLine*>(gpiod.chipGetLine(chip(c), o)); },
    [](GpioChip* c, const char* n) {
      return reinterpret_cast<GpioLine*>(gpiod.chipFindLine(chip(c), n));
    },
    [](GpioLine* l) { return gpiod.lineOffset(line(l)); },
    [](GpioLine* l) { return gpiod.lineName(line(l)); },
    [](GpioLine* l) { return gpiod.lineConsumer(line(l)); },
    [](GpioLine* l) { return gpiod.lineIsUsed(line(l)); },
    [](GpioLine* const* l, unsigned n, const char* c, const int* v) {
      gpiod_line_bulk lines = bulk(l, n);
      return gpiod.lineRequestBulkOutput(&lines, c, v);
    },
    [](GpioLine* l, const char* c) { return gpiod.lineRequestInput(line(l), c); },
    [](GpioLine* const* l, unsigned n, const int* v) {
      gpiod_line_bulk lines = bulk(l, n);
      return gpiod.lineSetValueBulk(&lines, v);
    },
    [](GpioLine* l) { return gpiod.lineGetValue(line(l)); },
    [](GpioLine* l) { gpiod.lineRelease(line(l)); },
    deviceChipNames,
};

template <class Function>
bool find(void* module, const char* symbol, Function& function) {
  function = reinterpret_cast<Function>(dlsym(module, symbol));
  return function != nullptr;
}

std::mutex loading;
std::string libraryFile = kGpiodLibrary;  // under loading
// Why each file tried did not give the table; empty for the one that did.
std::map<std::string, std::string> tried;  // under loading

// Each file is opened once for the life of the process; the loader's reason is kept
// for one that cannot be. The functions are taken only when all of them are there.
const GpioCalls* loadLibgpiod(std::string& failure) {
  const std::lock_guard lock(loading);
  auto [entry, first] = tried.try_emplace(libraryFile);
  std::string& why = entry->second;
  if (first) {
    Gpiod found{};
    void* module = dlopen(libraryFile.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (module == nullptr) {
      const char* error = dlerror();
      why = error != nullptr ? error : "unknown loader error";
    } else if (find(module, "gpiod_chip_open_lookup", found.chipOpenLookup) &&
               find(module, "gpiod_chip_close", found.chipClose) &&
               find(module, "gpiod_chip_name", found.chipName) &&
               find(module, "gpiod_chip_label", found.chipLabel) &&
               find(module, "gpiod_chip_num_lines", found.chipNumLines) &&
               find(module, "gpiod_chip_get_line", found.chipGetLine) &&
               find(module, "gpiod_chip_find_line", found.chipFindLine) &&
               find(module, "gpiod_line_offset", found.lineOffset) &&
               find(module, "gpiod_line_name", found.lineName) &&
               find(module, "gpiod_line_consumer", found.lineConsumer) &&
               find(module, "gpiod_line_is_used", found.lineIsUsed) &&
               find(module, "gpiod_line_request_bulk_output", found.lineRequestBulkOutput) &&
               find(module, "gpiod_line_request_input", found.lineRequestInput) &&
               find(module, "gpiod_line_set_value_bulk", found.lineSetValueBulk) &&
               find(module, "gpiod_line_get_value", found.lineGetValue) &&
               find(module, "gpiod_line_release", found.lineRelease)) {
      gpiod = found;
    } else {
      const char* error = dlerror();
      why = error != nullptr ? error : "a function of libgpiod's 1.6 interface is missing";
    }
  }
  if (!why.empty()) {
    failure = why;
    return nullptr;
  }
  return &kLibgpiod;
}

std::atomic<const GpioCalls*> installed{nullptr};

}  // namespace

const GpioCalls* gpioCalls(std::string& failure) {
  if (const GpioCalls* calls = installed.load()) return calls;
  if (std::getenv("KESTO_VIRTUAL_TARGET") != nullptr) return &virtualGpiochip();
  return loadLibgpiod(failure);
}

void installGpioCalls(const GpioCalls* replacement) {
  installed.store(replacement);
}

void installGpiodLibrary(const char* file) {
  const std::lock_guard lock(loading);
  libraryFile = file != nullptr ? file : kGpiodLibrary;
}

GpioChipAccess gpioChipAccess(const std::string& chipName) {
  return fileAccess("/dev/" + chipName);
}

std::string gpioChipGroup(const std::string& chipName) {
  struct stat st {};
  if (::stat(("/dev/" + chipName).c_str(), &st) != 0) return "gpio";
  group entry{};
  group* found = nullptr;
  char buffer[4096];
  if (getgrgid_r(st.st_gid, &entry, buffer, sizeof buffer, &found) != 0 || found == nullptr) {
    return std::to_string(st.st_gid);
  }
  return found->gr_name;
}

}  // namespace kesto::portkit
