// QOI through the reference decoder (libqoi), its allocation held to the cap.
#include <cstdlib>
#include <cstring>
#include <memory>

#include "imaging/image.h"

namespace {
void* capped_malloc(std::size_t size) {
  return size > zorva::imaging::kMaxAllocationBytes ? nullptr : std::malloc(size);
}
}  // namespace

#define QOI_IMPLEMENTATION
#define QOI_NO_STDIO
#define QOI_MALLOC(size) capped_malloc(size)
#include <qoi.h>

#include "imaging/decoders.h"

namespace zorva::imaging::detail {

namespace {

// How many pixels the chunks between the header and the end marker describe, counting no further
// than `wanted`.
std::uint64_t pixels_in_chunks(Bytes chunks, std::uint64_t wanted) {
  std::uint64_t pixels = 0;
  for (std::size_t at = 0; at < chunks.size() && pixels < wanted;) {
    const std::uint8_t op = chunks[at];
    if (op == QOI_OP_RGB) {
      at += 4;
    } else if (op == QOI_OP_RGBA) {
      at += 5;
    } else if ((op & QOI_MASK_2) == QOI_OP_LUMA) {
      at += 2;
    } else if ((op & QOI_MASK_2) == QOI_OP_RUN) {
      pixels += op & 0x3f;  // a run of (low six bits + 1) pixels; the last one is counted below
      at += 1;
    } else {
      at += 1;  // index or difference
    }
    ++pixels;
  }
  return pixels;
}

}  // namespace

Result<Decoded> decode_qoi(Bytes bytes) {
  // The reference decoder repeats the last pixel when the data runs out; a file that does not
  // end in the stream's end marker, or whose chunks describe fewer pixels than the picture
  // holds, is truncated.
  static constexpr std::uint8_t kEnd[8] = {0, 0, 0, 0, 0, 0, 0, 1};
  if (bytes.size() < QOI_HEADER_SIZE + sizeof kEnd ||
      std::memcmp(bytes.data() + bytes.size() - sizeof kEnd, kEnd, sizeof kEnd) != 0) {
    return fail("the QOI data is truncated");
  }
  ByteReader header(bytes, 4);
  const std::uint32_t width = header.be32();
  const std::uint32_t height = header.be32();
  const std::uint8_t channels = header.u8();
  if (channels != 3 && channels != 4) return fail("the QOI header is invalid");
  const std::uint64_t wanted = std::uint64_t{width} * height;
  const Bytes chunks = bytes.subspan(QOI_HEADER_SIZE, bytes.size() - QOI_HEADER_SIZE - sizeof kEnd);
  if (pixels_in_chunks(chunks, wanted) < wanted) return fail("the QOI data is truncated");
  const PixelLayout layout = channels == 4 ? PixelLayout::Rgba8 : PixelLayout::Rgb8;
  // The reference decoder returns the picture in a buffer of its own, as large as the image.
  Result<Image> image = allocate_image(width, height, layout, std::uint64_t{width} * channels);
  if (!image) return fail(image.error());

  qoi_desc desc;
  std::unique_ptr<void, decltype(&std::free)> pixels(
      qoi_decode(bytes.data(), static_cast<int>(std::min<std::size_t>(bytes.size(), INT32_MAX)),
                 &desc, channels),
      std::free);
  if (!pixels) return fail("the QOI data is invalid");
  std::memcpy(image->data.data(), pixels.get(), image->data.size());
  return Decoded{std::move(*image)};
}

}  // namespace zorva::imaging::detail
