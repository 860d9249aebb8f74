// Compress runs with any options on small images of any layout, and the PDF stream reader on the
// same bytes. Every run must end in a file or in one error string; anything else aborts.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "engine/compress.h"
#include "pdf/pdf.h"

namespace {

// Hands out the input's bytes in order, zeros once they run out.
struct Reader {
  std::span<const std::uint8_t> data;
  std::size_t at = 0;

  std::uint8_t byte() { return at < data.size() ? data[at++] : 0; }
  std::uint32_t u32() {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | byte();
    return v;
  }
  float f32() {
    const std::uint32_t bits = u32();
    float v;
    std::memcpy(&v, &bits, 4);
    return v;
  }
  // Mostly small numbers, sometimes any 32-bit value.
  std::optional<std::uint32_t> side() {
    const std::uint8_t kind = byte();
    if (kind < 80) return std::nullopt;
    if (kind < 250) return byte();
    return u32();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)zorva::pdf::pdf_image_stream({data, size});

  Reader in{{data, size}};
  zorva::Options options;
  options.maxKb = in.side();
  options.minKb = in.side();
  options.width = in.side();
  options.height = in.side();
  options.fit = in.byte() % 2 ? zorva::Fit::Exact : zorva::Fit::Within;
  options.format = zorva::kOutFormats[in.byte() % 6];
  const std::uint8_t flags = in.byte();
  options.convertOnly = flags & 1;
  options.signature = flags & 2;
  if (flags & 4) options.dpi = in.u32();
  if (flags & 8) options.focus = zorva::Focus{in.f32(), in.f32()};
  // The length of a source in the output format, which may cap the output.
  std::optional<std::uint64_t> source;
  if (flags & 16) source = in.u32();

  // An exact target is the only way to enlarge the tiny input, and each step of the size search
  // resamples and encodes at that size: past 256 × 256 pixels under the allocation cap it is legal
  // and only slow under the sanitizers (a 1 × 593,920 target took 27 s) while covering nothing new;
  // one over the cap still runs, to reach the cap's failure.
  if (options.fit == zorva::Fit::Exact && options.width && options.height) {
    const std::uint64_t pixels = std::uint64_t{*options.width} * *options.height;
    if (pixels > (1u << 16) && pixels * 3 <= zorva::imaging::kMaxAllocationBytes) return 0;
  }

  zorva::imaging::Image image;
  image.width = 1 + in.byte() % 40;
  image.height = 1 + in.byte() % 40;
  image.layout = static_cast<zorva::imaging::PixelLayout>(in.byte() % 10);
  image.data.resize(image.row_bytes() * image.height);
  for (auto& b : image.data) b = in.byte();

  // Three workers: enough for every encoding the size search makes ahead, few enough that all the
  // fuzzers can run side by side.
  static zorva::SpareCores spare(3);
  auto out = zorva::compress_to_target(std::move(image), options, {}, spare, source);
  if (out ? out->bytes.empty() : out.error().empty()) std::abort();
  return 0;
}
