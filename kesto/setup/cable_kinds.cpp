// The cable kinds and cable texts on the C interface, from the engine's cable table.
#include <cstring>
#include <string>
#include <vector>

#include "kesto/engine/cables.h"
#include "kesto/kesto.h"
#include "platform/kesto_assert.h"

namespace {

void copyText(const std::string& text, char* into, size_t size) {
  if (into == nullptr || size == 0) return;
  const size_t length = std::min(text.size(), size - 1);
  std::memcpy(into, text.data(), length);
  into[length] = '\0';
}

}  // namespace

extern "C" int kestoCableKind(int index, KestoCableKind* kind) {
  KESTO_ASSERT(kind != nullptr && kind->size >= sizeof kind->size);
  size_t count = 0;
  const kesto::engine::CableKind* kinds = kesto::engine::cableKinds(count);
  if (index < 0 || static_cast<size_t>(index) >= count) return 0;
  const kesto::engine::CableKind& row = kinds[index];
  KestoCableKind told{};
  told.size = kind->size;
  told.name = row.name;
  told.syntax = row.syntax;
  told.needs = row.needs;
  std::string found;
  told.present = row.present(found) ? 1 : 0;
  copyText(found, told.found, sizeof told.found);
  // A caller's record of an older, smaller version gets the fields it has.
  std::memcpy(kind, &told, std::min<size_t>(kind->size, sizeof told));
  return 1;
}

extern "C" int kestoCheckCable(const char* text, char* error, size_t size) {
  kesto::engine::CableChoice choice;
  std::string why;
  if (kesto::engine::parseCable(text != nullptr ? text : "", choice, why)) {
    copyText("", error, size);
    return 1;
  }
  copyText(why, error, size);
  return 0;
}

extern "C" int kestoCheckCables(const char* const* cables, int count, int* clash, char* error,
                                size_t size) {
  KESTO_ASSERT(count >= 0 && (cables != nullptr || count == 0));
  std::vector<std::string> texts;
  for (int i = 0; i < count; ++i) texts.emplace_back(cables[i] != nullptr ? cables[i] : "");
  size_t index = 0;
  std::string why;
  const bool apart = kesto::engine::cablesApart(texts, index, why);
  if (clash != nullptr) *clash = apart ? -1 : static_cast<int>(index);
  copyText(why, error, size);
  return apart ? 1 : 0;
}

extern "C" int kestoCheckSpiClock(const char* cable, uint32_t hz, float clockMHz, char* error,
                                  size_t size) {
  kesto::engine::CableChoice choice;
  std::string why;
  if (kesto::engine::parseCable(cable != nullptr ? cable : "", choice, why) &&
      kesto::engine::spiClockAllowed(choice, hz, clockMHz, why)) {
    copyText("", error, size);
    return 1;
  }
  copyText(why, error, size);
  return 0;
}
