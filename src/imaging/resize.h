// Resampling and the geometry around it: exact resize, fit-within, fill-and-crop, cover-and-crop
// at a focus, crop and copying one image onto another.
//
// Resampled images come out with the same channels at 8 bits per sample: every output is written
// from 8-bit data, and resampling 8-bit samples is what keeps large photos fast.
#pragma once

#include <cstdint>

#include "base/result.h"
#include "imaging/image.h"

namespace zorva::imaging {

// Lanczos3: sharp, for bringing a picture to its output size. Triangle: linear, cheaper, for
// pictures shown on the page.
enum class Filter : std::uint8_t { Triangle, Lanczos3 };

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

// Rounds to the nearest whole number, halves away from zero, clamped to what a pixel side holds.
std::uint32_t round_side(double value);

// Resamples to exactly width × height, whatever the aspect ratio. When shrinking, the filter is
// stretched by the scale so every source pixel contributes. Fails only when the result would
// pass the allocation cap (or a side is zero).
Result<Image> resize_exact(const Image& image, std::uint32_t width, std::uint32_t height,
                           Filter filter);

// The largest size with the image's aspect ratio inside box_width × box_height (each side at
// least 1); it may be larger than the image.
Size fit_within_size(Size image, Size box);
Result<Image> fit_within(const Image& image, Size box, Filter filter);

// Scales to cover target exactly on one side and at least on the other, then keeps the centre.
Result<Image> fill_and_crop(const Image& image, Size target, Filter filter);

// Scales to cover target, then keeps the target-sized rectangle centred as close as it can to
// the focus (fractions of the width and height; not finite reads as 0.5, others are clamped).
Result<Image> cover_and_crop(const Image& image, Size target, double focus_x, double focus_y,
                             Filter filter);

// The width × height rectangle whose top-left corner is (x, y); it must lie inside the image.
Image crop(const Image& image, std::uint32_t x, std::uint32_t y, std::uint32_t width,
           std::uint32_t height);

// Copies image over canvas with its top-left corner at (x, y), clipped to the canvas; both have
// the same layout.
void copy_onto(Image& canvas, const Image& image, std::uint32_t x, std::uint32_t y);

}  // namespace zorva::imaging
