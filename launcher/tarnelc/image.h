// A memory image owned as the C interface hands it out: malloc'd, destroyed then freed.
#pragma once

#include <memory>

#include "kesto/kesto.h"

namespace tarnelc {

struct ImageRelease {
  void operator()(Mem8051* image) const;
};
using Image = std::unique_ptr<Mem8051, ImageRelease>;

// An empty image with the device's page shift; null when memory runs out.
Image newImage();

constexpr int32_t kPageShift = 7;        // the QM4870's 128-byte pages
constexpr uint32_t kFlashSize = 0x8000;  // bytes of program memory on the device

}  // namespace tarnelc
