// Options for several virtual ports in one text: an item applies to every port, or,
// with a port's number and a colon in front ("2:absent"), to that port alone.
#pragma once

#include <string>
#include <string_view>

namespace kesto::vtarget {

// The comma-separated items of text that apply to port (1 = LPT1), in their order and
// without their prefix. False, with the item named in error, when a prefix names no
// port from 1 to ports or is followed by nothing.
bool optionsForPort(std::string_view text, int port, int ports, std::string& selected,
                    std::string& error);

}  // namespace kesto::vtarget
