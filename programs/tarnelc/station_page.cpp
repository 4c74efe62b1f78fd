#include "programs/tarnelc/station_page.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "programs/tarnelc/boards.h"

namespace tarnelc {
namespace {

// Addresses that only this machine reaches.
bool loopback(const std::string& address) {
  return address.starts_with("127.") || address == "::1" || address == "localhost";
}

std::string url(const std::string& address, int port) {
  const bool six = address.find(':') != std::string::npos;
  return "http://" + (six ? "[" + address + "]" : address) + ":" + std::to_string(port) + "/";
}

}  // namespace

std::unique_ptr<StationPage> StationPage::open(const Options& options,
                                               const std::vector<std::string>& ports,
                                               Output& console) {
  std::vector<int> numbers;
  std::vector<std::string> names;
  std::vector<const char*> nameTexts;
  for (const std::string& port : ports) {
    numbers.push_back(static_cast<int>(numbers.size()) + 1);
    names.push_back(boardName(port));
  }
  for (const std::string& name : names) nameTexts.push_back(name.c_str());
  KestoStationPageRequest request{};
  request.size = sizeof request;
  request.address = options.serveAddress.c_str();
  request.port = options.servePort;
  request.stations = numbers.data();
  request.stationNames = nameTexts.data();
  request.stationCount = static_cast<int>(ports.size());
  request.store = options.store.empty() ? 0 : 1;
  char* failure = nullptr;
  KestoStationPage* page = kestoOpenStationPage(&request, &failure);
  if (page == nullptr) {
    console.problem("tarnelc: --serve: " +
                    std::string(failure != nullptr ? failure : "the page cannot be served"));
    std::free(failure);
    return nullptr;
  }
  const std::string at = url(options.serveAddress, kestoStationPagePort(page));
  if (!loopback(options.serveAddress)) {
    console.problem("tarnelc: --serve: the station page is open to the network: " + at);
  }
  console.problem("tarnelc: the station page: " + at);
  return std::unique_ptr<StationPage>(new StationPage(page, ports));
}

StationPage::StationPage(KestoStationPage* page, const std::vector<std::string>& ports)
    : page_(page) {
  for (const std::string& port : ports) {
    stations_.push_back({port, static_cast<int>(stations_.size()) + 1, 0, std::nullopt});
  }
}

StationPage::~StationPage() {
  kestoCloseStationPage(page_);
}

StationPage::Station& StationPage::station(const std::string& port) {
  return *std::find_if(stations_.begin(), stations_.end(),
                       [&port](const Station& s) { return s.cable == port; });
}

KestoStationEvent StationPage::event(const Station& s, int state) const {
  KestoStationEvent e{};
  e.size = sizeof e;
  e.station = s.number;
  e.state = state;
  e.board = s.board;
  e.hasSerial = s.serial.has_value();
  e.serial = s.serial.value_or(0);
  return e;
}

void StationPage::waiting(const std::string& port, int board) {
  Station& s = station(port);
  s.board = board;
  const KestoStationEvent e = event(s, KESTO_STATION_WAITING);
  kestoStationPageEvent(page_, &e);
}

void StationPage::boardStarted(const std::string& port, int board) {
  Station& s = station(port);
  s.board = board;
  s.serial.reset();
  const KestoStationEvent e = event(s, KESTO_STATION_RUNNING);
  kestoStationPageEvent(page_, &e);
}

void StationPage::progress(const std::string& port, const char* step, int percent, double seconds) {
  KestoStationEvent e = event(station(port), KESTO_STATION_RUNNING);
  e.step = step;
  e.percent = percent;
  e.seconds = seconds;
  kestoStationPageEvent(page_, &e);
}

void StationPage::serial(const std::string& port, uint64_t number) {
  station(port).serial = number;
}

void StationPage::boardEnded(const std::string& port, const BoardFacts& facts, bool passed, double seconds) {
  Station& s = station(port);
  s.serial = facts.serial;
  KestoStationEvent e = event(s, passed ? KESTO_STATION_PASSED : KESTO_STATION_FAILED);
  e.percent = passed ? 100 : 0;
  e.seconds = seconds;
  e.message = facts.message.c_str();
  e.difference = facts.firstDifference.c_str();
  kestoStationPageEvent(page_, &e);
}

void StationPage::stopped(const std::string& port) {
  const KestoStationEvent e = event(station(port), KESTO_STATION_STOPPED);
  kestoStationPageEvent(page_, &e);
}

}  // namespace tarnelc
