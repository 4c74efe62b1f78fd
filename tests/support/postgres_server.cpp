#include "tests/support/postgres_server.h"

#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace kesto::test {
namespace {

int freePort() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  int port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
    port = ntohs(address.sin_port);
  }
  ::close(fd);
  return port;
}

std::string fileText(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

}  // namespace

std::string PostgresServer::binaries() {
  std::error_code error;
  std::string best;
  for (const auto& entry : std::filesystem::directory_iterator("/usr/lib/postgresql", error)) {
    const std::string bin = entry.path().string() + "/bin";
    if (std::filesystem::exists(bin + "/initdb", error) &&
        std::filesystem::exists(bin + "/pg_ctl", error) && bin > best) {
      best = bin;
    }
  }
  return best;
}

PostgresServer::PostgresServer(bool durable) : bin_(binaries()), durable_(durable) {
  if (bin_.empty()) {
    failure_ = "no PostgreSQL server binaries in /usr/lib/postgresql/*/bin";
    return;
  }
  char folder[] = "/tmp/kesto-pg-XXXXXX";
  if (::mkdtemp(folder) == nullptr) {
    failure_ = "no temporary folder";
    return;
  }
  folder_ = folder;
  const std::string password = folder_ + "/password";
  std::ofstream(password) << kPassword << "\n";
  if (::geteuid() == 0) {
    // initdb refuses root: the server runs as nobody, in a folder of nobody's.
    const passwd* nobody = ::getpwnam("nobody");
    if (nobody == nullptr) {
      failure_ = "no user nobody to run the server as";
      return;
    }
    std::error_code ignored;
    for (const auto& path : {folder_, password}) {
      if (::chown(path.c_str(), nobody->pw_uid, nobody->pw_gid) != 0) {
        failure_ = "cannot give " + path + " to nobody";
        return;
      }
    }
  }
  port_ = freePort();
  if (!run("'" + bin_ + "/initdb' -D '" + folder_ + "/data' -U " + kUser +
           " --auth=scram-sha-256 --pwfile='" + password + "' -E UTF8 --no-sync > '" + folder_ +
           "/initdb.log' 2>&1")) {
    failure_ = "initdb failed: " + fileText(folder_ + "/initdb.log");
    return;
  }
  ok_ = start();
}

PostgresServer::~PostgresServer() {
  if (ok_) stop();
  if (!folder_.empty()) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
}

bool PostgresServer::run(const std::string& command) {
  // As nobody when root, through setpriv, with the server's own environment only.
  const std::string line = ::geteuid() == 0 ? "setpriv --reuid=nobody --regid=nogroup "
                                              "--clear-groups sh -c \"" +
                                                  command + "\""
                                            : command;
  return std::system(line.c_str()) == 0;
}

bool PostgresServer::start() {
  const std::string options = "-p " + std::to_string(port_) + " -k " + folder_ +
                              " -c listen_addresses=127.0.0.1" +
                              (durable_ ? "" : " -c fsync=off");
  if (!run("'" + bin_ + "/pg_ctl' -D '" + folder_ + "/data' -w -t 60 -l '" + folder_ +
           "/server.log' -o '" + options + "' start > /dev/null 2>&1")) {
    failure_ = "pg_ctl start failed: " + fileText(folder_ + "/server.log");
    return false;
  }
  return true;
}

bool PostgresServer::stop() {
  return run("'" + bin_ + "/pg_ctl' -D '" + folder_ + "/data' -w -m fast stop > /dev/null 2>&1");
}

std::string PostgresServer::url() const {
  return std::string("postgresql://") + kUser + ":" + kPassword + "@127.0.0.1:" +
         std::to_string(port_) + "/postgres";
}

}  // namespace kesto::test
