/*
 * Turns a device state into a byte image of fixed size and back, and moves that image to and from
 * disk. Saving encodes the whole state before an atomic file is opened; loading limits what it
 * reads, checks the header and only then decodes. The encoder and decoder must agree on each
 * offset and on the order in which the statistics are visited. Header and decoding errors are
 * worded as the second half of a sentence, which loading completes with the file name.
 */
#include "vtarget/device_state.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/atomic_file.h"
#include "vtarget/state_lock.h"

namespace kesto::vtarget {
namespace {

constexpr char kMagic[8] = {'K', 'V', 'T', 'S', 'T', 'A', 'T', 'E'};
constexpr uint32_t kVersion = 1;

constexpr std::array<uint32_t, 256> makeCrcTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    // Eight shifts per entry, low bit first: for i = 0x80 seven shifts bring c to 1 and the eighth
    // leaves 0xEDB88320.
    for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    table[i] = c;
  }
  return table;
}
constexpr std::array<uint32_t, 256> kCrcTable = makeCrcTable();

uint32_t crc32(const uint8_t* data, size_t size) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) c = kCrcTable[(c ^ data[i]) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

void putLittle(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t getLittle(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

// The header of a file of fileSize bytes whose first size bytes are at p.
bool checkHeader(const uint8_t* p, size_t size, uint64_t fileSize, std::string& error) {
  // The length test comes first because it keeps the reads of magic, version and size within the
  // buffer.
  if (size < kStateHeaderSize || std::memcmp(p, kMagic, sizeof kMagic) != 0) {
    error = "is not a virtual target state file";
    return false;
  }
  // Checked before the size, so that a file of another version and another length is reported by
  // its version.
  if (getLittle(p + 8, 4) != kVersion) {
    error = "is a state file of another version";
    return false;
  }
  if (fileSize != kStateFileSize || getLittle(p + 12, 4) != kStateFileSize) {
    error = "has " + std::to_string(fileSize) + " bytes where a state file has " +
            std::to_string(kStateFileSize);
    return false;
  }
  return true;
}

}  // namespace

std::vector<uint8_t> encodeState(const DeviceState& state) {
  std::vector<uint8_t> out;
  out.reserve(kStateFileSize);
  out.insert(out.end(), std::begin(kMagic), std::end(kMagic));
  putLittle(out, kVersion, 4);
  putLittle(out, kStateFileSize, 4);
  out.insert(out.end(), state.flash.begin(), state.flash.end());
  out.push_back(state.lockBits);
  out.push_back(state.signature);
  putLittle(out, 0, 2);
  // The visiting order is the field order in the file. If it changed, older files would still pass
  // the checksum but load their values into the wrong fields.
  forEachStatistic(state.statistics,
                   [&](const std::string&, uint64_t value) { putLittle(out, value, 8); });
  // The checksum is computed before its own four bytes are appended, so it covers everything ahead
  // of them.
  putLittle(out, crc32(out.data(), out.size()), 4);
  return out;
}

bool decodeState(const std::vector<uint8_t>& bytes, DeviceState& state, std::string& error) {
  if (!checkHeader(bytes.data(), bytes.size(), bytes.size(), error)) return false;
  const uint8_t* p = bytes.data();
  // checkHeader has fixed the length at kStateFileSize, which keeps this read and the ones below
  // within bytes.
  if (crc32(p, bytes.size() - 4) != getLittle(p + bytes.size() - 4, 4)) {
    error = "is damaged (checksum mismatch)";
    return false;
  }
  // Decoding into a local leaves the caller's state as it was when a value is refused below.
  DeviceState decoded;
  p += kStateHeaderSize;
  std::memcpy(decoded.flash.data(), p, kFlashSize);
  p += kFlashSize;
  decoded.lockBits = p[0];
  decoded.signature = p[1];
  const bool padded = p[2] == 0 && p[3] == 0;
  p += 4;
  forEachStatistic(decoded.statistics, [&](const std::string&, uint64_t& value) {
    value = getLittle(p, 8);
    p += 8;
  });
  const uint64_t writeCycle = decoded.statistics.writeCycle;
  // A matching checksum does not prove the values possible: lock bits of 0x3F, for example, pass
  // it but have a bit above the five in use.
  if (!padded || (decoded.lockBits & ~kLockBitsErased) != 0 ||
      (writeCycle != kNotSeen && writeCycle > 0x3F)) {
    error = "holds values no device has";
    return false;
  }
  state = decoded;
  return true;
}

bool holdsOtherThanState(const std::string& path) {
  std::error_code ec;
  if (std::filesystem::status(path, ec).type() != std::filesystem::file_type::regular) return false;
  std::ifstream in(path, std::ios::binary);
  char mark[sizeof kMagic] = {};
  in.read(mark, sizeof mark);
  // An empty file ends the read with eof set. A file that failed to open also gives no characters,
  // but without eof, and so goes on to the comparison and yields true.
  if (in.gcount() == 0 && in.eof()) return false;
  // A file that cannot be read is not known to be a state file either.
  return in.gcount() != sizeof mark || std::memcmp(mark, kMagic, sizeof mark) != 0;
}

LoadResult loadState(const std::string& path, DeviceState& state, std::string& error) {
  std::error_code ec;
  const std::filesystem::file_status status = std::filesystem::status(path, ec);
  // Tested before ec, since status() may set ec for a path that does not exist, and that is no
  // error here.
  if (status.type() == std::filesystem::file_type::not_found) return LoadResult::missing;
  const std::string name = "virtual target state file \"" + path + "\" ";
  if (ec || status.type() != std::filesystem::file_type::regular) {
    error = name + (ec ? "cannot be examined: " + ec.message() : "is not a regular file");
    return LoadResult::refused;
  }
  const uintmax_t size = std::filesystem::file_size(path, ec);
  std::ifstream in(path, std::ios::binary);
  if (ec || !in) {
    error = name + "cannot be opened: " + (ec ? ec.message() : std::strerror(errno));
    return LoadResult::refused;
  }
  // A file of another size is read no further than its header.
  std::vector<uint8_t> bytes(size == kStateFileSize ? kStateFileSize
                                                    : std::min<uintmax_t>(size, kStateHeaderSize));
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  // Fewer bytes than asked for means a read error or a file that shrank after its size was taken.
  if (static_cast<size_t>(in.gcount()) != bytes.size()) {
    error = name + "cannot be read";
    return LoadResult::refused;
  }
  // The real size goes in here, not the length of the buffer: of a 40000-byte file only 16 bytes
  // are held, yet the message names 40000.
  if (!checkHeader(bytes.data(), bytes.size(), size, error) || !decodeState(bytes, state, error)) {
    error = name + error;
    return LoadResult::refused;
  }
  return LoadResult::loaded;
}

bool saveState(const std::string& path, const DeviceState& state, bool durable,
               std::string& error) {
  const std::vector<uint8_t> bytes = encodeState(state);
  // Through a link the file it points to is saved, and the link stays.
  platform::AtomicFile file(path, 0600, durable, platform::Links::kFollow);
  const std::string name = "cannot save virtual target state file \"" + path + "\": ";
  if (!file.open()) {
    error = name + file.cause();
    return false;
  }
  // Must succeed before the commit, so that a new version that could not be locked does not
  // replace the file at path.
  if (!coverStateSave(path, file)) {
    error = name + "its new version cannot be locked";
    return false;
  }
  if (file.write(bytes.data(), bytes.size()) && file.commit()) return true;
  error = name + file.cause();
  return false;
}

}  // namespace kesto::vtarget
