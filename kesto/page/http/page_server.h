// The station page over HTTP: GET / the page, GET /events its stream of server-sent
// events; anything else a 4xx. Listening from construction (the port taken before any
// board is touched) until destruction.
#pragma once

#include <memory>
#include <string>
#include <thread>

#include <httplib.h>

#include "kesto/page/http/station_feed.h"
#include "kesto/page/page_module.h"

namespace kesto::page {

class PageServer : public StationPage {
 public:
  // Null when the address cannot be listened on, with why in failure.
  static std::unique_ptr<PageServer> open(const PageSettings& settings, std::string& failure);
  ~PageServer() override;
  PageServer(const PageServer&) = delete;
  PageServer& operator=(const PageServer&) = delete;

  int port() const override { return port_; }
  void tell(const StationNews& news) override { feed_.tell(news); }
  const StationFeed& feed() const { return feed_; }

 private:
  explicit PageServer(const PageSettings& settings);
  void route();

  StationFeed feed_;
  httplib::Server server_;
  int port_ = 0;
  std::thread listener_;
};

}  // namespace kesto::page
