// kestoOpenStationPage and its companions: the station page's module opened on first
// use, and a station's news turned into what its tile shows.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#include "kesto/engine/step_texts.h"
#include "kesto/kesto.h"
#include "kesto/page/page_module.h"
#include "platform/loadable_module.h"

struct KestoStationPage {
  std::unique_ptr<kesto::page::StationPage> page;
};

namespace kesto::page {
namespace {

constexpr const char* kDefaultAddress = "127.0.0.1";

// The table of the first module that opens and is of this version, kept for the
// process; null when none opens, with each path's reason in reason.
const PageModule* openPageModule(std::string& reason) {
  static std::mutex mutex;
  static const PageModule* opened = nullptr;
  const std::lock_guard<std::mutex> lock(mutex);
  if (opened != nullptr) return opened;
  reason.clear();
  const std::vector<std::string> paths =
      platform::modulePaths(reinterpret_cast<const void*>(&openPageModule),
                            KESTO_PAGE_MODULE_FOLDER, KESTO_PAGE_MODULE_INSTALLED,
                            KESTO_PAGE_MODULE_FILE);
  for (const std::string& path : paths) {
    std::string failure;
    if (void* entry = platform::moduleSymbol(path, kPageModuleEntry, failure)) {
      opened = reinterpret_cast<PageModuleEntry>(entry)(KESTO_PAGE_MODULE_VERSION);
      if (opened != nullptr) return opened;
      failure = path + ": built for another version of the library than " KESTO_PAGE_MODULE_VERSION;
    }
    reason += (reason.empty() ? "" : "; ") + failure;
  }
  return nullptr;
}

char* copied(const std::string& text) {
  char* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (copy != nullptr) std::memcpy(copy, text.c_str(), text.size() + 1);
  return copy;
}

std::string text(const char* value) {
  return value != nullptr ? value : "";
}

// A run is verifying while its step is the verify's; programming else.
TileState tileState(const KestoStationEvent& event) {
  switch (event.state) {
    case KESTO_STATION_RUNNING:
      return engine::stepKindOf(text(event.step)) == engine::StepKind::verifyingPage
                 ? TileState::kVerifying
                 : TileState::kProgramming;
    case KESTO_STATION_PASSED:
      return TileState::kPassed;
    case KESTO_STATION_FAILED:
      return TileState::kFailed;
    case KESTO_STATION_STOPPED:
      return TileState::kStopped;
    default:
      return TileState::kWaiting;
  }
}

}  // namespace
}  // namespace kesto::page

using namespace kesto::page;

extern "C" KESTO_API KestoStationPage* kestoOpenStationPage(const KestoStationPageRequest* request,
                                                            char** failure) {
  std::string why;
  try {
    if (const PageModule* module = openPageModule(why)) {
      PageSettings settings;
      settings.address =
          request->address != nullptr && *request->address != '\0' ? request->address
                                                                     : kDefaultAddress;
      settings.port = request->port;
      settings.stations.assign(request->stations, request->stations + request->stationCount);
      if (request->stationNames != nullptr) {
        settings.names.assign(request->stationNames, request->stationNames + request->stationCount);
      }
      settings.firstPass =
          request->size >= offsetof(KestoStationPageRequest, store) + sizeof request->store &&
          request->store != 0;
      if (auto page = module->open(settings, why)) return new KestoStationPage{std::move(page)};
    } else {
      why = "the station page's module could not be loaded: " + why;
    }
  } catch (const std::exception& error) {
    why = error.what();
  }
  if (failure != nullptr) *failure = copied(why);
  return nullptr;
}

extern "C" KESTO_API int kestoStationPagePort(const KestoStationPage* page) {
  return page->page->port();
}

extern "C" KESTO_API void kestoStationPageEvent(KestoStationPage* page,
                                                const KestoStationEvent* event) {
  StationNews news;
  news.station = event->station;
  news.state = tileState(*event);
  news.board = event->board;
  if (event->hasSerial) news.serial = event->serial;
  news.step = text(event->step);
  news.percent = event->percent;
  news.seconds = event->seconds;
  news.message = text(event->message);
  news.difference = text(event->difference);
  try {
    page->page->tell(news);
  } catch (const std::exception&) {
    // Memory for the news could not be had: the page misses it, the station goes on.
  }
}

extern "C" KESTO_API void kestoCloseStationPage(KestoStationPage* page) {
  delete page;
}
