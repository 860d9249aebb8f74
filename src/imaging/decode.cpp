#include "imaging/decode.h"

#include <algorithm>
#include <cctype>

#include "imaging/decoders.h"

namespace zorva::imaging {

namespace {

Result<detail::Decoded> decode_as(ImageFormat format, detail::Bytes bytes, RowFeed* feed) {
  switch (format) {
    case ImageFormat::Png:
      return detail::decode_png(bytes);
    case ImageFormat::Jpeg:
      return detail::decode_jpeg(bytes, feed);
    case ImageFormat::Gif:
      return detail::decode_gif(bytes);
    case ImageFormat::Webp:
      return detail::decode_webp(bytes);
    case ImageFormat::Pnm:
      return detail::decode_pnm(bytes);
    case ImageFormat::Tiff:
      return detail::decode_tiff(bytes);
    case ImageFormat::Tga:
      return detail::decode_tga(bytes);
    case ImageFormat::Dds:
      return detail::decode_dds(bytes);
    case ImageFormat::Bmp:
      return detail::decode_bmp(bytes);
    case ImageFormat::Ico:
      return detail::decode_ico(bytes);
    case ImageFormat::Hdr:
      return detail::decode_hdr(bytes);
    case ImageFormat::OpenExr:
      return detail::decode_openexr(bytes);
    case ImageFormat::Farbfeld:
      return detail::decode_farbfeld(bytes);
    case ImageFormat::Qoi:
      return detail::decode_qoi(bytes);
    case ImageFormat::Avif:
      break;
  }
  return fail("AVIF images are not supported");
}

}  // namespace

Result<Image> decode_image(std::span<const std::uint8_t> bytes, std::optional<ImageFormat> hint,
                           Orientation orientation, RowFeed* feed) {
  const std::optional<ImageFormat> detected =
      detect_format(bytes.first(std::min(bytes.size(), kDetectBytes)));
  // An empty file is a picture that was cut short, not one of a kind not read here.
  if (bytes.empty()) return fail("the file is empty");
  if (!detected && !hint) return fail("the image format could not be determined");
  // Every format but TGA opens with a signature, and the content showed none. Several decoders
  // would still read on past the difference (a GIF88a header, a bare WebP chunk, a cursor), so a
  // file merely named .gif is refused rather than decoded as a GIF it is not.
  if (!detected && *hint != ImageFormat::Tga) {
    return fail("the file does not start with the " + std::string(format_display_name(*hint)) +
                " signature");
  }
  const ImageFormat format = detected ? *detected : *hint;
  // Turned upright afterwards, the image would not be the one the rows went into.
  Result<detail::Decoded> decoded =
      decode_as(format, bytes, orientation == Orientation::Apply ? feed : nullptr);
  if (!decoded) return fail(decoded.error());
  // Later steps divide by the sides; an image without pixels is as unusable as a broken one.
  if (decoded->image.width == 0 || decoded->image.height == 0) {
    return fail("the image has no pixels");
  }
  if (orientation == Orientation::Ignore) return std::move(decoded->image);
  return detail::apply_orientation(std::move(decoded->image), decoded->orientation);
}

DecodeFault decode_fault(std::string_view error) {
  const auto has = [&](std::string_view words) {
    return std::search(error.begin(), error.end(), words.begin(), words.end(), [](char a, char b) {
             return std::tolower(static_cast<unsigned char>(a)) == b;
           }) != error.end();
  };
  // Every refusal of a format or of a variant of one says "supported" ("AVIF images are not
  // supported", libjpeg's "Unsupported JPEG process"), as do the two refusals above of a file
  // whose content names no format read here; every refusal over the cap names "the limit of".
  if (has("supported") || has("could not be determined") || has("does not start with the"))
    return DecodeFault::Unsupported;
  if (has("the limit of")) return DecodeFault::TooLarge;
  return DecodeFault::Damaged;
}

std::vector<std::uint8_t*> detail::row_pointers(Image& image) {
  std::vector<std::uint8_t*> rows(image.height);
  for (std::uint32_t y = 0; y < image.height; ++y) {
    rows[y] = image.data.data() + y * image.row_bytes();
  }
  return rows;
}

}  // namespace zorva::imaging
