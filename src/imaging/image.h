// The decoded image value that every decoder produces and every resampler and encoder takes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <vector>

#include "base/memory_budget.h"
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

// No single pixel buffer may be larger than this, nor may all the pixel buffers one call holds at
// once (its MemoryBudget); decoders check it before allocating, so a file that claims enormous
// dimensions fails quickly instead of exhausting memory.
inline constexpr std::uint64_t kMaxAllocationBytes = 512ull * 1024 * 1024;

// Takes each buffer's bytes from the budget in force where the buffer was made, before allocating
// it, and gives them back when it is freed; throws BudgetExceeded when they do not fit.
template <class T>
class BudgetAllocator {
 public:
  using value_type = T;
  using propagate_on_container_copy_assignment = std::true_type;
  using propagate_on_container_move_assignment = std::true_type;
  using propagate_on_container_swap = std::true_type;

  BudgetAllocator() : budget_(MemoryBudget::shared_current()) {}
  template <class U>
  BudgetAllocator(const BudgetAllocator<U>& other) : budget_(other.budget()) {}

  T* allocate(std::size_t n) {
    const std::uint64_t bytes = std::uint64_t{n} * sizeof(T);
    if (budget_ && !budget_->take(bytes))
      throw BudgetExceeded(bytes, budget_->held(), budget_->limit());
    try {
      return std::allocator<T>().allocate(n);
    } catch (...) {
      if (budget_) budget_->give_back(bytes);
      throw;
    }
  }
  void deallocate(T* p, std::size_t n) {
    std::allocator<T>().deallocate(p, n);
    if (budget_) budget_->give_back(std::uint64_t{n} * sizeof(T));
  }
  // A copy counts against the budget in force where it is made.
  BudgetAllocator select_on_container_copy_construction() const { return {}; }

  const std::shared_ptr<MemoryBudget>& budget() const { return budget_; }
  friend bool operator==(const BudgetAllocator& a, const BudgetAllocator& b) {
    return a.budget_ == b.budget_;
  }

 private:
  std::shared_ptr<MemoryBudget> budget_;
};

using PixelBuffer = std::vector<std::uint8_t, BudgetAllocator<std::uint8_t>>;

// Pixels stored row after row, top to bottom, samples interleaved in channel order; 16-bit and
// float samples are in the machine's byte order. Rows are packed (no padding).
struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelLayout layout = PixelLayout::Rgb8;
  PixelBuffer data;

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
void size_pixel_buffer(PixelBuffer& data, std::size_t bytes);

// Fails when an image of this size and layout would need a buffer larger than
// kMaxAllocationBytes, or more than the budget in force has left. What the decoder keeps beside
// the image counts with it: `per_row` bytes for each row (a table of row pointers, a library's own
// copy of the pixels) and `beside` bytes more (a library's buffer for a block of rows). Decoders
// whose libraries size buffers of their own from the header (rows, canvases) call it before
// handing the header on.
Result<void> check_image_size(std::uint32_t width, std::uint32_t height, PixelLayout layout,
                              std::uint64_t per_row = 0, std::uint64_t beside = 0);

// A zero-filled image, or a failure when its buffer, with what the decoder keeps beside it (as
// check_image_size counts it), would pass kMaxAllocationBytes or the budget in force.
Result<Image> allocate_image(std::uint32_t width, std::uint32_t height, PixelLayout layout,
                             std::uint64_t per_row = 0, std::uint64_t beside = 0);

}  // namespace zorva::imaging
