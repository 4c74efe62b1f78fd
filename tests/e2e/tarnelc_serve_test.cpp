// tarnelc --loop --serve: the station's page beside its terminal, against a virtual
// board put on and taken off through its plug file, with browsers that are plain
// sockets: the terminal's lines and exit code unchanged whoever follows, a port in use
// refused before any board, the port freed when the station ends.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <thread>

#include "tests/e2e/hex_bytes.h"
#include "tests/e2e/run_program.h"
#include "tests/e2e/tarnelc_fixture.h"
#include "tests/e2e/watchdog.h"

namespace kesto::test {
namespace {

using namespace std::chrono_literals;

constexpr auto kTakenOff = 1s;  // a board off for longer than the station's query period
constexpr auto kLimit = std::chrono::seconds(120);
const std::string kDone = "Operation completed successfully!";

int connectTo(int port, int receiveBuffer = 0) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

// A listening socket on a free loopback port, or on port when given; as a server takes
// it, past the connections of an earlier one that wait out their end (TIME_WAIT).
int listenOn(int port, int& bound) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  const int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(fd, 1) != 0) {
    ::close(fd);
    return -1;
  }
  socklen_t size = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
  bound = ntohs(address.sin_port);
  return fd;
}

// A page's stream read as it comes until its end, or, stuck, read up to its snapshot and
// then never again.
class Follower {
 public:
  Follower(int port, bool stuck) : fd_(connectTo(port, stuck ? 4096 : 0)) {
    const std::string request = "GET /events HTTP/1.1\r\nHost: station\r\n\r\n";
    EXPECT_EQ(::send(fd_, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
    while (got_.find("event: snapshot") == std::string::npos && readSome()) {
    }
    if (!stuck) reader_ = std::thread([this] {
        while (readSome()) {
        }
      });
  }
  ~Follower() {
    if (reader_.joinable()) reader_.join();
    ::close(fd_);
  }
  // Waits for the stream's end; all it carried.
  const std::string& all() {
    if (reader_.joinable()) reader_.join();
    return got_;
  }

 private:
  bool readSome() {
    pollfd ready{fd_, POLLIN, 0};
    if (::poll(&ready, 1, 60000) <= 0) return false;
    char buffer[65536];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n <= 0) return false;
    got_.append(buffer, static_cast<size_t>(n));
    return true;
  }
  int fd_;
  std::string got_;
  std::thread reader_;
};

size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class TarnelcServe : public TarnelcTest {
 protected:
  TarnelcServe() {
    writeFile("small.hex", hexText(kSmallProgram));
    deviceOptions("plug=" + path("board.plug"));
  }
  void putOn() const { std::ofstream(path("board.plug")).flush(); }
  void takeOff() const { std::filesystem::remove(path("board.plug")); }
  // The page's port as tarnelc's standard error tells it.
  static int pagePort(RunningProgram& station) {
    const std::string line = station.readErrorLine();
    std::smatch found;
    EXPECT_TRUE(std::regex_match(line, found,
                                 std::regex("tarnelc: the station page: http://127\\.0\\.0\\.1:"
                                            "([0-9]+)/")))
        << line;
    return found.empty() ? 0 : std::stoi(found[1]);
  }
};

// Three boards, twenty pages following, one of them stuck: the lines and the exit code
// are a station's without a page; every page that reads gets every board; the port is
// free again when the station has ended.
TEST_F(TarnelcServe, TwentyPagesOneNeverReadingChangeNothingOfTheStation) {
  RunningProgram station(command({"--loop", "-q", "-p", "@small.hex", "--serve", "0"}));
  const Watchdog watchdog(station.pid(), kLimit);
  const int port = pagePort(station);
  ASSERT_GT(port, 0);
  const Follower stuck(port, true);
  std::vector<std::unique_ptr<Follower>> pages;
  for (int n = 0; n < 19; ++n) pages.push_back(std::make_unique<Follower>(port, false));
  std::vector<std::string> lines;
  for (int board = 1; board <= 3; ++board) {
    putOn();
    lines.push_back(station.readLine());
    takeOff();
    std::this_thread::sleep_for(kTakenOff);
  }
  ::kill(station.pid(), SIGINT);
  const ProgramResult r = station.finish();
  EXPECT_FALSE(watchdog.fired());
  EXPECT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> expected = {"Board 1: " + kDone, "Board 2: " + kDone,
                                             "Board 3: " + kDone};
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(linesOf(r.out).back(), "Boards: 3 passed, 0 failed");
  EXPECT_EQ(r.err, "tarnelc: the station page: http://127.0.0.1:" + std::to_string(port) + "/\n");
  for (const auto& page : pages) {
    const std::string& got = page->all();
    EXPECT_EQ(count(got, "event: board\n"), 3u);
    EXPECT_NE(got.find("\"state\":\"stopped\""), std::string::npos);
  }
  int bound = 0;
  const int again = listenOn(port, bound);
  EXPECT_GE(again, 0) << "the page's port is still taken";
  ::close(again);
}

TEST_F(TarnelcServe, APortInUseEndsTheRunBeforeAnyBoardWithExitTwo) {
  int port = 0;
  const int held = listenOn(0, port);
  ASSERT_GE(held, 0);
  putOn();
  const ProgramResult r = runProgram(
      command({"--loop", "-p", "@small.hex", "--serve", "127.0.0.1:" + std::to_string(port)}));
  ::close(held);
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(r.err, "tarnelc: --serve: cannot listen on 127.0.0.1:" + std::to_string(port) +
                       ": Address already in use\n");
  EXPECT_EQ(r.out.find("Board"), std::string::npos) << r.out;
  vtarget::Flash erased;
  erased.fill(0xFF);
  EXPECT_TRUE(!deviceExists() || device().flash == erased) << "the board was touched";
}

TEST_F(TarnelcServe, APageOpenBeyondThisMachineIsToldAndATerminationEndsIt) {
  RunningProgram station(command({"--loop", "-p", "@small.hex", "--serve", "0.0.0.0:0"}));
  const Watchdog watchdog(station.pid(), kLimit);
  const std::string open = station.readErrorLine();
  std::smatch found;
  ASSERT_TRUE(std::regex_match(
      open, found,
      std::regex("tarnelc: --serve: the station page is open to the network: "
                 "http://0\\.0\\.0\\.0:([0-9]+)/")))
      << open;
  EXPECT_EQ(station.readErrorLine(), "tarnelc: the station page: http://0.0.0.0:" +
                                         found[1].str() + "/");
  ::kill(station.pid(), SIGTERM);
  const ProgramResult r = station.finish();
  EXPECT_FALSE(watchdog.fired());
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(linesOf(r.out).back(), "Boards: 0 passed, 0 failed");
  int bound = 0;
  const int again = listenOn(std::stoi(found[1]), bound);
  EXPECT_GE(again, 0) << "the page's port is still taken";
  ::close(again);
}

TEST_F(TarnelcServe, ABadPageAddressOrAPageWithoutALoopIsRefused) {
  const std::string form = ": the page's address is [ADDR:]PORT, PORT 0 to 65535";
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } cases[] = {
      {{"-p", "@small.hex", "--serve", "8080"}, "--serve shows a station: it goes with --loop"},
      {{"--loop", "-p", "@small.hex", "--serve", "web"}, "--serve web" + form},
      {{"--loop", "-p", "@small.hex", "--serve", "70000"}, "--serve 70000" + form},
      {{"--loop", "-p", "@small.hex", "--serve", ":80"}, "--serve :80" + form},
      {{"--loop", "-p", "@small.hex", "--serve", "::1:80"}, "--serve ::1:80" + form},
      {{"--loop", "-p", "@small.hex", "--serve", "127.0.0.1:"}, "--serve 127.0.0.1:" + form},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    const ProgramResult r = runProgram(command(c.arguments));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tarnelc: " + c.error + "\nTry 'tarnelc --help'.\n");
  }
}

// The HTTP library comes with the page's module, not with tarnelc.
TEST_F(TarnelcServe, TarnelcLinksNoHttpLibrary) {
  const ProgramResult ldd = runProgram({"/usr/bin/ldd", TARNELC});
  ASSERT_EQ(ldd.status, 0) << ldd.err;
  EXPECT_EQ(ldd.out.find("httplib"), std::string::npos) << ldd.out;
}

}  // namespace
}  // namespace kesto::test
