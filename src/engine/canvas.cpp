/*
 * Allocates an 8-bit RGB image and paints every pixel one off-white, passing an allocation failure
 * back unchanged.
 */
#include "engine/canvas.h"

namespace zorva {

Result<imaging::Image> blank_canvas(std::uint32_t width, std::uint32_t height) {
  Result<imaging::Image> canvas =
      imaging::allocate_image(width, height, imaging::PixelLayout::Rgb8);
  if (!canvas) return canvas;
  std::uint8_t* pixel = canvas->data.data();
  // The stride is three bytes a pixel, matching the Rgb8 layout.
  for (std::size_t i = 0; i < canvas->data.size(); i += 3) {
    pixel[i] = 250;
    pixel[i + 1] = 249;
    pixel[i + 2] = 247;
  }
  return canvas;
}

}  // namespace zorva
