/*
 * Round-trips every output format through a reading library and checks what the encoder promises:
 * how alpha, grey and 16-bit sources reduce to 8-bit RGB, the JPEG header, sampling and
 * quantization tables, early stopping of an over-long JPEG or PDF, the PDF page size, error
 * prefixes, very large PNG sides and the JFIF density stamp. A local decode helper picks the probe
 * decoder for each format, reaching through a PDF to its embedded JPEG stream.
 */
#include "engine/encode.h"

#include "imaging/convert.h"
#include "imaging/decode.h"

#include <gtest/gtest.h>

#include "pdf/pdf.h"
#include "probe.h"

namespace zorva {
namespace {

using imaging::Image;
using imaging::PixelLayout;

// Picks the reader for the format; a PDF's image stream is pulled out and read as a JPEG, and a
// PDF without one gives nullopt.
std::optional<probe::Decoded> decode(OutFormat format, const Bytes& bytes) {
  switch (format) {
    case OutFormat::Jpeg:
      return probe::decode_jpeg(bytes);
    case OutFormat::Png:
      return probe::decode_png(bytes);
    case OutFormat::Webp:
      return probe::decode_webp(bytes);
    case OutFormat::Bmp:
      return probe::decode_bmp(bytes);
    case OutFormat::Tiff:
      return probe::decode_tiff(bytes);
    case OutFormat::Pdf: {
      auto jpeg = pdf::pdf_image_stream(bytes);
      if (!jpeg) return std::nullopt;
      return probe::decode_jpeg(*jpeg);
    }
  }
  return std::nullopt;
}

TEST(Encode, EveryFormatWritesAFileItsLibraryReads) {
  // RGBA whose top-left 8 × 8 block is fully transparent with pure red stored (a block, so
  // chroma subsampling of the lossy formats keeps it red).
  Image rgba = probe::photo(37, 21, PixelLayout::Rgba8);
  // Alpha 0 with red stored, so the checks below can tell whether the stored colour survives under
  // full transparency.
  const std::uint8_t red_transparent[] = {255, 0, 0, 0};
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x)
      std::memcpy(rgba.data.data() + (y * 37 + x) * 4, red_transparent, 4);
  // The RGB reference: the same pixels with alpha dropped, the red block kept.
  const Image rgb = imaging::to_rgb8(rgba);

  for (OutFormat format : kOutFormats) {
    SCOPED_TRACE(std::string(out_format_name(format)));
    auto bytes = encode_in_format(rgba, format, 90);
    ASSERT_TRUE(bytes) << bytes.error();
    auto decoded = decode(format, *bytes);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, 37u);
    EXPECT_EQ(decoded->height, 21u);
    // PNG is the one format checked with 4 channels; the other lossless formats must equal the RGB
    // reference byte for byte.
    if (format == OutFormat::Png) {
      EXPECT_EQ(decoded->channels, 4);  // alpha kept, stored colour too
      EXPECT_EQ(decoded->pixels, std::vector<std::uint8_t>(rgba.data.begin(), rgba.data.end()));
    } else if (is_lossless(format)) {
      // alpha dropped, not blended
      EXPECT_EQ(decoded->pixels, std::vector<std::uint8_t>(rgb.data.begin(), rgb.data.end()));
    } else {
      EXPECT_GT(decoded->pixels[0], 200);  // the transparent pixel shows its red
      EXPECT_LT(decoded->pixels[2], 60);
    }
    // For the lossy formats, encoding the RGBA source gives the same bytes as encoding its RGB
    // reduction at the same quality, so alpha is dropped before the quality path.
    if (!is_lossless(format)) {
      auto direct = encode_at_quality(rgb, format, 90);
      ASSERT_TRUE(direct);
      EXPECT_EQ(*direct, *bytes);
    }
  }
}

TEST(Encode, GreyAndSixteenBitSourcesAreWrittenAsEightBitRgb) {
  Image grey16 = *imaging::allocate_image(4, 3, PixelLayout::Luma16);
  // 0x8080 in 16 bits reduces to 128 in 8, so each of the 4 × 3 × 3 RGB bytes is 128.
  for (auto& s : grey16.samples<std::uint16_t>()) s = 0x8080;
  auto bmp = probe::decode_bmp(*encode_in_format(grey16, OutFormat::Bmp, 0));
  EXPECT_EQ(bmp->pixels, std::vector<std::uint8_t>(4 * 3 * 3, 128));
  auto png = probe::decode_png(*encode_in_format(grey16, OutFormat::Png, 0));
  // PNG comes back with 4 channels and alpha 255, since the grey source has no alpha.
  EXPECT_EQ(png->channels, 4);
  EXPECT_EQ(png->pixels[3], 255);
  auto tiff = probe::decode_tiff(*encode_in_format(grey16, OutFormat::Tiff, 0));
  EXPECT_EQ(tiff->pixels, std::vector<std::uint8_t>(4 * 3 * 3, 128));
}

