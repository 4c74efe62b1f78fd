// Any bytes to the registry store's parser: no crash, no bad access, no leak. A first
// byte of 0 gives the rest as the file; any other seals the rest as the file's body
// (magic line and checksum right), so that the parser behind the seal is reached. A
// hive that decodes holds only valid keys and values, and encodes to a file that
// decodes to the same hive.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/byte_codec.h"
#include "standins/registry_hive.h"

namespace {

using kesto::standins::RegHive;

void check(bool holds) {
  if (!holds) std::abort();
}

void checkValid(const RegHive& hive) {
  for (const kesto::standins::RegKeyEntry& key : hive.keys) {
    check(kesto::standins::validKeyPath(key.path));
    for (const kesto::standins::RegValueEntry& value : key.values) {
      check(kesto::standins::validValueName(value.name));
      check(kesto::standins::validValueData(value.type, value.data));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  const std::string file =
      data[0] == 0 ? std::string(rest) : kesto::platform::seal(kesto::standins::kHiveMagic, rest);
  const std::optional<RegHive> hive = kesto::standins::decodeHive(file);
  if (!hive) return 0;
  checkValid(*hive);
  const std::string encoded = kesto::standins::encodeHive(*hive);
  const std::optional<RegHive> again = kesto::standins::decodeHive(encoded);
  check(again.has_value());
  check(kesto::standins::encodeHive(*again) == encoded);
  return 0;
}
