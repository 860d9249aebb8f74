// Arbitrary bytes through the decode entry point. The first byte picks the extension hint (or
// none), so that formats without a signature are reached too.
#include <cstddef>
#include <cstdint>

#include "decode_image/whole_image.h"
#include "imaging/decode.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  using zorva::imaging::ImageFormat;
  const int pick = data[0] % (static_cast<int>(ImageFormat::Avif) + 2);
  const std::optional<ImageFormat> hint = pick <= static_cast<int>(ImageFormat::Avif)
                                              ? std::optional(static_cast<ImageFormat>(pick))
                                              : std::nullopt;
  // With a feed, as a single compress decodes: a feed begun holds the very image returned, every
  // row published.
  using zorva::imaging::Orientation;
  zorva::imaging::RowFeed feed(nullptr);
  const auto image =
      zorva::imaging::decode_image({data + 1, size - 1}, hint, Orientation::Apply, &feed);
  feed.close();
  if (image) {
    zorva::fuzz::require(image->width > 0 && image->height > 0);
    zorva::fuzz::require_whole(*image);
    if (feed.data() != nullptr) {
      zorva::fuzz::require(feed.data() == image->data.data() && feed.width() == image->width &&
                           feed.height() == image->height && feed.layout() == image->layout);
      zorva::fuzz::require(feed.row(image->height - 1) != nullptr);
    }
  } else {
    zorva::fuzz::require(!image.error().empty());
  }
  return 0;
}
