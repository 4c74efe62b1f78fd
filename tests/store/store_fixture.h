// A store of each backend for one test: an SQLite file in a fresh folder, or a private
// PostgreSQL server; its modules from the build, and SQL sent past the store for what
// a test must set up by hand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "kesto/store/store.h"
#include "tests/support/postgres_server.h"
#include "tests/support/temp_root.h"

namespace kesto::test {

enum class Kind { kSqlite, kPostgresql };

// The build's module for the backend.
std::vector<std::string> modulePaths(Kind kind);

class StoreTest : public ::testing::TestWithParam<Kind> {
 protected:
  void SetUp() override;
  // The store of the test's URL, with a spool in the test's folder.
  std::unique_ptr<store::Store> openStore();
  // SQL straight to the backend; false on an error.
  bool execute(const std::string& sql);

  TempRoot root_;
  std::unique_ptr<PostgresServer> server_;
  std::string url_;
};

std::string kindName(const ::testing::TestParamInfo<Kind>& info);

}  // namespace kesto::test
