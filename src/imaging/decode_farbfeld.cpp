// farbfeld: "farbfeld", width and height as big-endian 32-bit numbers, then 16-bit big-endian
// RGBA samples.
#include "imaging/decoders.h"

namespace zorva::imaging::detail {

Result<Decoded> decode_farbfeld(Bytes bytes) {
  ByteReader in(bytes, 8);
  const std::uint32_t width = in.be32();
  const std::uint32_t height = in.be32();
  if (!in.ok()) return fail("the farbfeld header is truncated");
  const std::uint64_t samples = std::uint64_t{width} * height * 4;
  if (in.remaining() / 2 < samples) return fail("the farbfeld data is truncated");
  Result<Image> image = allocate_image(width, height, PixelLayout::Rgba16);
  if (!image) return fail(image.error());
  std::span<std::uint16_t> out = image->samples<std::uint16_t>();
  for (std::uint64_t i = 0; i < samples; ++i) out[i] = in.be16();
  return Decoded{std::move(*image)};
}

}  // namespace zorva::imaging::detail