TEST(Encode, JpegIsBaselineFourFourFourWithAJfifSegmentFirst) {
  const Image rgb = probe::photo(40, 30);
  const Bytes jpeg = *encode_at_quality(rgb, OutFormat::Jpeg, 50);
  const std::vector<std::uint8_t> start(jpeg.begin(), jpeg.begin() + 20);
  const std::vector<std::uint8_t> jfif = {0xFF, 0xD8, 0xFF, 0xE0, 0, 16, 'J', 'F', 'I', 'F',
                                          0,    1,    2,    0,    0, 1,  0,   1,   0,   0};
  EXPECT_EQ(start, jfif);

  auto frame = probe::jpeg_segment(jpeg, 0xC0);  // baseline start of frame
  ASSERT_TRUE(frame);
  ASSERT_EQ((*frame)[5], 3);  // three components, each sampled 1 × 1
  for (int c = 0; c < 3; ++c) EXPECT_EQ((*frame)[6 + 3 * c + 1], 0x11);

  // At quality 50 the tables are the standard ones unscaled (listed in zigzag order).
  auto tables = probe::jpeg_segment(jpeg, 0xDB);
  ASSERT_TRUE(tables);
  EXPECT_EQ((*tables)[0], 0);  // 8-bit, table 0
  EXPECT_EQ((std::vector<std::uint8_t>(tables->begin() + 1, tables->begin() + 6)),
            (std::vector<std::uint8_t>{16, 11, 12, 14, 12}));
  // At quality 90 every entry is (base × 20 + 50) ÷ 100, at least 1.
  auto q90 = *encode_at_quality(rgb, OutFormat::Jpeg, 90);
  auto tables90 = probe::jpeg_segment(q90, 0xDB);
  // Worked from the quality-50 row 16, 11, 12, 14, 12: 16 × 20 + 50 = 370 → 3, 11 → 270 → 2, 12 →
  // 290 → 2, 14 → 330 → 3.
  EXPECT_EQ((std::vector<std::uint8_t>(tables90->begin() + 1, tables90->begin() + 6)),
            (std::vector<std::uint8_t>{3, 2, 2, 3, 2}));

  // Quality is clamped to 1 … 100: 0 encodes as 1 and 255 as 100.
  EXPECT_EQ(*encode_at_quality(rgb, OutFormat::Jpeg, 0),
            *encode_at_quality(rgb, OutFormat::Jpeg, 1));
  EXPECT_EQ(*encode_at_quality(rgb, OutFormat::Jpeg, 255),
            *encode_at_quality(rgb, OutFormat::Jpeg, 100));
  EXPECT_LT(encode_at_quality(rgb, OutFormat::Jpeg, 20)->size(), q90.size());
}

TEST(Encode, AnOverLongJpegCanStopEarly) {
  const Image rgb = probe::photo(300, 200);
  const Bytes whole = *encode_at_quality(rgb, OutFormat::Jpeg, 90);
  // Stops at the first byte, after 1000 bytes and one byte short of the whole file.
  for (std::uint64_t stop :
       {std::uint64_t{0}, std::uint64_t{1000}, std::uint64_t{whole.size() - 1}}) {
    const Bytes cut = *encode_at_quality(rgb, OutFormat::Jpeg, 90, stop);
    // A stop of s gives s + 1 bytes, one more than the stop allows, and they are the unchanged
    // prefix of the whole file; a PDF stopped the same way has the same length.
    ASSERT_EQ(cut.size(), stop + 1);
    EXPECT_TRUE(std::equal(cut.begin(), cut.end(), whole.begin()));
    EXPECT_EQ(encode_at_quality(rgb, OutFormat::Pdf, 90, stop)->size(), stop + 1);
  }
  // A file that fits is whole, PDF included.
  EXPECT_EQ(*encode_at_quality(rgb, OutFormat::Jpeg, 90, whole.size()), whole);
  EXPECT_EQ(*encode_at_quality(rgb, OutFormat::Pdf, 90, whole.size() + 1000),
            *encode_at_quality(rgb, OutFormat::Pdf, 90));
}

