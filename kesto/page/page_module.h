// The station page's HTTP server lies in a module of its own (kesto/page/http), which
// the library opens on the first kestoOpenStationPage, so that libkesto needs no HTTP
// library. This is all that the module and the library share: one exported C function,
// kestoStationPageModule, hands out the table below; the rest crosses as objects with
// virtual functions. Module and library are built together from this tree, of one
// version, which the entry checks.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kesto::page {

// A tile's state as the page shows it.
enum class TileState { kWaiting, kProgramming, kVerifying, kPassed, kFailed, kStopped };

// One station's news (kestoStationPageEvent's, its state made the page's).
struct StationNews {
  int station = 0;  // its number
  TileState state = TileState::kWaiting;
  int board = 0;
  std::optional<uint64_t> serial;
  std::string step;
  int percent = 0;
  double seconds = 0;
  std::string message;
  std::string difference;
};

struct PageSettings {
  std::string address;
  int port = 0;
  std::vector<int> stations;  // their numbers, in the page's order
  std::vector<std::string> names;  // their names, one a station; none for "LPT" and the number
  bool firstPass = false;          // the totals show the first-pass yield
};

// A page being served: listening from its creation until it is destroyed, which sends
// what was told, ends the streams and frees the port.
class StationPage {
 public:
  virtual ~StationPage() = default;
  virtual int port() const = 0;
  virtual void tell(const StationNews& news) = 0;
};

struct PageModule {
  // Null when the address cannot be had, with why in failure.
  std::unique_ptr<StationPage> (*open)(const PageSettings& settings, std::string& failure);
};

// The module's export: its table when it was built as that version of the library.
using PageModuleEntry = const PageModule* (*)(const char* version);
constexpr const char* kPageModuleEntry = "kestoStationPageModule";

}  // namespace kesto::page
