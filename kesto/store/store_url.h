// The --store URL: "sqlite:PATH" for a store on this PC, or a PostgreSQL connection URI
// ("postgresql://user@host:port/db") or conninfo ("host=... dbname=...") for a line's
// server. A password in it is never shown: every text that names the store shows it
// masked.
#pragma once

#include <optional>
#include <string>

namespace kesto::store {

enum class Backend { kSqlite, kPostgresql };

struct StoreUrl {
  Backend backend = Backend::kSqlite;
  std::string target;  // the SQLite file, or the connection string as given
  std::string shown;   // the URL with its password masked
};

// The URL understood; nothing with the cause in error (which shows it masked).
std::optional<StoreUrl> parseStoreUrl(const std::string& url, std::string& error);

// The URL with every password in it replaced by "***".
std::string maskedUrl(const std::string& url);

// text with every password of url in it replaced by "***".
std::string withoutPasswords(std::string text, const std::string& url);

}  // namespace kesto::store