TEST(Encode, PdfHoldsTheJpegAtNinetySixDpi) {
  const Image rgb = probe::photo(96, 48);
  const Bytes file = *encode_at_quality(rgb, OutFormat::Pdf, 70);
  const Bytes jpeg = *encode_at_quality(rgb, OutFormat::Jpeg, 70);
  EXPECT_EQ(file, pdf::write_image_pdf(jpeg, 96, 48, 96));
  // The page is pixels × 72 ÷ dpi points: 96 × 72 ÷ 96 = 72 wide and 48 × 72 ÷ 96 = 36 high.
  EXPECT_NE(std::string(file.begin(), file.end()).find("/MediaBox[0 0 0000072.0000 0000036.0000]"),
            std::string::npos);
}

TEST(Encode, FailuresCarryTheFormatsPrefix) {
  // 70000 pixels is past the 65535 a JPEG frame header can hold; the PDF fails with the JPEG
  // prefix because it is written around a JPEG.
  const Image wide = *imaging::allocate_image(70000, 1, PixelLayout::Rgb8);
  for (OutFormat format : {OutFormat::Jpeg, OutFormat::Pdf}) {
    auto result = encode_in_format(wide, format, 80);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().rfind("jpeg encode failed: ", 0), 0u) << result.error();
    EXPECT_GT(result.error().size(), 20u);  // the library's own text follows
  }
  // WebP's own side limit is far below 70000 pixels, and its failure carries its own prefix.
  auto webp = encode_at_quality(wide, OutFormat::Webp, 80);
  ASSERT_FALSE(webp);
  EXPECT_EQ(webp.error().rfind("webp encode failed: ", 0), 0u);

  for (OutFormat format : {OutFormat::Png, OutFormat::Bmp, OutFormat::Tiff}) {
    // encode_at_quality refuses the lossless formats outright, whatever the image.
    auto refused = encode_at_quality(probe::photo(2, 2), format, 80);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "a lossless format does not go through the quality path");
  }
}

TEST(Encode, PngTakesEveryWidthAndHeightItsFormatAllows) {
  // libpng's own writer stops at a million pixels a side unless told otherwise; a PNG may be far
  // wider, and the decoder reads such files, so the encoder must write them too.
  for (auto [w, h] : {std::pair{1'000'001u, 2u}, std::pair{2u, 1'000'001u}}) {
    Image tall_or_wide = *imaging::allocate_image(w, h, PixelLayout::Rgb8);
    // Byte 4 is the green of the second pixel; one non-zero sample makes the round-trip comparison
    // meaningful.
    tall_or_wide.data[4] = 200;
    auto bytes = encode_in_format(tall_or_wide, OutFormat::Png, 0);
    ASSERT_TRUE(bytes) << bytes.error();
    // Read back by imaging::decode_image rather than a probe, then reduced to RGB8 for a
    // byte-exact comparison.
    auto decoded = imaging::decode_image(*bytes, std::nullopt);
    ASSERT_TRUE(decoded) << decoded.error();
    EXPECT_EQ((std::pair{decoded->width, decoded->height}), (std::pair{w, h}));
    EXPECT_EQ(imaging::to_rgb8(*decoded).data, tall_or_wide.data);
  }
}

TEST(Encode, JfifDensityStamp) {
  const Bytes jpeg = *encode_at_quality(probe::photo(8, 8), OutFormat::Jpeg, 80);
  struct Case {
    std::uint32_t dpi;
    std::uint8_t high, low;
  };
  for (const Case& k :
       {Case{0, 0, 1}, Case{300, 1, 44}, Case{65535, 255, 255}, Case{70000, 255, 255}}) {
    Bytes stamped = jpeg;
    stamp_jfif_density(stamped, k.dpi);
    ASSERT_EQ(stamped.size(), jpeg.size());
    EXPECT_EQ(stamped[11], 1);  // version 1.02 stays
    EXPECT_EQ(stamped[12], 2);
    EXPECT_EQ(stamped[13], 1);  // dots per inch
    EXPECT_EQ((std::vector<std::uint8_t>(stamped.begin() + 14, stamped.begin() + 18)),
              (std::vector<std::uint8_t>{k.high, k.low, k.high, k.low}));
    EXPECT_TRUE(std::equal(stamped.begin() + 18, stamped.end(), jpeg.begin() + 18));
  }
  // A buffer cut to 17 bytes, short of the density field, and 20 bytes of 0xFF are both left
  // untouched.
  for (Bytes other : {Bytes(jpeg.begin(), jpeg.begin() + 17), Bytes(20, 0xFF)}) {
    const Bytes before = other;
    stamp_jfif_density(other, 300);
    EXPECT_EQ(other, before);
  }
  Bytes not_jfif = jpeg;
  not_jfif[9] = 'X';  // "JFIX"
  stamp_jfif_density(not_jfif, 300);
  // Without the JFIF identifier nothing is stamped, so the units byte keeps the encoder's 0.
  EXPECT_EQ(not_jfif[13], 0);
}

}  // namespace
}  // namespace zorva
