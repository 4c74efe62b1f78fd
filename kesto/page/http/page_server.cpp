#include "kesto/page/http/page_server.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace kesto::resources {
extern const unsigned char stationPage[];
extern const uint32_t stationPageSize;
}  // namespace kesto::resources

namespace kesto::page {
namespace {

// Threads serving requests: every stream holds one, and a few are left for the page
// itself and for requests that are refused.
constexpr size_t kServingThreads = kMaxFollowers + 8;
// A quiet stream's sign of life: the page knows its stream is still there, and a
// browser gone away is found out.
constexpr std::chrono::milliseconds kKeepAlive{10000};
constexpr const char* kKeepAliveFrame = "event: alive\ndata: {}\n\n";
// What a browser's socket may hold unread before a write waits, and how long a write
// may wait before the browser is given up.
constexpr int kSendBuffer = 64 * 1024;
constexpr time_t kWriteTimeoutSeconds = 2;
constexpr time_t kReadTimeoutSeconds = 5;
// Requests carry no body worth reading here.
constexpr size_t kMaxBody = 4096;
// How long a closing page waits for its browsers to take what was told.
constexpr std::chrono::milliseconds kLinger{3000};
// The page loads nothing from anywhere: its style and script are its own.
constexpr const char* kPagePolicy =
    "default-src 'none'; style-src 'unsafe-inline'; script-src 'unsafe-inline'; "
    "connect-src 'self'; img-src data:";

// Only this address may take the port: no second listener beside it (SO_REUSEPORT),
// and a bounded buffer per browser.
void socketOptions(socket_t socket) {
  const int yes = 1;
  setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  setsockopt(socket, SOL_SOCKET, SO_SNDBUF, &kSendBuffer, sizeof kSendBuffer);
}

std::string hostPort(const std::string& address, int port) {
  const bool six = address.find(':') != std::string::npos;
  return (six ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

}  // namespace

PageServer::PageServer(const PageSettings& settings)
    : feed_(settings.stations, settings.names, settings.firstPass) {}

std::unique_ptr<PageServer> PageServer::open(const PageSettings& settings, std::string& failure) {
  std::unique_ptr<PageServer> page(new PageServer(settings));
  page->route();
  errno = 0;
  page->port_ = settings.port == 0 ? page->server_.bind_to_any_port(settings.address)
                                   : (page->server_.bind_to_port(settings.address, settings.port)
                                          ? settings.port
                                          : -1);
  if (page->port_ <= 0) {
    const int error = errno;
    failure = "cannot listen on " + hostPort(settings.address, settings.port) + ": " +
              (error != 0 ? std::strerror(error) : "no such address");
    return nullptr;
  }
  page->listener_ = std::thread([server = &page->server_] { server->listen_after_bind(); });
  // A server stopped before it runs would not stop: it runs before anyone may stop it.
  while (!page->server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return page;
}

PageServer::~PageServer() {
  feed_.close(kLinger);
  server_.stop();
  if (listener_.joinable()) listener_.join();
}

void PageServer::route() {
  server_.new_task_queue = [] { return new httplib::ThreadPool(kServingThreads); };
  server_.set_socket_options(socketOptions);
  server_.set_read_timeout(kReadTimeoutSeconds);
  server_.set_write_timeout(kWriteTimeoutSeconds);
  server_.set_payload_max_length(kMaxBody);
  server_.set_exception_handler([](const httplib::Request&, httplib::Response& response,
                                   std::exception_ptr) { response.status = 500; });
  server_.Get("/", [](const httplib::Request&, httplib::Response& response) {
    response.set_header("Cache-Control", "no-store");
    response.set_header("Content-Security-Policy", kPagePolicy);
    response.set_content(reinterpret_cast<const char*>(resources::stationPage),
                         resources::stationPageSize, "text/html; charset=utf-8");
  });
  server_.Get("/events", [this](const httplib::Request&, httplib::Response& response) {
    std::shared_ptr<StationFeed::Follower> follower = feed_.follow();
    if (!follower) {
      response.status = 503;
      response.set_header("Retry-After", "2");
      response.set_content("Too many pages follow the station.\n", "text/plain");
      return;
    }
    response.set_header("Cache-Control", "no-store");
    response.set_chunked_content_provider(
        "text/event-stream",
        [this, follower](size_t, httplib::DataSink& sink) {
          std::string frames;
          switch (feed_.take(*follower, frames, kKeepAlive)) {
            case StationFeed::Take::kFrames:
              if (sink.write(frames.data(), frames.size())) return true;
              feed_.writeFailed(*follower);
              return false;
            case StationFeed::Take::kIdle:
              if (sink.write(kKeepAliveFrame, std::strlen(kKeepAliveFrame))) return true;
              feed_.writeFailed(*follower);
              return false;
            case StationFeed::Take::kEnd:
              break;
          }
          sink.done();
          return true;
        },
        [this, follower](bool) { feed_.leave(follower); });
  });
}

}  // namespace kesto::page
