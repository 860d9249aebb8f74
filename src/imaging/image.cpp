#include "imaging/image.h"

#include <sys/mman.h>

#include <cstdint>
#include <string>

namespace zorva::imaging {

int channel_count(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Luma8:
    case PixelLayout::Luma16:
      return 1;
    case PixelLayout::LumaA8:
    case PixelLayout::LumaA16:
      return 2;
    case PixelLayout::Rgb8:
    case PixelLayout::Rgb16:
    case PixelLayout::Rgb32F:
      return 3;
    case PixelLayout::Rgba8:
    case PixelLayout::Rgba16:
    case PixelLayout::Rgba32F:
      return 4;
  }
  return 0;
}

int bytes_per_sample(PixelLayout layout) {
  switch (layout) {
    case PixelLayout::Luma8:
    case PixelLayout::LumaA8:
    case PixelLayout::Rgb8:
    case PixelLayout::Rgba8:
      return 1;
    case PixelLayout::Luma16:
    case PixelLayout::LumaA16:
    case PixelLayout::Rgb16:
    case PixelLayout::Rgba16:
      return 2;
    case PixelLayout::Rgb32F:
    case PixelLayout::Rgba32F:
      return 4;
  }
  return 0;
}

bool has_alpha(PixelLayout layout) { return channel_count(layout) % 2 == 0; }

namespace {

// A picture's buffer is written once from end to end; on a virtual machine taking it in 4 KiB
// pages can cost more than decoding into it, so large buffers ask for huge pages (a hint only).
void advise_huge_pages(void* start, std::size_t size) {
  constexpr std::uintptr_t kHuge = 2 * 1024 * 1024;
  const auto begin = (reinterpret_cast<std::uintptr_t>(start) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace

Result<Image> allocate_image(std::uint32_t width, std::uint32_t height, PixelLayout layout) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height * bytes_per_pixel(layout);
  if (bytes > kMaxAllocationBytes) {
    return fail("image of " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels needs " + std::to_string(bytes) + " bytes, more than the limit of " +
                std::to_string(kMaxAllocationBytes));
  }
  Image image{width, height, layout, {}};
  image.data.reserve(static_cast<std::size_t>(bytes));
  advise_huge_pages(image.data.data(), image.data.capacity());
  image.data.assign(static_cast<std::size_t>(bytes), 0);
  return image;
}

}  // namespace zorva::imaging
