#include "engine/encode.h"

#include <algorithm>
#include <cstring>

#include "imaging/convert.h"
#include "pdf/pdf.h"

namespace zorva {
namespace {

using imaging::Image;
using imaging::PixelLayout;

constexpr std::uint32_t kPdfDpi = 96;

// Runs encode on the image in the wanted layout, converting a copy only when it differs.
template <class Encode>
Result<Bytes> in_layout(const Image& image, PixelLayout layout, Encode encode) {
  if (image.layout == layout) return encode(image);
  return encode(layout == PixelLayout::Rgba8 ? imaging::to_rgba8(image) : imaging::to_rgb8(image));
}

// The JPEG of rgb (an Image or a RowFeed), or the one-page PDF that holds it.
template <class Rgb>
Result<Bytes> jpeg_or_pdf(const Rgb& rgb, std::uint32_t width, std::uint32_t height,
                          OutFormat format, std::uint8_t quality, std::uint64_t stop_above) {
  // A PDF is longer than its JPEG, so a JPEG cut short past stop_above is a long enough answer.
  auto jpeg = imaging::encode_jpeg(rgb, quality, stop_above);
  if (!jpeg || format == OutFormat::Jpeg || jpeg->size() > stop_above) return jpeg;
  return pdf::write_image_pdf(*jpeg, width, height, kPdfDpi);
}

}  // namespace

Result<Bytes> encode_at_quality(const Image& rgb, OutFormat format, std::uint8_t quality,
                                std::uint64_t stop_above) {
  if (is_lossless(format)) return fail("a lossless format does not go through the quality path");
  return in_layout(rgb, PixelLayout::Rgb8, [&](const Image& image) -> Result<Bytes> {
    if (format == OutFormat::Webp) return imaging::encode_webp(image, quality);
    return jpeg_or_pdf(image, image.width, image.height, format, quality, stop_above);
  });
}

std::uint64_t encoding_bytes(OutFormat format, std::uint32_t width, std::uint32_t height,
                             std::uint64_t length) {
  if (format == OutFormat::Webp) return imaging::webp_encode_bytes(width, height, length);
  // A baseline JPEG without subsampling stays under 3 bytes a pixel even at quality 100.
  return std::min(length, std::uint64_t{width} * height * 3);
}

bool encodes_rows(OutFormat format) {
  return format == OutFormat::Jpeg || format == OutFormat::Pdf;
}

Result<Bytes> encode_rows_at_quality(const imaging::RowFeed& rgb, OutFormat format,
                                     std::uint8_t quality, std::uint64_t stop_above) {
  if (!encodes_rows(format)) return fail("only JPEG and PDF are encoded from rows");
  return jpeg_or_pdf(rgb, rgb.width(), rgb.height(), format, quality, stop_above);
}

Result<Bytes> encode_in_format(const Image& image, OutFormat format, std::uint8_t quality) {
  switch (format) {
    case OutFormat::Png:
      return in_layout(image, PixelLayout::Rgba8, imaging::encode_png);
    case OutFormat::Bmp:
      return in_layout(image, PixelLayout::Rgb8, imaging::encode_bmp);
    case OutFormat::Tiff:
      return in_layout(image, PixelLayout::Rgb8, imaging::encode_tiff);
    default:
      return encode_at_quality(image, format, quality);
  }
}

void stamp_jfif_density(std::span<std::uint8_t> jpeg, std::uint32_t dpi) {
  static constexpr std::uint8_t kStart[] = {0xFF, 0xD8, 0xFF, 0xE0};
  if (jpeg.size() < 18 || std::memcmp(jpeg.data(), kStart, 4) != 0 ||
      std::memcmp(jpeg.data() + 6, "JFIF", 5) != 0) {
    return;
  }
  const std::uint32_t density = dpi == 0 ? 1 : std::min<std::uint32_t>(dpi, 65535);
  jpeg[13] = 1;  // dots per inch
  for (std::size_t at : {14, 16}) {
    jpeg[at] = static_cast<std::uint8_t>(density >> 8);
    jpeg[at + 1] = static_cast<std::uint8_t>(density);
  }
}

}  // namespace zorva
