// The ports of the open driver and the ones left out, for a program that names a port
// by its device file or base address, or lists them.
#include <cstdio>
#include <cstring>
#include <string>

#include "kesto/kesto.h"
#include "portkit/port_kit.h"
#include "portkit/ppdev_port.h"

namespace kesto::setup {
namespace {

using portkit::Access;

int accessCode(Access access) {
  switch (access) {
    case Access::kPpdev:
      return KESTO_PORT_PPDEV;
    case Access::kDirect:
      return KESTO_PORT_DIRECT;
    case Access::kVirtual:
      return KESTO_PORT_VIRTUAL;
    case Access::kNone:
      break;
  }
  return KESTO_PORT_LEFT_OUT;
}

template <size_t N>
void copy(char (&field)[N], const std::string& text) {
  std::snprintf(field, N, "%s", text.c_str());
}

}  // namespace
}  // namespace kesto::setup

extern "C" int kestoGetParPortInfo(int n, KestoPortInfo* info) {
  using namespace kesto;
  portkit::PortInfo port;
  if (info == nullptr || !portkit::portInfo(n, port)) return 0;
  std::memset(info, 0, sizeof *info);
  info->lpt = port.lpt;
  info->access = setup::accessCode(port.access);
  info->base = port.base;
  info->parport = port.parport;
  if (port.access == portkit::Access::kPpdev) setup::copy(info->device, portkit::ppdevPath(port.parport));
  setup::copy(info->holder, port.holder);
  setup::copy(info->reason, port.reason);
  return 1;
}
