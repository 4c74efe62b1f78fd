#include "kesto/store/spool.h"

#include <cerrno>
#include <cstring>
#include <nlohmann/json.hpp>

#include "kesto/store/record_json.h"
#include "platform/store_file.h"

namespace kesto::store {
namespace {

// Each line of the spool's content with its store and record, handed to take; the
// lines take answers false to are kept.
template <typename Take>
std::string filtered(const std::string& content, Take take) {
  std::string kept;
  size_t begin = 0;
  while (begin < content.size()) {
    const size_t end = std::min(content.find('\n', begin), content.size());
    const std::string line = content.substr(begin, end - begin);
    begin = end + 1;
    if (line.empty()) continue;
    const nlohmann::json entry = nlohmann::json::parse(line, nullptr, false);
    const bool isEntry = entry.is_object() && entry.contains("store") && entry["store"].is_string() &&
                         entry.contains("record");
    const std::optional<BoardRecord> record =
        isEntry ? recordFromJson(entry["record"]) : std::nullopt;
    // A line that is not an entry is kept as it is: someone may still need it.
    if (!record || !take(entry["store"].get<std::string>(), *record)) kept += line + "\n";
  }
  return kept;
}

}  // namespace

bool Spool::keep(const std::string& store, const BoardRecord& record, std::string& cause) const {
  const nlohmann::ordered_json entry = {{"store", store}, {"record", recordJson(record)}};
  const std::string line =
      entry.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
  const bool kept = platform::updateStoreFile(path_, true, [&](std::string& content) {
    if (!content.empty() && content.back() != '\n') content += "\n";
    content += line;
    return true;
  });
  if (!kept) cause = "the spool " + path_ + " cannot be written: " + std::strerror(errno);
  return kept;
}

int Spool::replay(const std::string& store,
                  const std::function<bool(const BoardRecord&)>& write) const {
  std::string content;
  if (platform::readStoreFile(path_, content) == platform::StoreRead::kMissing) return 0;
  int left = 0;
  bool failed = false;
  const bool done = platform::updateStoreFile(path_, true, [&](std::string& content) {
    left = 0;
    failed = false;
    const std::string before = content;
    content = filtered(content, [&](const std::string& owner, const BoardRecord& record) {
      if (owner != store) return false;
      // Once one fails the store is away: the rest wait, in their order.
      if (!failed && write(record)) return true;
      failed = true;
      ++left;
      return false;
    });
    return content != before;
  });
  return done ? left : -1;
}

int Spool::pending(const std::string& store) const {
  std::string content;
  const platform::StoreRead read = platform::readStoreFile(path_, content);
  if (read == platform::StoreRead::kMissing) return 0;
  if (read != platform::StoreRead::kOk) return -1;
  int count = 0;
  filtered(content, [&](const std::string& owner, const BoardRecord&) {
    count += owner == store ? 1 : 0;
    return false;
  });
  return count;
}

}  // namespace kesto::store
