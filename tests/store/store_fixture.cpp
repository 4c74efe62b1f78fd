#include "tests/store/store_fixture.h"

#include <libpq-fe.h>
#include <sqlite3.h>

namespace kesto::test {

std::vector<std::string> modulePaths(Kind kind) {
  return {kind == Kind::kSqlite ? KESTO_TEST_SQLITE_MODULE : KESTO_TEST_POSTGRESQL_MODULE};
}

void StoreTest::SetUp() {
  if (GetParam() == Kind::kSqlite) {
    url_ = "sqlite:" + root_.file("line.db");
    return;
  }
  if (PostgresServer::binaries().empty()) {
    GTEST_SKIP() << "PostgreSQL server binaries are not installed (/usr/lib/postgresql/*/bin): "
                    "the PostgreSQL store is not tested here";
  }
  server_ = std::make_unique<PostgresServer>();
  ASSERT_TRUE(server_->ok()) << server_->failure();
  url_ = server_->url();
}

std::unique_ptr<store::Store> StoreTest::openStore() {
  std::string error;
  store::OpenSeams seams;
  seams.modulePaths = modulePaths(GetParam());
  std::unique_ptr<store::Store> opened =
      store::Store::open(url_, root_.file("board.log.spool"), error, seams);
  EXPECT_TRUE(opened) << error;
  return opened;
}

bool StoreTest::execute(const std::string& sql) {
  if (GetParam() == Kind::kSqlite) {
    sqlite3* db = nullptr;
    bool ok = sqlite3_open(root_.file("line.db").c_str(), &db) == SQLITE_OK &&
              sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
  }
  PGconn* conn = PQconnectdb(url_.c_str());
  PGresult* result = PQexec(conn, sql.c_str());
  const bool ok = PQresultStatus(result) == PGRES_COMMAND_OK;
  PQclear(result);
  PQfinish(conn);
  return ok;
}

std::string kindName(const ::testing::TestParamInfo<Kind>& info) {
  return info.param == Kind::kSqlite ? "Sqlite" : "Postgresql";
}

}  // namespace kesto::test
