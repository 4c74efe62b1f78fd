// What the device counted in one session; kept with its state and shown by the tool.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "vtarget/instruction_set.h"

namespace kesto::vtarget {

enum class ViolationKind : uint8_t {
  timing,      // an SCK high or low phase shorter than two device clock periods
  readAccess,  // read data sampled before it was ready
  busy,        // an instruction completed while the device was busy
  shortReset,  // a low pulse on the reset line too short to reset
  notEnabled,  // an instruction other than programming enable outside programming mode
};
constexpr size_t kViolationKinds = 5;

inline constexpr std::array<std::string_view, kViolationKinds> kViolationNames = {
    "timing", "read_access", "busy", "short_reset", "not_enabled"};

// A minimum or a value that the session did not see.
constexpr uint64_t kNotSeen = UINT64_MAX;

struct Statistics {
  // Instructions obeyed, by kind (a write page refused by the lock bits is not obeyed).
  std::array<uint64_t, kInstructionKinds> instructions{};
  uint64_t unknownWords = 0;
  // Programming-enable words received, obeyed or not.
  uint64_t enableAttempts = 0;
  uint64_t resets = 0;
  uint64_t refusedPageWrites = 0;
  std::array<uint64_t, kViolationKinds> violations{};
  // Data-register values outside the host's table.
  uint64_t valuesOutsideTable = 0;
  // Shortest SCK high or low phase, and shortest rising-to-rising period.
  uint64_t shortestHalfPeriodNs = kNotSeen;
  uint64_t shortestPeriodNs = kNotSeen;
  // From the edge that completed a write page to the first bit of the next instruction.
  uint64_t shortestGapAfterWritePageNs = kNotSeen;
  // Write-cycle value last set.
  uint64_t writeCycle = kNotSeen;

  uint64_t count(InstructionKind kind) const { return instructions[static_cast<size_t>(kind)]; }
  uint64_t count(ViolationKind kind) const { return violations[static_cast<size_t>(kind)]; }
  uint64_t& count(InstructionKind kind) { return instructions[static_cast<size_t>(kind)]; }
  uint64_t& count(ViolationKind kind) { return violations[static_cast<size_t>(kind)]; }
};

// Calls visit(key, field) for every field in a fixed order: the state file's order and
// the tool's keys. Stats is Statistics or const Statistics.
template <class Stats, class Visit>
void forEachStatistic(Stats& stats, Visit&& visit) {
  for (const InstructionPattern& pattern : kInstructionSet) {
    visit("instructions." + std::string(pattern.name), stats.count(pattern.kind));
  }
  visit(std::string("unknown_words"), stats.unknownWords);
  visit(std::string("enable_attempts"), stats.enableAttempts);
  visit(std::string("resets"), stats.resets);
  visit(std::string("refused_page_writes"), stats.refusedPageWrites);
  for (size_t i = 0; i < kViolationKinds; ++i) {
    visit("violations." + std::string(kViolationNames[i]), stats.violations[i]);
  }
  visit(std::string("values_outside_table"), stats.valuesOutsideTable);
  visit(std::string("shortest_half_period_ns"), stats.shortestHalfPeriodNs);
  visit(std::string("shortest_period_ns"), stats.shortestPeriodNs);
  visit(std::string("shortest_gap_after_write_page_ns"), stats.shortestGapAfterWritePageNs);
  visit(std::string("write_cycle"), stats.writeCycle);
}

constexpr size_t kStatisticFields = kInstructionKinds + 4 + kViolationKinds + 5;

}  // namespace kesto::vtarget
