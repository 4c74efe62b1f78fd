#include "kesto/store/record_json.h"

#include <cstdio>

namespace kesto::store {
namespace {

template <typename T>
nlohmann::ordered_json orNull(const std::optional<T>& value) {
  return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

template <typename T>
std::optional<T> optionalAt(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  return found->get<T>();
}

// "0x1A2B" (or a plain number) as a number.
std::optional<uint32_t> hexAt(const nlohmann::json& object, const char* key) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (found->is_number_unsigned()) return found->get<uint32_t>();
  if (!found->is_string()) return std::nullopt;
  const std::string text = found->get<std::string>();
  try {
    return static_cast<uint32_t>(std::stoul(text, nullptr, 16));
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

// FNV-1a, 64 bits: a line's own name.
uint64_t lineHash(const std::string& line) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (const unsigned char c : line) {
    hash ^= c;
    hash *= 0x100000001b3ull;
  }
  return hash;
}

constexpr const char* kOutcomes[] = {kPassed, kFailed, kRefused};

}  // namespace

nlohmann::ordered_json recordJson(const BoardRecord& r) {
  return {
      {"id", r.id},
      {"time", r.time},
      {"station", r.station},
      {"cable", r.cable},
      {"port", r.port},
      {"action", r.action},
      {"outcome", r.outcome},
      {"exit", r.exitCode},
      {"message", r.message},
      {"series", orNull(r.series)},
      {"serial", orNull(r.serial)},
      {"file", orNull(r.file)},
      {"file_crc32", orNull(r.fileCrc32)},
      {"device_bytes", orNull(r.deviceBytes)},
      {"device_crc32", orNull(r.deviceCrc32)},
      {"signature", orNull(r.signature)},
      {"seconds", r.seconds},
      {"first_difference", orNull(r.firstDifference)},
  };
}

std::optional<BoardRecord> recordFromJson(const nlohmann::json& object) {
  try {
    BoardRecord r;
    r.id = object.at("id").get<std::string>();
    r.time = object.at("time").get<std::string>();
    r.station = object.at("station").get<std::string>();
    r.cable = object.at("cable").get<std::string>();
    r.port = object.at("port").get<int>();
    r.action = object.at("action").get<std::string>();
    r.outcome = object.at("outcome").get<std::string>();
    r.exitCode = object.at("exit").get<int>();
    r.message = object.at("message").get<std::string>();
    r.series = optionalAt<std::string>(object, "series");
    r.serial = optionalAt<uint64_t>(object, "serial");
    r.file = optionalAt<std::string>(object, "file");
    r.fileCrc32 = optionalAt<uint32_t>(object, "file_crc32");
    r.deviceBytes = optionalAt<uint32_t>(object, "device_bytes");
    r.deviceCrc32 = optionalAt<uint32_t>(object, "device_crc32");
    r.signature = optionalAt<uint32_t>(object, "signature");
    r.seconds = object.at("seconds").get<double>();
    r.firstDifference = optionalAt<std::string>(object, "first_difference");
    return r;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

std::optional<BoardRecord> recordFromLogLine(const std::string& line) {
  const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
  if (!object.is_object()) return std::nullopt;
  try {
    BoardRecord r;
    r.time = object.at("time").get<std::string>();
    // The station's name where the log names one, else its host.
    r.station = optionalAt<std::string>(object, "station").value_or(object.at("host").get<std::string>());
    r.cable = optionalAt<std::string>(object, "cable").value_or("parport");
    r.port = object.at("port").get<int>();
    r.action = object.at("action").get<std::string>();
    r.exitCode = object.at("exit").get<int>();
    if (r.exitCode < 0 || r.exitCode > 2) return std::nullopt;
    r.outcome = kOutcomes[r.exitCode];
    r.message = object.at("message").get<std::string>();
    r.series = optionalAt<std::string>(object, "series");
    r.serial = optionalAt<uint64_t>(object, "serial");
    r.file = optionalAt<std::string>(object, "file");
    r.deviceBytes = optionalAt<uint32_t>(object, "bytes");
    r.deviceCrc32 = hexAt(object, "crc32");
    r.signature = hexAt(object, "signature");
    r.seconds = object.at("seconds").get<double>();
    char id[40];
    std::snprintf(id, sizeof id, "log-%016llx", static_cast<unsigned long long>(lineHash(line)));
    r.id = id;
    return r;
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

}  // namespace kesto::store
