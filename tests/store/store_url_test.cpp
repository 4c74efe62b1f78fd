// The store's URL: which backend, a password never shown, and an SQLite file refused on
// a network file system (the mount table given by the test).
#include <gtest/gtest.h>

#include <fstream>

#include "kesto/store/store.h"
#include "kesto/store/store_url.h"
#include "platform/network_file_system.h"
#include "tests/store/store_fixture.h"
#include "tests/support/temp_root.h"

namespace kesto::test {
namespace {

struct MaskCase {
  const char* url;
  const char* shown;
};

TEST(StoreUrl, PasswordsAreMaskedInEveryForm) {
  const MaskCase cases[] = {
      {"postgresql://line:s3cret@db.local:5433/prod", "postgresql://line:***@db.local:5433/prod"},
      {"postgres://line:p%40ss@db/prod?sslmode=require&password=other",
       "postgres://line:***@db/prod?sslmode=require&password=***"},
      {"postgresql://line@db/prod", "postgresql://line@db/prod"},
      {"host=db user=line password=s3cret dbname=prod", "host=db user=line password=*** dbname=prod"},
      {"host=db password = 'a b\\' c' dbname=prod", "host=db password = *** dbname=prod"},
      {"sqlite:/var/lib/line.db", "sqlite:/var/lib/line.db"},
  };
  for (const MaskCase& c : cases) {
    EXPECT_EQ(store::maskedUrl(c.url), c.shown) << c.url;
    std::string error;
    const auto parsed = store::parseStoreUrl(c.url, error);
    ASSERT_TRUE(parsed) << error;
    EXPECT_EQ(parsed->shown, c.shown);
  }
  EXPECT_EQ(store::withoutPasswords("auth for s3cret failed", "postgresql://u:s3cret@h/d"),
            "auth for *** failed");
}

TEST(StoreUrl, BackendsAndUnknownUrls) {
  std::string error;
  EXPECT_EQ(store::parseStoreUrl("sqlite:line.db", error)->backend, store::Backend::kSqlite);
  EXPECT_EQ(store::parseStoreUrl("sqlite:line.db", error)->target, "line.db");
  EXPECT_EQ(store::parseStoreUrl("postgresql://h/d", error)->backend, store::Backend::kPostgresql);
  EXPECT_EQ(store::parseStoreUrl("dbname=line", error)->backend, store::Backend::kPostgresql);
  EXPECT_FALSE(store::parseStoreUrl("sqlite:", error));
  EXPECT_FALSE(store::parseStoreUrl("mysql:x", error));
  EXPECT_NE(error.find("is not a store"), std::string::npos) << error;
}

// A mount table with the test's folder on the given file system type.
std::string mountTable(const TempRoot& root, const std::string& type) {
  const std::string path = root.file("mountinfo");
  std::ofstream(path) << "22 1 0:21 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                      << "40 22 0:40 / " << root.path() << " rw - " << type
                      << " server:/export rw\n";
  return path;
}

TEST(StoreUrl, AnSqliteStoreOnANetworkFileSystemIsRefused) {
  TempRoot root;
  for (const char* type : {"nfs4", "cifs", "fuse.sshfs"}) {
    EXPECT_EQ(platform::networkFileSystemOf(root.file("sub/line.db"), mountTable(root, type)), type);
    store::OpenSeams seams;
    seams.mountTable = mountTable(root, type);
    seams.modulePaths = modulePaths(Kind::kSqlite);
    std::string error;
    EXPECT_FALSE(store::Store::open("sqlite:" + root.file("line.db"), root.file("spool"), error, seams));
    EXPECT_NE(error.find("lies on a network file system (" + std::string(type) + ")"),
              std::string::npos)
        << error;
    EXPECT_NE(error.find("use a PostgreSQL server"), std::string::npos) << error;
  }
  for (const char* type : {"ext4", "tmpfs", "fuse.portal"}) {
    EXPECT_EQ(platform::networkFileSystemOf(root.file("line.db"), mountTable(root, type)), "");
  }
}

TEST(StoreUrl, AWrongPasswordIsNotShownInTheError) {
  if (PostgresServer::binaries().empty()) {
    GTEST_SKIP() << "PostgreSQL server binaries are not installed: the login is not tested here";
  }
  PostgresServer server;
  ASSERT_TRUE(server.ok()) << server.failure();
  TempRoot root;
  store::OpenSeams seams;
  seams.modulePaths = modulePaths(Kind::kPostgresql);
  const std::string url = "postgresql://kesto:wrong-Pa55@127.0.0.1:" + std::to_string(server.port()) +
                          "/postgres";
  std::string error;
  auto opened = store::Store::open(url, root.file("spool"), error, seams);
  ASSERT_TRUE(opened) << error;
  EXPECT_EQ(opened->shown().find("wrong-Pa55"), std::string::npos);
  EXPECT_FALSE(opened->reachable(error));
  EXPECT_NE(error.find("password authentication failed"), std::string::npos) << error;
  EXPECT_EQ(error.find("wrong-Pa55"), std::string::npos) << error;
}

}  // namespace
}  // namespace kesto::test
