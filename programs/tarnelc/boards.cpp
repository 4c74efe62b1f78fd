#include "programs/tarnelc/boards.h"

#include "programs/tarnelc/gang.h"

namespace tarnelc {
namespace {

constexpr const char* kLptPrefix = "lpt:";

}  // namespace

std::vector<std::string> boardCables(const Options& options, int port) {
  if (!options.cables.empty()) return options.cables;
  std::vector<std::string> cables;
  for (const int n : options.onSeveralPorts() ? gangPorts(options) : std::vector<int>{port}) {
    cables.push_back(kLptPrefix + std::to_string(n));
  }
  return cables;
}

std::optional<int> lptPort(const std::string& cable) {
  if (cable.rfind(kLptPrefix, 0) != 0) return cable == "lpt" ? std::optional<int>(1) : std::nullopt;
  return std::stoi(cable.substr(4));
}

std::string boardName(const std::string& cable) {
  if (const std::optional<int> port = lptPort(cable)) return "LPT" + std::to_string(*port);
  return cable;
}

bool onSeveralBoards(const Options& options) {
  return options.onSeveralPorts() || options.cables.size() > 1;
}

}  // namespace tarnelc
