// The time of day for records: UTC, ISO 8601 to the millisecond, which sorts as text.
#pragma once

#include <string>

namespace kesto::platform {

// "2026-12-25T03:07:09.123Z".
std::string utcNow();

// Whether text is such a time or a leading part of one: "2026-12-25", "2026-12-25T03:07",
// up to the whole form; a space may stand for the T.
bool isUtcTimePrefix(const std::string& text);

}  // namespace kesto::platform
