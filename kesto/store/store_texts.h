// The store's own messages, shared by the backends and the library.
#pragma once

namespace kesto::store::texts {

// %d: the store's version, then the program's.
inline constexpr const char* kNewerSchema =
    "its schema is version %d, newer than this program knows (%d): use a newer tarnelc";
inline constexpr const char* kSeriesUsedUp = "the series' numbers are used up";

}  // namespace kesto::store::texts
