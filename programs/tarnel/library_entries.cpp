#include "programs/tarnel/library_entries.h"

namespace tarnel {
namespace {

LibraryEntries entries{};

}  // namespace

void useLibrary(const LibraryEntries& given) {
  entries = given;
}

const LibraryEntries& library() {
  return entries;
}

}  // namespace tarnel
