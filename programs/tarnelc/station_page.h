// --serve: the station page, listening before any board is touched and following every
// station until they have all ended; the library serves it.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kesto/kesto.h"
#include "programs/tarnelc/options.h"
#include "programs/tarnelc/output.h"
#include "programs/tarnelc/station_observer.h"

namespace tarnelc {

class StationPage : public StationObserver {
 public:
  // The page for the stations on ports, at the address --serve names: its address told
  // on console, and whether it is open beyond this machine. Null when it cannot be
  // served, with why told on console.
  static std::unique_ptr<StationPage> open(const Options& options,
                                           const std::vector<std::string>& ports, Output& console);
  ~StationPage() override;
  StationPage(const StationPage&) = delete;
  StationPage& operator=(const StationPage&) = delete;

  void waiting(const std::string& port, int board) override;
  void boardStarted(const std::string& port, int board) override;
  void progress(const std::string& port, const char* step, int percent, double seconds) override;
  void serial(const std::string& port, uint64_t number) override;
  void boardEnded(const std::string& port, const BoardFacts& facts, bool passed,
                  double seconds) override;
  void stopped(const std::string& port) override;

 private:
  // What a station's tile holds between its events; each is written by its station's
  // thread only.
  struct Station {
    std::string cable;
    int number = 0;  // its place on the page, from 1
    int board = 0;
    std::optional<uint64_t> serial;
  };
  StationPage(KestoStationPage* page, const std::vector<std::string>& ports);
  Station& station(const std::string& port);
  // The event for the station's board in that state, with the rest as given.
  KestoStationEvent event(const Station& s, int state) const;

  KestoStationPage* const page_;
  std::vector<Station> stations_;
};

}  // namespace tarnelc
