#include "kesto/store/store_url.h"

#include <string_view>
#include <vector>

namespace kesto::store {
namespace {

constexpr std::string_view kSqlitePrefix = "sqlite:";
constexpr std::string_view kUriPrefixes[] = {"postgresql://", "postgres://"};
constexpr const char* kMask = "***";

bool startsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

bool isUri(std::string_view url) {
  for (const std::string_view prefix : kUriPrefixes) {
    if (startsWith(url, prefix)) return true;
  }
  return false;
}

// Where each password lies in url: [begin, end) pairs.
std::vector<std::pair<size_t, size_t>> passwordSpans(std::string_view url) {
  std::vector<std::pair<size_t, size_t>> spans;
  if (isUri(url)) {
    // user:password@ in the authority, and password=... among the query's parameters.
    const size_t authority = url.find("://") + 3;
    const size_t authorityEnd = std::min(url.find_first_of("/?", authority), url.size());
    const size_t at = url.rfind('@', authorityEnd);
    if (at != std::string_view::npos && at >= authority) {
      const size_t colon = url.find(':', authority);
      if (colon < at) spans.emplace_back(colon + 1, at);
    }
    for (size_t place = url.find('?', authority); place != std::string_view::npos && place < url.size();
         place = url.find('&', place + 1)) {
      if (url.substr(place + 1, 9) == "password=") {
        const size_t begin = place + 10;
        spans.emplace_back(begin, std::min(url.find('&', begin), url.size()));
      }
    }
    return spans;
  }
  // conninfo: keyword = value, the value bare or in single quotes with \ escapes.
  for (size_t place = url.find("password"); place != std::string_view::npos;
       place = url.find("password", place + 1)) {
    if (place > 0 && url[place - 1] != ' ' && url[place - 1] != '\t') continue;
    size_t at = place + 8;
    while (at < url.size() && (url[at] == ' ' || url[at] == '\t')) ++at;
    if (at >= url.size() || url[at] != '=') continue;
    ++at;
    while (at < url.size() && (url[at] == ' ' || url[at] == '\t')) ++at;
    size_t end = at;
    if (end < url.size() && url[end] == '\'') {
      for (++end; end < url.size() && url[end] != '\''; ++end) {
        if (url[end] == '\\') ++end;
      }
      end = std::min(end + 1, url.size());
    } else {
      while (end < url.size() && url[end] != ' ' && url[end] != '\t') ++end;
    }
    spans.emplace_back(at, end);
  }
  return spans;
}

}  // namespace

std::string maskedUrl(const std::string& url) {
  std::string shown = url;
  const auto spans = passwordSpans(url);
  // From the last, so that the places before stay right.
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) {
    if (span->second > span->first) shown.replace(span->first, span->second - span->first, kMask);
  }
  return shown;
}

std::string withoutPasswords(std::string text, const std::string& url) {
  for (const auto& [begin, end] : passwordSpans(url)) {
    if (end <= begin) continue;
    const std::string password = url.substr(begin, end - begin);
    for (size_t place = text.find(password); place != std::string::npos;
         place = text.find(password, place + 3)) {
      text.replace(place, password.size(), kMask);
    }
  }
  return text;
}

std::optional<StoreUrl> parseStoreUrl(const std::string& url, std::string& error) {
  if (startsWith(url, kSqlitePrefix)) {
    const std::string path = url.substr(kSqlitePrefix.size());
    if (path.empty()) {
      error = "sqlite: needs the store file's path (sqlite:PATH)";
      return std::nullopt;
    }
    return StoreUrl{Backend::kSqlite, path, url};
  }
  if (isUri(url) || url.find('=') != std::string::npos) {
    return StoreUrl{Backend::kPostgresql, url, maskedUrl(url)};
  }
  error = "\"" + maskedUrl(url) +
          "\" is not a store: give sqlite:PATH or a PostgreSQL URI (postgresql://user@host:port/db)";
  return std::nullopt;
}

}  // namespace kesto::store
