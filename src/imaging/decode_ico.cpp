// Windows icons and cursors: the largest image of the directory (the deepest colour among equal
// sizes), stored as PNG or as a headerless bitmap with its transparency mask.
#include <cstring>

#include "imaging/decoders.h"

namespace zorva::imaging::detail {

Result<Decoded> decode_ico(Bytes bytes) {
  ByteReader in(bytes);
  const std::uint16_t reserved = in.le16();
  const std::uint16_t type = in.le16();
  const std::uint16_t count = in.le16();
  if (!in.ok() || reserved != 0 || (type != 1 && type != 2) || count == 0) {
    return fail("the icon header is invalid");
  }
  Bytes best;
  std::uint64_t best_rank = 0;
  for (std::uint16_t i = 0; i < count; ++i) {
    const std::uint32_t width = in.u8();
    const std::uint32_t height = in.u8();
    in.skip(4);
    const std::uint16_t bits = in.le16();
    const std::uint32_t size = in.le32();
    const std::uint32_t offset = in.le32();
    if (!in.ok()) return fail("the icon directory is truncated");
    if (offset > bytes.size() || size > bytes.size() - offset)
      return fail("an icon image lies outside the file");
    // 0 in the directory means 256.
    const std::uint64_t area = std::uint64_t{width ? width : 256} * (height ? height : 256);
    const std::uint64_t rank = (area << 16) | bits;
    if (best.empty() || rank > best_rank) {
      best = bytes.subspan(offset, size);
      best_rank = rank;
    }
  }
  if (best.size() >= 8 && std::memcmp(best.data(), "\x89PNG\r\n\x1a\n", 8) == 0)
    return decode_png(best);
  Result<Image> image = decode_dib(best, bytes, true);
  if (!image) return fail(image.error());
  return Decoded{std::move(*image)};
}

}  // namespace zorva::imaging::detail
