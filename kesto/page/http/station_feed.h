// The page's event stream: the station board and the browsers that follow it. A news
// is taken in and queued for every follower at once; nothing here ever waits for a
// browser, so that a slow or stuck one never slows a station. A follower whose queue
// grows past its bound is dropped (its stream ends; its browser reconnects and starts
// from a fresh snapshot), which bounds memory whatever the browsers do.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "kesto/page/http/station_board.h"
#include "kesto/page/page_module.h"

namespace kesto::page {

// Bytes queued for one follower at most before it is dropped.
constexpr size_t kFollowerBacklog = 256 * 1024;
// Streams served at once at most; one more is refused.
constexpr size_t kMaxFollowers = 32;

// One event as the stream carries it: "event: NAME\ndata: JSON\n\n".
std::string streamFrame(const std::string& name, const nlohmann::json& data);

class StationFeed {
 public:
  explicit StationFeed(const std::vector<int>& stations,
                       const std::vector<std::string>& names = {}, bool firstPass = false);

  void tell(const StationNews& news);

  class Follower;
  // A new follower, its queue holding the snapshot; null when kMaxFollowers follow.
  std::shared_ptr<Follower> follow();
  void leave(const std::shared_ptr<Follower>& follower);
  // The follower's stream could not be written (its browser stopped reading until the
  // write gave up, or went away): dropped, if the feed had not dropped it already.
  void writeFailed(Follower& follower);

  enum class Take { kFrames, kIdle, kEnd };
  // Waits up to idle for frames queued for follower, and moves them into frames.
  // kEnd once the follower was dropped, or the feed is closed and all was taken.
  Take take(Follower& follower, std::string& frames, std::chrono::milliseconds idle);

  // Ends every stream once what was told has been taken; waits up to linger for the
  // followers to take it and leave.
  void close(std::chrono::milliseconds linger);

  // Followers dropped so far for not keeping up: their queue overflowed, or a write to
  // their stream failed.
  size_t dropped() const;

 private:
  // Under the lock: nothing more is queued for the follower, and its stream ends.
  void drop(Follower& follower);

  mutable std::mutex mutex_;
  std::condition_variable queued_;
  StationBoard board_;
  std::list<std::shared_ptr<Follower>> followers_;
  size_t dropped_ = 0;
  bool closed_ = false;
};

class StationFeed::Follower {
 private:
  friend class StationFeed;
  std::string queue_;
  bool dropped_ = false;
};

}  // namespace kesto::page
