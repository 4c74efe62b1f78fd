// One call at a time on a port: transactions and flash tests on different ports may
// run at once from different threads, a second one on a port in use is refused, so
// that two conversations are never interleaved on the wire.
#pragma once

namespace kesto::engine {

class PortHold {
 public:
  // Takes the port at portBase when no other call in the process holds it.
  explicit PortHold(int portBase);
  ~PortHold();
  PortHold(const PortHold&) = delete;
  PortHold& operator=(const PortHold&) = delete;

  bool taken() const { return taken_; }

 private:
  int base_;
  bool taken_;
};

}  // namespace kesto::engine
