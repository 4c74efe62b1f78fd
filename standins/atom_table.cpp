#include "standins/atom_table.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <vector>

#include "platform/ascii_case.h"
#include "platform/byte_codec.h"
#include "platform/store_file.h"
#include "platform/stores.h"

namespace kesto::standins {
namespace {

constexpr std::string_view kMagic = "kesto atoms 1\n";

struct Entry {
  Atom atom;
  uint32_t references;
  std::string name;
};

using Entries = std::vector<Entry>;

bool validName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxAtomName && name.find('\0') == std::string::npos;
}

bool validAtom(uint32_t atom) {
  return atom >= kFirstAtom && atom <= kLastAtom;
}

Entries::iterator byName(Entries& entries, std::string_view name) {
  return std::find_if(entries.begin(), entries.end(), [&](const Entry& e) {
    return platform::equalsIgnoringAsciiCase(e.name, name);
  });
}

Entries::iterator byAtom(Entries& entries, Atom atom) {
  return std::find_if(entries.begin(), entries.end(),
                      [&](const Entry& e) { return e.atom == atom; });
}

std::optional<Entries> decode(std::string_view file) {
  if (file.empty()) return Entries{};
  const std::optional<std::string_view> body = platform::unseal(kMagic, file);
  if (!body) return std::nullopt;
  platform::ByteReader in(*body);
  uint32_t count = 0;
  if (!in.u32(count)) return std::nullopt;
  Entries entries;
  for (uint32_t i = 0; i < count; ++i) {
    uint16_t atom = 0;
    uint32_t references = 0;
    std::string_view name;
    if (!in.u16(atom) || !in.u32(references) || !in.name(name)) return std::nullopt;
    if (!validAtom(atom) || references == 0 || !validName(name) ||
        byAtom(entries, atom) != entries.end() || byName(entries, name) != entries.end()) {
      return std::nullopt;
    }
    entries.push_back({atom, references, std::string(name)});
  }
  if (!in.atEnd()) return std::nullopt;
  return entries;
}

std::string encode(const Entries& entries) {
  platform::ByteWriter out;
  out.u32(static_cast<uint32_t>(entries.size()));
  for (const Entry& e : entries) {
    out.u16(e.atom);
    out.u32(e.references);
    out.name(e.name);
  }
  return platform::seal(kMagic, out.data());
}

// A damaged file reads as an empty table; the next change writes a sound one.
Entries load(const std::string& content) {
  return decode(content).value_or(Entries{});
}

// The lowest handle no entry holds; 0 when all are taken.
Atom freeAtom(const Entries& entries) {
  std::vector<bool> taken(kLastAtom - kFirstAtom + 1u);
  for (const Entry& e : entries) taken[e.atom - kFirstAtom] = true;
  const auto free = std::find(taken.begin(), taken.end(), false);
  return free != taken.end() ? static_cast<Atom>(kFirstAtom + (free - taken.begin())) : 0;
}

}  // namespace

Atom AtomTable::findAtom(const std::string& name) {
  if (!validName(name)) return 0;
  std::string content;
  if (platform::readStoreFile(platform::storePath(platform::Store::kAtoms), content) !=
      platform::StoreRead::kOk)
    return 0;
  Entries entries = load(content);
  const auto it = byName(entries, name);
  return it != entries.end() ? it->atom : 0;
}

Atom AtomTable::addAtom(const std::string& name) {
  if (!validName(name)) return 0;
  const std::string path = platform::storePath(platform::Store::kAtoms);
  if (path.empty()) return 0;
  Atom added = 0;
  const bool stored = platform::updateStoreFile(path, false, [&](std::string& content) {
    Entries entries = load(content);
    if (const auto it = byName(entries, name); it != entries.end()) {
      // The count saturates rather than wrapping round to an early removal.
      if (it->references < std::numeric_limits<uint32_t>::max()) ++it->references;
      added = it->atom;
    } else {
      added = freeAtom(entries);
      if (added == 0) return false;
      entries.push_back({added, 1, name});
    }
    content = encode(entries);
    return true;
  });
  return stored ? added : 0;
}

bool AtomTable::deleteAtom(Atom atom) {
  if (!validAtom(atom)) return false;
  const std::string path = platform::storePath(platform::Store::kAtoms);
  if (path.empty()) return false;
  bool found = false;
  const bool stored = platform::updateStoreFile(path, false, [&](std::string& content) {
    Entries entries = load(content);
    const auto it = byAtom(entries, atom);
    if (it == entries.end()) return false;
    found = true;
    if (--it->references == 0) entries.erase(it);
    content = encode(entries);
    return true;
  });
  return stored && found;
}

}  // namespace kesto::standins
