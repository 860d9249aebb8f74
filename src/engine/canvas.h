// The light background the page's side-by-side pictures are drawn on.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "imaging/image.h"

namespace zorva {

// An 8-bit RGB image of width × height, every pixel RGB (250, 249, 247).
Result<imaging::Image> blank_canvas(std::uint32_t width, std::uint32_t height);

}  // namespace zorva
