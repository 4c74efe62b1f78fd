// The global atom table: names with 16-bit handles and reference counts, shared by
// every process of this user through one file (the atoms store) guarded by flock.
// An atom outlives the process that added it, as a global atom does. Names are
// compared without regard to ASCII case; the first adder's spelling is kept.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kesto::standins {

using Atom = uint16_t;

// Handles of string atoms lie in this range; 0 is no atom.
constexpr Atom kFirstAtom = 0xC000;
constexpr Atom kLastAtom = 0xFFFF;
// Longest name in bytes; names are 1 to this many bytes with no zero byte.
constexpr size_t kMaxAtomName = 255;

class AtomTable {
 public:
  // The atom of that name, or 0 when there is none (or the name is not valid).
  static Atom findAtom(const std::string& name);
  // Adds one reference to the name, entering it when new. The atom, or 0 when the name
  // is not valid, the table is full or the store cannot be written.
  static Atom addAtom(const std::string& name);
  // Removes one reference; the entry goes with its last one. False when there is no
  // such atom or the store cannot be written.
  static bool deleteAtom(Atom atom);
};

}  // namespace kesto::standins
