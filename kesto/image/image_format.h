// The one table of image file formats: each format's name, file extensions, how its
// text is recognised, its reader and writer, its noun and texts in messages, and its
// options. The readers, the writers, the run and the programs' options all read it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "kesto/image/image_reading.h"
#include "kesto/kesto.h"
#include "platform/format_text.h"

namespace kesto::image {

// What a reader is given besides the stream and the image.
struct ReadInput {
  uint32_t offset = 0;  // where a binary file's first byte goes
  SkippedText* skipped = nullptr;
  ReadProblem* problem = nullptr;
};

// The texts the user sees about a file of the format; %s is the file's name.
struct FormatTexts {
  platform::NamedText notFound;
  platform::NamedText notProper;
  platform::NamedText pastSixteenBits;  // the file puts data past 0xFFFF
  platform::NamedText noMemory;
  platform::NamedText cannotOpenForWriting;
  platform::NamedText notWrittenCompletely;
  // None when the format holds any address of an image.
  std::optional<platform::NamedText> aboveSixteenBits;
};

struct ImageFormat {
  int id;              // KESTO_FORMAT_*
  const char* name;    // the word that names it: "hex"
  const char* title;   // "Intel HEX"
  const char* noun;    // what a message calls a file of it: "HEX-file"
  const char* extensions;  // lower case, with the dot, one space between: ".hex .ihx"
  // True when text whose first character other than white space (a byte-order mark
  // passed over) is first, followed by next, is of this format; null: never found from
  // the bytes, only named.
  bool (*recognises)(int first, int next);
  ReadResult (*read)(std::FILE* in, Mem8051& mem, const ReadInput& input);
  std::string (*write)(const Mem8051& mem, uint32_t from);
  bool takesOffset;  // a binary file's start address: an offset means something to it
  bool text;         // a text format: a leading UTF-8 byte-order mark is passed over
  FormatTexts texts;
};

// Every format, Intel HEX first.
std::span<const ImageFormat> imageFormats();

// The format with the id (KESTO_FORMAT_*), or null for AUTO and unknown ids.
const ImageFormat* formatWithId(int id);

// The format a file's name tells by its extension (any case), or null.
const ImageFormat* formatNamedBy(std::string_view path);

// What the first bytes of a file are.
enum class Content { kFormat, kElf, kUnknown };
struct ContentKind {
  Content content = Content::kUnknown;
  const ImageFormat* format = nullptr;  // with kFormat
};
ContentKind contentOf(std::string_view bytes);

// The number of bytes of a UTF-8 byte-order mark at the start of bytes: 3 or 0.
size_t byteOrderMark(std::string_view bytes);

}  // namespace kesto::image
