// This machine's name, for the records a station writes.
#pragma once

#include <string>

namespace kesto::platform {

// gethostname's answer; "localhost" when it has none.
std::string hostName();

}  // namespace kesto::platform
