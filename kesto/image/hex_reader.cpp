#include "kesto/image/hex_reader.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <iterator>

#include "kesto/image/span_list.h"
#include "platform/format_text.h"

namespace kesto::image {
namespace {

enum class RecordKind {
  kData,     // bytes stored at the record's address plus the base
  kEnd,      // the file ends here; nothing of the record after its type is read
  kSegment,  // extended segment address: the base becomes its value times 16
  kLinear,   // extended linear address: the base becomes its value times 65536
  kChecked,  // bytes read into the checksum, no other effect
  kUnknown,  // no bytes read: the two digits after the type are the checksum
};

// Record types 00 ... 05; any other type is unknown.
constexpr RecordKind kRecordKinds[] = {
    RecordKind::kData,   RecordKind::kEnd,     RecordKind::kSegment,
    RecordKind::kChecked, RecordKind::kLinear, RecordKind::kChecked,
};

// What a base record's value times gives the base.
uint32_t baseOf(RecordKind kind, unsigned value) {
  return kind == RecordKind::kSegment ? value * 16u : value << 16;
}

RecordKind kindOf(unsigned type) {
  return type < std::size(kRecordKinds) ? kRecordKinds[type] : RecordKind::kUnknown;
}

class HexScanner {
 public:
  explicit HexScanner(std::FILE* in) : in_(in) {}

  // Skips everything up to and including the next ':'; false at the end of the file.
  // Text skipped on the way, other than white space, is counted in skipped.
  bool recordStart(SkippedText& skipped) {
    for (int c = get(); c != EOF; c = get()) {
      if (c == ':') return true;
      if (isSpace(c)) continue;
      if (skipped.characters++ == 0) skipped.line = line_;
    }
    return false;
  }

  // One byte field: white space (line breaks too) skipped, then up to two hexadecimal
  // digits of either case. False when no digit follows.
  bool byte(unsigned& value) {
    int c = get();
    while (isSpace(c)) c = get();
    const int high = digit(c);
    if (high < 0) return false;
    c = get();
    const int low = digit(c);
    if (low < 0) {
      unget(c);
      value = static_cast<unsigned>(high);
    } else {
      value = static_cast<unsigned>(high * 16 + low);
    }
    return true;
  }

  // The line the scanner is on, 1 for the first.
  long line() const { return line_; }

 private:
  static bool isSpace(int c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  }
  static int digit(int c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }

  // The next character; past the input bound the file ends.
  int get() {
    if (taken_ >= kMaxImageInput) return EOF;
    ++taken_;
    const int c = std::getc(in_);
    if (c == '\n') ++line_;
    return c;
  }
  void unget(int c) {
    if (c == EOF) return;
    --taken_;
    if (c == '\n') --line_;
    std::ungetc(c, in_);
  }

  std::FILE* in_;
  long taken_ = 0;
  long line_ = 1;
};

}  // namespace

ReadResult readHexRecords(std::FILE* in, Mem8051& mem, SkippedText* skipped,
                          ReadProblem* problem) {
  HexScanner scan(in);
  SkippedText ignored;
  SkippedText& skip = skipped != nullptr ? *skipped : ignored;
  ReadProblem unused;
  ReadProblem& why = problem != nullptr ? *problem : unused;
  const auto refuse = [&](std::string reason, ReadResult result = ReadResult::kNotProper) {
    why.line = scan.line();
    why.reason = std::move(reason);
    return result;
  };
  uint32_t base = 0;
  // The bytes go straight into the image; its spans are made once, at the end record,
  // so that the time stays linear in the file however its records are ordered.
  AddressSet loaded;
  for (;;) {
    unsigned count = 0, high = 0, low = 0, type = 0;
    if (!scan.recordStart(skip)) return refuse("no end record (:00000001FF) before the file ends");
    if (!scan.byte(count) || !scan.byte(high) || !scan.byte(low) || !scan.byte(type)) {
      return refuse("a record field without hexadecimal digits");
    }
    const RecordKind kind = kindOf(type);
    if (kind == RecordKind::kEnd) break;
    unsigned sum = count + high + low + type;
    uint8_t bytes[255];
    if (kind != RecordKind::kUnknown) {
      for (unsigned i = 0; i < count; ++i) {
        unsigned value = 0;
        if (!scan.byte(value)) return refuse(platform::formatText("data byte %u of %u missing", i + 1, count));
        bytes[i] = static_cast<uint8_t>(value);
        sum += value;
      }
    }
    unsigned checksum = 0;
    if (!scan.byte(checksum)) return refuse("the checksum is missing");
    if (((sum + checksum) & 0xFF) != 0) {
      return refuse(platform::formatText("checksum mismatch (%02X != %02X)", (0x100 - (sum & 0xFF)) & 0xFF,
                                checksum));
    }
    if (kind == RecordKind::kSegment || kind == RecordKind::kLinear) {
      if (count != 2) {
        return refuse(platform::formatText("an extended address record (%02X) holds %u bytes, not 2", type,
                                  count));
      }
      base = baseOf(kind, bytes[0] * 256u + bytes[1]);
    }
    // Only a checked record reaches the image. One that starts within the 16-bit space
    // and runs on past 0xFFFF keeps going; one that starts beyond it has no place.
    if (kind == RecordKind::kData) {
      const uint64_t address = uint64_t{base} + high * 256 + low;
      if (address > 0xFFFF) {
        return refuse(platform::formatText("an extended address record puts data at 0x%X, past 0xFFFF",
                                  static_cast<unsigned>(address)),
                      ReadResult::kPastSixteenBits);
      }
      std::memcpy(mem.data + address, bytes, count);
      for (uint32_t i = 0; i < count; ++i) loaded.set(address + i);
    }
  }
  return takeLoaded(mem, loaded);
}

}  // namespace kesto::image
