// What every image file reader gives back: its result, the text it passed over and,
// when a file is not taken, where and why.
#pragma once

#include <cstdint>
#include <string>

#include "kesto/image/span_list.h"
#include "kesto/kesto.h"

namespace kesto::image {

// kPastSixteenBits: a well-formed file that puts data past 0xFFFF, which no image holds.
enum class ReadResult { kLoaded, kNotProper, kPastSixteenBits, kNoMemory };

// Text the reader passed over between records (a damaged start code drops a record
// that way): how many characters other than white space, from which line on.
struct SkippedText {
  long characters = 0;
  long line = 0;  // of the first one; 0 when none
};

// Why a reader did not take a file: the line it stopped on (1 for the first; 0 when no
// line tells) and the reason in words ("checksum mismatch (7A != 00)").
struct ReadProblem {
  long line = 0;
  std::string reason;
};

// A file that reaches no end record within this many characters is not an image file
// (a 32 KiB device's image takes well under a megabyte); it bounds endless input.
inline constexpr long kMaxImageInput = 64L << 20;

// The 16-bit space an image file may fill.
inline constexpr uint64_t kFileSpace = 0x10000;

// The image's spans made from the addresses a reader loaded and their pages flagged;
// kLoaded, or kNoMemory when a span node cannot be had. mem must have no spans yet.
ReadResult takeLoaded(Mem8051& mem, const AddressSet& loaded);

}  // namespace kesto::image
