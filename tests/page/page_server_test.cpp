#include "kesto/page/http/page_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace kesto::page {
namespace {

using namespace std::chrono_literals;

std::unique_ptr<PageServer> openPage(int port = 0) {
  std::string failure;
  auto page = PageServer::open({"127.0.0.1", port, {1, 2, 3}, {}}, failure);
  EXPECT_NE(page, nullptr) << failure;
  return page;
}

// A plain TCP connection to the page, for requests the HTTP library would not send.
class Connection {
 public:
  explicit Connection(int port, int receiveBuffer = 0) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
    if (receiveBuffer > 0) {
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  }
  ~Connection() { ::close(fd_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  bool connected() const { return connected_; }
  void send(const std::string& bytes) const {
    ASSERT_EQ(::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(bytes.size()));
  }
  // Reads until text has come, the peer closed or nothing came for quiet; all that came.
  std::string readUntil(const std::string& text, std::chrono::milliseconds quiet = 5000ms) {
    for (;;) {
      if (!text.empty() && got_.find(text) != std::string::npos) return got_;
      pollfd ready{fd_, POLLIN, 0};
      if (::poll(&ready, 1, static_cast<int>(quiet.count())) <= 0) return got_;
      char buffer[65536];
      const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
      if (n <= 0) {
        closed_ = true;
        return got_;
      }
      got_.append(buffer, static_cast<size_t>(n));
    }
  }
  bool closed() const { return closed_; }

 private:
  int fd_;
  bool connected_ = false;
  bool closed_ = false;
  std::string got_;
};

std::string statusOf(const std::string& response) {
  return response.substr(0, response.find("\r\n"));
}

const std::string kFollow = "GET /events HTTP/1.1\r\nHost: station\r\n\r\n";

TEST(PageServer, ServesThePageWholeWithNothingFromElsewhere) {
  const auto page = openPage();
  Connection c(page->port());
  c.send("GET / HTTP/1.1\r\nHost: station\r\nConnection: close\r\n\r\n");
  const std::string response = c.readUntil("</html>");
  EXPECT_EQ(statusOf(response), "HTTP/1.1 200 OK");
  EXPECT_NE(response.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
  EXPECT_NE(response.find("Content-Security-Policy: default-src 'none'"), std::string::npos);
  EXPECT_NE(response.find("new EventSource(\"/events\")"), std::string::npos);
  for (const char* outside : {"http://", "https://", "<link", " src="}) {
    EXPECT_EQ(response.find(outside), std::string::npos) << outside;
  }
}

TEST(PageServer, StreamsTheSnapshotThenTheNews) {
  const auto page = openPage();
  Connection c(page->port());
  c.send(kFollow);
  const std::string start = c.readUntil("\n\n", 5000ms);
  EXPECT_EQ(statusOf(start), "HTTP/1.1 200 OK");
  EXPECT_NE(start.find("Content-Type: text/event-stream"), std::string::npos);
  c.readUntil("event: snapshot");
  StationNews news;
  news.station = 2;
  news.state = TileState::kFailed;
  news.board = 1;
  news.message = "Verify failed!";
  page->tell(news);
  const std::string got = c.readUntil("\"result\":\"failed\"");
  const size_t board = got.find("event: board\ndata: {");
  ASSERT_NE(board, std::string::npos) << got;
  EXPECT_NE(got.find("\"message\":\"Verify failed!\"", board), std::string::npos);
}

// Whatever comes, a 4xx answers it, and the page is served after it all.
TEST(PageServer, AnswersABadRequestWithA4xx) {
  const auto page = openPage();
  const struct {
    const char* what;
    std::string request;
  } cases[] = {
      {"unknown path", "GET /nothing HTTP/1.1\r\nHost: s\r\n\r\n"},
      {"post", "POST / HTTP/1.1\r\nHost: s\r\nContent-Length: 0\r\n\r\n"},
      {"delete", "DELETE /events HTTP/1.1\r\nHost: s\r\n\r\n"},
      {"unknown method", "BREW / HTTP/1.1\r\nHost: s\r\n\r\n"},
      {"no request line", "garbage\r\n\r\n"},
      {"long path", "GET /" + std::string(20000, 'a') + " HTTP/1.1\r\nHost: s\r\n\r\n"},
      {"big body", "POST /events HTTP/1.1\r\nHost: s\r\nContent-Length: 100000\r\n\r\n" +
                       std::string(100000, 'x')},
      {"escape from the root", "GET /../../etc/passwd HTTP/1.1\r\nHost: s\r\n\r\n"},
  };
  for (const auto& c : cases) {
    Connection connection(page->port());
    connection.send(c.request);
    const std::string status = statusOf(connection.readUntil("\r\n"));
    EXPECT_EQ(status.rfind("HTTP/1.1 4", 0), 0u) << c.what << ": " << status;
  }
  Connection after(page->port());
  after.send("GET / HTTP/1.1\r\nHost: s\r\n\r\n");
  EXPECT_EQ(statusOf(after.readUntil("\r\n")), "HTTP/1.1 200 OK");
}

TEST(PageServer, APortInUseIsRefusedWithWhyAndFreedWhenThePageCloses) {
  auto first = openPage();
  const int port = first->port();
  std::string failure;
  EXPECT_EQ(PageServer::open({"127.0.0.1", port, {1}, {}}, failure), nullptr);
  EXPECT_EQ(failure,
            "cannot listen on 127.0.0.1:" + std::to_string(port) + ": Address already in use");
  first.reset();
  EXPECT_NE(PageServer::open({"127.0.0.1", port, {1}, {}}, failure), nullptr) << failure;
}

// Twenty browsers, one of which stops reading after the snapshot: the news is told at
// once whatever they do, the nineteen get all of it, the one is dropped and its stream
// ended, and nothing is kept for it.
TEST(PageServer, ABrowserThatNeverReadsIsDroppedAndSlowsNothing) {
  const auto page = openPage();
  Connection stuck(page->port(), 4096);
  stuck.send(kFollow);
  stuck.readUntil("event: snapshot");
  constexpr int kReaders = 19;
  std::vector<std::unique_ptr<Connection>> readers;
  for (int n = 0; n < kReaders; ++n) {
    readers.push_back(std::make_unique<Connection>(page->port()));
    readers.back()->send(kFollow);
    readers.back()->readUntil("event: snapshot");
  }
  std::vector<bool> gotAll(kReaders, false);
  std::vector<std::thread> reading;
  for (int n = 0; n < kReaders; ++n) {
    reading.emplace_back(
        [&, n] { gotAll[n] = readers[n]->readUntil("\"board\":2,").find("event: board") !=
                             std::string::npos; });
  }
  StationNews news;
  news.station = 1;
  news.state = TileState::kProgramming;
  news.board = 1;
  news.step = std::string(200, 'x');
  // Paced as a station's progress is, so that readers the machine schedules late still
  // keep well within what a follower may fall behind, while the one that never reads
  // falls far past it.
  for (int n = 0; n < 3000; ++n) {
    news.percent = n % 101;
    page->tell(news);
    std::this_thread::sleep_for(1ms);
  }
  news.state = TileState::kPassed;
  news.board = 2;
  page->tell(news);
  for (std::thread& t : reading) t.join();
  for (int n = 0; n < kReaders; ++n) EXPECT_TRUE(gotAll[n]) << "reader " << n;
  EXPECT_EQ(page->feed().dropped(), 1u);
  const std::string left = stuck.readUntil("", 10000ms);
  EXPECT_TRUE(stuck.closed());
  EXPECT_EQ(left.find("\"board\":2,"), std::string::npos);
}

}  // namespace
}  // namespace kesto::page
