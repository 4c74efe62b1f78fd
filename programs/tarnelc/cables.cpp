#include "programs/tarnelc/cables.h"

#include "kesto/kesto.h"

namespace tarnelc {

ExitCode listCables(Output& out) {
  bool any = false;
  KestoCableKind kind{};
  kind.size = sizeof kind;
  for (int index = 0; kestoCableKind(index, &kind) != 0; ++index) {
    any = any || kind.present != 0;
    std::string name = kind.name;
    name.resize(std::max<size_t>(name.size(), 6), ' ');
    out.result(name + (kind.present != 0 ? "present: " : "absent:  ") + kind.found);
    out.result(std::string("      --cable ") + kind.syntax);
    out.result(std::string("      needs ") + kind.needs);
  }
  return any ? kSuccess : kRunFailed;
}

std::string cablesProblem(const Options& options) {
  for (const std::string& cable : options.cables) {
    char why[256];
    if (!kestoCheckCable(cable.c_str(), why, sizeof why)) return "--cable " + cable + ": " + why;
  }
  return {};
}

std::string cableKind(const std::string& cable) {
  return cable.substr(0, cable.find(':'));
}

}  // namespace tarnelc
