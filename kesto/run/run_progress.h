// The whole run's progress, from the session's steps: one share from 0 to 100
// that never goes back, each step weighted by what it costs on the wire (the erase's
// wait, every page programmed, every byte verified or read, the lock bits' wait), with
// the time gone and an estimate of the time left.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "kesto/engine/session.h"
#include "kesto/kesto.h"

namespace kesto::run {

class RunProgress {
 public:
  // action: the transaction's (KESTO_ACTION_*), image: what it programs or verifies.
  RunProgress(int action, const Mem8051* image, int lockFlags, uint32_t maxSpiHz);

  // The share of the whole run done when the session reports step, at percent of its
  // transaction (or of a flash test).
  int after(const engine::Step& step, int percent);
  // The share at the successful end: 100.
  int finished();
  double elapsedSeconds() const;
  // Below zero while nothing is done yet to estimate from.
  double remainingSeconds() const;

  // The cost of each step, in SPI words: what the share is made of.
  struct Costs {
    double erase = 0;
    std::vector<double> pages;   // one entry per page programmed
    std::vector<double> verify;  // one entry per page verified: its bytes
    double read = 0;             // one page read
    double lock = 0;
  };
  const Costs& costs() const { return costs_; }

 private:
  double total() const;
  int shareOf(double done);

  int action_;
  Costs costs_;
  double done_ = 0;
  int share_ = 0;
  bool erasing_ = false;
  std::chrono::steady_clock::time_point start_;
};

}  // namespace kesto::run
