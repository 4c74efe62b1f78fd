// The Linux GPIO character device as the gpio cable reaches it: the calls of libgpiod's
// 1.6 interface that the cable makes, in one table, so that a virtual gpiochip can take
// the real one's place. libgpiod itself is opened on first use only, so that a program
// that never drives a gpio cable needs no libgpiod at all. Failing calls return -1 (or
// null) and set errno, as libgpiod's do.
#pragma once

#include <string>
#include <vector>

#include "portkit/file_access.h"

namespace kesto::portkit {

// A chip and one of its lines, as the table in use hands them out.
struct GpioChip;
struct GpioLine;

struct GpioCalls {
  // By name ("gpiochip0"), path ("/dev/gpiochip0"), number ("0") or label.
  GpioChip* (*chipOpenLookup)(const char* descriptor);
  void (*chipClose)(GpioChip* chip);
  const char* (*chipName)(GpioChip* chip);
  const char* (*chipLabel)(GpioChip* chip);
  unsigned (*chipNumLines)(GpioChip* chip);
  GpioLine* (*chipGetLine)(GpioChip* chip, unsigned offset);
  // Null with errno ENOENT when no line of the chip has the name.
  GpioLine* (*chipFindLine)(GpioChip* chip, const char* name);
  unsigned (*lineOffset)(GpioLine* line);
  const char* (*lineName)(GpioLine* line);         // null when the line has none
  const char* (*lineConsumer)(GpioLine* line);     // null when nobody holds it
  bool (*lineIsUsed)(GpioLine* line);
  // Output lines of one chip requested together (count at most kGpioBulkLines), each at
  // its value, so that one call sets them all.
  int (*lineRequestBulkOutput)(GpioLine* const* lines, unsigned count, const char* consumer,
                               const int* values);
  int (*lineRequestInput)(GpioLine* line, const char* consumer);
  // The lines of one bulk request, in its order, set at once: one call to the kernel,
  // as one write of a parallel port's data register sets all its lines.
  int (*lineSetValueBulk)(GpioLine* const* lines, unsigned count, const int* values);
  int (*lineGetValue)(GpioLine* line);
  void (*lineRelease)(GpioLine* line);
  // The names of the machine's gpiochips ("gpiochip0"), in their numbers' order.
  std::vector<std::string> (*chipNames)();
};

// The most lines a bulk request or set of this table takes.
constexpr unsigned kGpioBulkLines = 4;

// The table in use: an installed one; else, with KESTO_VIRTUAL_TARGET set, the virtual
// gpiochip wired to the virtual targets (never a real chip then); else libgpiod's.
// Null, with the reason in failure, when libgpiod cannot be loaded.
const GpioCalls* gpioCalls(std::string& failure);

// Installs a table (tests); nullptr restores the choice above.
void installGpioCalls(const GpioCalls* replacement);

// The file libgpiod's table is opened from (tests: one that is not there); nullptr
// restores kGpiodLibrary.
void installGpiodLibrary(const char* file);

// The library's file name, and the package that brings it.
constexpr const char* kGpiodLibrary = "libgpiod.so.2";
constexpr const char* kGpiodPackage = "libgpiod2";

// The packaged udev rule that gives the gpiochips to the group gpio and the seat's user.
constexpr const char* kGpioUdevRule = "60-kesto-gpio.rules";
// The group of a device file that no rule gave to another.
constexpr const char* kRootGroup = "root";

}  // namespace kesto::portkit

namespace kesto::portkit {

// The group that owns the chip's device file (/dev/NAME), the one a user joins to open
// it; "gpio", the usual one, when the file cannot be looked at.
std::string gpioChipGroup(const std::string& chipName);

// The chip's device file (/dev/NAME) as this user meets it.
using GpioChipAccess = FileAccess;
GpioChipAccess gpioChipAccess(const std::string& chipName);

}  // namespace kesto::portkit
