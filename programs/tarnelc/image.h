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

}  // namespace tarnelc
