// A private PostgreSQL server of the Debian packages for one test: initdb in a fresh
// folder, started with pg_ctl on 127.0.0.1 and a free port (as the user nobody when
// the tests run as root, since initdb refuses root), stopped and removed at the end.
// Its superuser "kesto" logs in with a password over TCP.
#pragma once

#include <string>

namespace kesto::test {

class PostgresServer {
 public:
  static constexpr const char* kUser = "kesto";
  static constexpr const char* kPassword = "line-secret";

  // The folder of initdb and pg_ctl; empty when the server's packages are not installed.
  static std::string binaries();

  // Started; ok() tells whether it is. A durable server syncs its commits to disk, as a
  // line's would; the tests' does not, to be quick.
  explicit PostgresServer(bool durable = false);
  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  bool ok() const { return ok_; }
  // What went wrong when it did not start, with the server's log.
  const std::string& failure() const { return failure_; }
  int port() const { return port_; }
  // postgresql://kesto:line-secret@127.0.0.1:PORT/postgres
  std::string url() const;
  // The server stopped, or started again (on the same port and data).
  bool stop();
  bool start();

 private:
  bool run(const std::string& command);
  std::string folder_;
  std::string bin_;
  int port_ = 0;
  bool durable_ = false;
  bool ok_ = false;
  std::string failure_;
};

}  // namespace kesto::test
