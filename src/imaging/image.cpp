#include "imaging/image.h"

#include <string>

#include <sys/mman.h>
#include <unistd.h>

namespace zorva::imaging {

void size_pixel_buffer(std::vector<std::uint8_t>& data, std::size_t bytes) {
  // A 48 MP picture is a few hundred MB of pixels written once; touched 4 KiB page by page, the
  // page faults alone cost a third of a compress run. The allocation is made first, untouched, so
  // that the kernel can be asked to back it with 2 MiB pages before the zero-fill touches it.
  constexpr std::size_t kHugePage = 2 * 1024 * 1024;
  if (bytes >= 2 * kHugePage && data.capacity() < bytes) {
    data.clear();
    data.shrink_to_fit();
    data.reserve(bytes);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data.data()) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data.data()) + bytes) / page * page;
    // Only a hint: where the kernel declines, the buffer works the same with small pages.
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
  }
  data.assign(bytes, 0);
}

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

Result<Image> allocate_image(std::uint32_t width, std::uint32_t height, PixelLayout layout) {
  const std::uint64_t bytes = static_cast<std::uint64_t>(width) * height * bytes_per_pixel(layout);
  if (bytes > kMaxAllocationBytes) {
    return fail("image of " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels needs " + std::to_string(bytes) + " bytes, more than the limit of " +
                std::to_string(kMaxAllocationBytes));
  }
  Image image{width, height, layout, {}};
  size_pixel_buffer(image.data, static_cast<std::size_t>(bytes));
  return image;
}

}  // namespace zorva::imaging
