// One session at a time on a link: sessions on different links may run at once from
// different threads, a second one on a link in use is refused, so that two
// conversations are never interleaved on the wire.
#pragma once

#include <string>

namespace kesto::engine {

class PortHold {
 public:
  // Takes the link that key names when no other holder in the process has it.
  explicit PortHold(std::string key);
  // The parallel port at portBase.
  explicit PortHold(int portBase);
  ~PortHold();
  PortHold(const PortHold&) = delete;
  PortHold& operator=(const PortHold&) = delete;

  bool taken() const { return taken_; }

 private:
  std::string key_;
  bool taken_;
};

}  // namespace kesto::engine
