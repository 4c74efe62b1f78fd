// The request the run's tests start from: an action on an image file on LPT1, at the
// fast clock and SPI bound; each test sets on top what it tries.
#pragma once

#include <string>

#include "kesto/kesto.h"
#include "tests/engine/device_fixture.h"

namespace kesto::test {

// The file's name is borrowed: it lives as long as the request is run.
inline KestoRunRequest runRequest(int action, const std::string& file) {
  KestoRunRequest request{};
  request.size = sizeof request;
  request.action = action;
  request.hexFile = file.c_str();
  request.portNumber = 1;
  request.clockMHz = kFastClockHz / 1e6f;
  request.maxSpiHz = kFastSpiHz;
  return request;
}

}  // namespace kesto::test
