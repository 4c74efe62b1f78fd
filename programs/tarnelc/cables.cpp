#include "programs/tarnelc/cables.h"

#include <vector>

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
  // Two boards on one line would fight over it: refused before either is touched.
  std::vector<const char*> texts;
  for (const std::string& cable : options.cables) texts.push_back(cable.c_str());
  int clash = -1;
  char why[256];
  if (!kestoCheckCables(texts.data(), static_cast<int>(texts.size()), &clash, why, sizeof why)) {
    return "--cable " + options.cables[static_cast<size_t>(clash)] + ": " + why;
  }
  return {};
}

std::string cableKind(const std::string& cable) {
  return cable.substr(0, cable.find(':'));
}

}  // namespace tarnelc
