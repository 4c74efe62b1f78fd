#include "kesto/page/http/station_feed.h"


namespace kesto::page {
namespace {

// How long a browser waits before it reconnects, in milliseconds.
constexpr int kRetryMs = 1000;

}  // namespace

std::string streamFrame(const std::string& name, const nlohmann::json& data) {
  return "event: " + name + "\ndata: " + data.dump() + "\n\n";
}

StationFeed::StationFeed(const std::vector<int>& stations, const std::vector<std::string>& names,
                         bool firstPass)
    : board_(stations, names, firstPass) {}

void StationFeed::tell(const StationNews& news) {
  const std::lock_guard lock(mutex_);
  std::string frames;
  for (const PageEvent& event : board_.take(news)) frames += streamFrame(event.name, event.data);
  if (frames.empty()) return;
  for (const std::shared_ptr<Follower>& follower : followers_) {
    if (follower->dropped_) continue;
    if (follower->queue_.size() + frames.size() > kFollowerBacklog) {
      drop(*follower);
    } else {
      follower->queue_ += frames;
    }
  }
  queued_.notify_all();
}

std::shared_ptr<StationFeed::Follower> StationFeed::follow() {
  const std::lock_guard lock(mutex_);
  if (followers_.size() >= kMaxFollowers) return nullptr;
  auto follower = std::make_shared<Follower>();
  follower->queue_ = "retry: " + std::to_string(kRetryMs) + "\n" +
                     streamFrame("snapshot", board_.snapshot());
  followers_.push_back(follower);
  return follower;
}

void StationFeed::leave(const std::shared_ptr<Follower>& follower) {
  const std::lock_guard lock(mutex_);
  followers_.remove(follower);
  queued_.notify_all();
}

void StationFeed::writeFailed(Follower& follower) {
  const std::lock_guard lock(mutex_);
  if (!follower.dropped_) drop(follower);
  queued_.notify_all();
}

void StationFeed::drop(Follower& follower) {
  follower.dropped_ = true;
  follower.queue_.clear();
  follower.queue_.shrink_to_fit();
  ++dropped_;
}

StationFeed::Take StationFeed::take(Follower& follower, std::string& frames,
                                    std::chrono::milliseconds idle) {
  std::unique_lock lock(mutex_);
  queued_.wait_for(lock, idle,
                   [&] { return follower.dropped_ || closed_ || !follower.queue_.empty(); });
  if (follower.dropped_) return Take::kEnd;
  if (follower.queue_.empty()) return closed_ ? Take::kEnd : Take::kIdle;
  frames.swap(follower.queue_);
  follower.queue_.clear();
  return Take::kFrames;
}

void StationFeed::close(std::chrono::milliseconds linger) {
  std::unique_lock lock(mutex_);
  closed_ = true;
  queued_.notify_all();
  queued_.wait_for(lock, linger, [&] { return followers_.empty(); });
}

size_t StationFeed::dropped() const {
  const std::lock_guard lock(mutex_);
  return dropped_;
}

}  // namespace kesto::page
