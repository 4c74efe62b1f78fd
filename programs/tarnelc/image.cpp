/*
 * Makes and destroys the heap images that Image owns, pairing malloc with Mem8051Init and
 * Mem8051Destroy with free.
 */
#include "programs/tarnelc/image.h"

#include <cstdlib>

namespace tarnelc {

void ImageRelease::operator()(Mem8051* image) const {
  // Must come before free, which ends the struct's life.
  Mem8051Destroy(image);
  std::free(image);
}

Image newImage() {
  auto* image = static_cast<Mem8051*>(std::malloc(sizeof(Mem8051)));
  if (image == nullptr) return nullptr;
  if (Mem8051Init(image, KESTO_PAGE_SHIFT) == nullptr) {
    std::free(image);
    return nullptr;
  }
  return Image(image);
}

}  // namespace tarnelc
