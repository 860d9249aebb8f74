// What every decoder promises about an image it returns, checked on each fuzz input.
#pragma once

#include "imaging/image.h"

namespace zorva::fuzz {

inline void require(bool condition) {
  if (!condition) __builtin_trap();
}

// A returned image has exactly the samples its size and layout call for. (A decoder may return
// an image without pixels; decode_image refuses those.)
inline void require_whole(const imaging::Image& image) {
  require(image.data.size() == image.row_bytes() * image.height);
  require(image.data.size() <= imaging::kMaxAllocationBytes);
}

}  // namespace zorva::fuzz
