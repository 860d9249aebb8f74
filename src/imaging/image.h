// The decoded image value that every decoder produces and every resampler and encoder takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "base/result.h"

namespace zorva::imaging {

// The sample layouts decoders produce: grey, grey+alpha, RGB, RGBA at 8 or 16 bits per sample,
// and 32-bit floating-point RGB and RGBA (Radiance HDR, OpenEXR).
enum class PixelLayout : std::uint8_t {
  Luma8,
  LumaA8,
  Rgb8,
  Rgba8,
  Luma16,
  LumaA16,
  Rgb16,
  Rgba16,
  Rgb32F,
  Rgba32F,
};

int channel_count(PixelLayout layout);
int bytes_per_sample(PixelLayout layout);
bool has_alpha(PixelLayout layout);
inline int bytes_per_pixel(PixelLayout layout) {
  return channel_count(layout) * bytes_per_sample(layout);
}

// No single pixel buffer may be larger than this; decoders check it before allocating, so a file
// that claims enormous dimensions fails quickly instead of exhausting memory.
inline constexpr std::uint64_t kMaxAllocationBytes = 512ull * 1024 * 1024;

// Pixels stored row after row, top to bottom, samples interleaved in channel order; 16-bit and
// float samples are in the machine's byte order. Rows are packed (no padding).
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelLayout layout = PixelLayout::Rgb8;
  std::vector<std::uint8_t> data;

  std::size_t row_bytes() const {
    return static_cast<std::size_t>(width) * bytes_per_pixel(layout);
  }

  // The samples viewed as their own type: std::uint8_t, std::uint16_t or float.
  template <class T>
  std::span<T> samples() {
    return {reinterpret_cast<T*>(data.data()), data.size() / sizeof(T)};
  }
  template <class T>
  std::span<const T> samples() const {
    return {reinterpret_cast<const T*>(data.data()), data.size() / sizeof(T)};
  }
};

// Makes data `bytes` zero bytes long. Large buffers are backed by huge pages where the system
// allows it, which spares most of the page faults of their first touch.
void size_pixel_buffer(std::vector<std::uint8_t>& data, std::size_t bytes);

// Fails when an image of this size and layout would need a buffer larger than
// kMaxAllocationBytes. What the decoder keeps beside the image counts with it: `per_row` bytes for
// each row (a table of row pointers, a library's own copy of the pixels) and `beside` bytes more
// (a library's buffer for a block of rows). Decoders whose libraries size buffers of their own
// from the header (rows, canvases) call it before handing the header on.
Result<void> check_image_size(std::uint32_t width, std::uint32_t height, PixelLayout layout,
                              std::uint64_t per_row = 0, std::uint64_t beside = 0);

// A zero-filled image, or a failure when its buffer, with what the decoder keeps beside it (as
// check_image_size counts it), would pass kMaxAllocationBytes.
Result<Image> allocate_image(std::uint32_t width, std::uint32_t height, PixelLayout layout,
                             std::uint64_t per_row = 0, std::uint64_t beside = 0);

}  // namespace zorva::imaging
