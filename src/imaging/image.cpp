#include "imaging/image.h"

#include <algorithm>
#include <string>

#include <sys/mman.h>
#include <unistd.h>

#include "base/spare_cores.h"

namespace zorva::imaging {

void size_pixel_buffer(PixelBuffer& data, std::size_t bytes) {
  // A 48 MP picture is a few hundred MB of pixels written once. Touched page by page on one thread,
  // the page faults alone cost a third of a compress run (more in a virtual machine, where each
  // one is dear). So the allocation is made first, untouched: the kernel is asked to back it with
  // 2 MiB pages, and its pages are brought in by the spare cores side by side before the
  // zero-fill, which then finds them there.
  constexpr std::size_t kHugePage = 2 * 1024 * 1024;
  constexpr std::size_t kPopulateFrom = 1024 * 1024;
  if (bytes >= kPopulateFrom && data.capacity() < bytes) {
    data.clear();
    data.shrink_to_fit();
    data.reserve(bytes);
    const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    const auto begin = (reinterpret_cast<std::uintptr_t>(data.data()) + page - 1) / page * page;
    const auto end = (reinterpret_cast<std::uintptr_t>(data.data()) + bytes) / page * page;
    if (end > begin) {
      // Only hints: where the kernel declines either, the buffer works the same.
      if (bytes >= 2 * kHugePage)
        madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
      SpareCores& spare = SpareCores::shared();
      // At least one part: a buffer of just over kPopulateFrom can have less than that
      // page-aligned.
      const std::size_t parts =
          std::clamp<std::size_t>((end - begin) / kPopulateFrom, 1, spare.workers() + 1);
      const std::size_t step = ((end - begin) / parts + kHugePage - 1) / kHugePage * kHugePage;
      const auto populate = [=](std::size_t i) {
        const std::uintptr_t from = begin + i * step, to = std::min(end, from + step);
        if (from < to) madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
        return true;
      };
      std::vector<Ahead<bool>> others;
      others.reserve(parts);
      for (std::size_t i = 1; i < parts; ++i)
        others.emplace_back(spare, [=] { return populate(i); });
      populate(0);
      for (Ahead<bool>& other : others) other.take();
    }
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

Result<void> check_image_size(std::uint32_t width, std::uint32_t height, PixelLayout layout,
                              std::uint64_t per_row, std::uint64_t beside) {
  // Two 32-bit sides fit 64 bits, but times the bytes of a pixel they may not: such a count would
  // wrap round to a small one.
  const std::uint64_t pixels = static_cast<std::uint64_t>(width) * height;
  std::uint64_t bytes = 0, table = 0;
  const bool wraps = __builtin_mul_overflow(pixels, bytes_per_pixel(layout), &bytes) ||
                     __builtin_mul_overflow(per_row, height, &table) ||
                     __builtin_add_overflow(bytes, table, &bytes) ||
                     __builtin_add_overflow(bytes, beside, &bytes);
  MemoryBudget* budget = MemoryBudget::current();
  const std::uint64_t held = budget != nullptr ? budget->held() : 0;
  if (wraps || bytes > kMaxAllocationBytes || (budget != nullptr && !budget->fits(bytes))) {
    return fail("image of " + std::to_string(width) + "x" + std::to_string(height) +
                " pixels needs " + (wraps ? "more bytes" : std::to_string(bytes) + " bytes") +
                (per_row != 0 || beside != 0 ? " with the buffers beside it" : "") +
                (held != 0 ? " beside the " + std::to_string(held) + " bytes already held" : "") +
                ", more than the limit of " + std::to_string(kMaxAllocationBytes));
  }
  return {};
}

Result<Image> allocate_image(std::uint32_t width, std::uint32_t height, PixelLayout layout,
                             std::uint64_t per_row, std::uint64_t beside) {
  if (Result<void> fits = check_image_size(width, height, layout, per_row, beside); !fits)
    return fail(fits.error());
  Image image{width, height, layout, {}};
  try {
    size_pixel_buffer(image.data, std::size_t{width} * height * bytes_per_pixel(layout));
  } catch (const BudgetExceeded& refused) {
    return fail(refused.what());  // another thread of the call took what was left meanwhile
  }
  return image;
}

}  // namespace zorva::imaging
