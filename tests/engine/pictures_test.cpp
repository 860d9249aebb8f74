/*
 * Tests preview_thumbnail, which decodes a picture file and returns a JPEG scaled down to a
 * largest side, and compare_images, which draws a source and an output side by side into a PNG.
 * Inputs are written as PNG files made from probe::photo or bands, and results are decoded with
 * the probe decoders so sizes and individual pixels can be checked. Decode errors are compared
 * with what open_and_decode returns for the same file, showing that both functions pass that error
 * on unchanged.
 */
#include "engine/pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "decode_fixtures.h"
#include "engine/open_and_decode.h"
#include "imaging/encoders.h"
#include "imaging/resize.h"
#include "probe.h"

namespace zorva {
namespace {

using imaging::Image;
using imaging::PixelLayout;
using testing_support::copy_fixture;
using testing_support::pdf_of_size;
using testing_support::write_file;

// Encodes image as PNG and writes it into folder under name, returning the written path.
std::filesystem::path write_png(const TempFolder& folder, const std::string& name,
                                const Image& image) {
  const auto bytes = *imaging::encode_png(image);
  return write_file(folder, name, std::string(bytes.begin(), bytes.end()));
}

// Three vertical bands (red, green, blue) split at the given fractions of the width.
Image bands(std::uint32_t w, std::uint32_t h, double red_until, double green_until) {
  // Only one channel of each pixel is set to 255 below, giving pure red, green or blue bands.
  Image image = *imaging::allocate_image(w, h, PixelLayout::Rgb8);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x) {
      std::uint8_t* p = image.data.data() + (static_cast<std::size_t>(y) * w + x) * 3;
      // The pixel centre is tested against the fractions: with w = 4000 and red_until 0.25, x =
      // 999 gives 0.249875 and is red, while x = 1000 gives 0.250125 and is green.
      const double f = (x + 0.5) / w;
      const int band = f < red_until ? 0 : f < green_until ? 1 : 2;
      // Index 0, 1 and 2 are red, green and blue in the Rgb8 layout.
      p[band] = 255;
    }
  return image;
}

const std::uint8_t* pixel(const probe::Decoded& d, std::uint32_t x, std::uint32_t y) {
  // Rows are width × channels bytes with no padding, which is how the probe decoders fill Decoded.
  return d.pixels.data() + (static_cast<std::size_t>(y) * d.width + x) * d.channels;
}

TEST(PreviewThumbnail, ShrinksToTheLargestSideAndNeverEnlarges) {
  TempFolder folder;
  struct Case {
    std::uint32_t w, h, expected_w, expected_h;
  };
  // 1200×800 scaled so the longer side is 900 gives 900×600 and the portrait case the reverse;
  // 900×500 is already at the limit and 300×200 below it, so both keep their size.
  for (const Case c : {Case{1200, 800, 900, 600}, Case{800, 1200, 600, 900},
                       Case{900, 500, 900, 500}, Case{300, 200, 300, 200}}) {
    // A 16-bit RGBA source must still come out as a three-channel JPEG.
    const auto path = write_png(folder, "p.png", probe::photo(c.w, c.h, PixelLayout::Rgba16));
    Result<imaging::Bytes> jpeg = preview_thumbnail(path, 900);
    ASSERT_TRUE(jpeg) << jpeg.error();
    const auto decoded = probe::decode_jpeg(*jpeg);
    ASSERT_TRUE(decoded) << c.w << "x" << c.h;
    EXPECT_EQ(decoded->width, c.expected_w) << c.w << "x" << c.h;
    EXPECT_EQ(decoded->height, c.expected_h) << c.w << "x" << c.h;
    EXPECT_EQ(decoded->channels, 3);
  }
}

TEST(PreviewThumbnail, IsUprightAndPassesDecodeErrorsOn) {
  TempFolder folder;
  Result<imaging::Bytes> jpeg =
      preview_thumbnail(copy_fixture(folder, "orient6.jpg", "turned.jpg"), 900);
  ASSERT_TRUE(jpeg) << jpeg.error();
  const auto decoded = probe::decode_jpeg(*jpeg);
  ASSERT_TRUE(decoded);
  // 12 × 16 is the size of the fixture once turned upright.
  EXPECT_EQ(decoded->width, 12u);
  EXPECT_EQ(decoded->height, 16u);

  const auto damaged = copy_fixture(folder, "damaged.jpg", "damaged.jpg");
  Result<imaging::Bytes> failed = preview_thumbnail(damaged, 900);
  ASSERT_FALSE(failed);
  // The error text is exactly the one open_and_decode gives for the same file.
  EXPECT_EQ(failed.error(), open_and_decode(damaged).error());
}

TEST(CompareImages, CanvasSizeFollowsTheOutputAndTheColumn) {
  TempFolder folder;
  struct Case {
    imaging::Size source, output;
    std::uint32_t column, canvas_w, canvas_h;
  };
  // same aspect ratio, output wider than the column: scaled to 440 × 587, strip 440 × 220
  // output smaller than the column: shown at its size, strip 300 × 200
  // a column below 16 counts as 16: 16 × 21 on top, strip 16 × 8
  for (const Case c :
       {Case{{3000, 4000}, {600, 800}, 440, 888, 815}, Case{{600, 400}, {300, 200}, 440, 888, 408},
        Case{{600, 400}, {300, 400}, 3, 40, 37}}) {
    const auto source = write_png(folder, "s.png", probe::photo(c.source.width, c.source.height));
    const auto output = write_png(folder, "o.png", probe::photo(c.output.width, c.output.height));
    // Canvas width 888 is two 440 columns and an 8-pixel gap; heights add the same way: 587 + 8 +
    // 220 = 815, 200 + 8 + 200 = 408, and with the column raised to 16, 16 + 8 + 16 = 40 and 21 +
    // 8 + 8 = 37.
    Result<imaging::Bytes> png = compare_images(source, output, std::nullopt, c.column);
    ASSERT_TRUE(png) << png.error();
    const auto decoded = probe::decode_png(*png);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->width, c.canvas_w) << c.output.width;
    EXPECT_EQ(decoded->height, c.canvas_h) << c.output.width;
    EXPECT_EQ(decoded->channels, 3);
  }
}

TEST(CompareImages, OutputColumnShowsTheOutputAndItsCentreAtFullSize) {
  TempFolder folder;
  const Image out = probe::photo(300, 200, PixelLayout::Rgb8, 7);
  const auto output = write_png(folder, "o.png", out);
  const auto source = write_png(folder, "s.png", probe::photo(600, 400));
  // top = 208 below is the 200-pixel picture plus the 8-pixel gap.
  const auto decoded = probe::decode_png(*compare_images(source, output, std::nullopt, 440));
  ASSERT_TRUE(decoded);
  // column 1 starts at 448; the 300-pixel picture is centred in it at x = 518, the strip below
  // it (8 pixels down) is the whole 300 × 200 output
  for (const std::uint32_t top : {0u, 208u})
    for (std::uint32_t y = 0; y < 200; y += 13)
      for (std::uint32_t x = 0; x < 300; x += 17) {
        // Three bytes per pixel and 300 pixels per row, matching the Rgb8 output image.
        const std::uint8_t* want = out.data.data() + (y * 300 + x) * 3;
        // 518 = 448 + (440 − 300) / 2.
        const std::uint8_t* got = pixel(*decoded, 518 + x, top + y);
        ASSERT_EQ(std::vector<int>(got, got + 3), std::vector<int>(want, want + 3))
            << x << "," << top + y;
      }
  // the gap between the columns and the space under the picture are the background
  for (const auto& [x, y] : {std::pair{444u, 10u}, std::pair{100u, 203u}, std::pair{2u, 300u}}) {
    const std::uint8_t* p = pixel(*decoded, x, y);
    // Each point lies outside every drawn picture: in the gap between the columns, in the gap
    // under the top row, and beside a picture narrower than its column.
    EXPECT_EQ(std::vector<int>(p, p + 3), (std::vector<int>{250, 249, 247})) << x << "," << y;
  }
}

TEST(CompareImages, DifferentAspectCropsTheSourceAtTheFocus) {
  TempFolder folder;
  // 4000 × 3000 becomes 800 × 600; red covers its left 200 pixels, blue its right 200
  const auto source = write_png(folder, "s.png", bands(4000, 3000, 0.25, 0.75));
  // A square output forces a square crop of the 4:3 source, so the focus decides which 600 of its
  // 800 columns remain.
  const auto output = write_png(folder, "o.png", probe::photo(600, 600));
  auto draw = [&](std::optional<Focus> focus) {
    Result<imaging::Bytes> png = compare_images(source, output, focus, 440);
    EXPECT_TRUE(png) << png.error();
    // An empty buffer on failure lets the comparisons below fail instead of dereferencing an
    // error.
    return png ? *png : imaging::Bytes{};
  };
  const imaging::Bytes centred = draw(std::nullopt);
  const auto middle = probe::decode_png(centred);  // x = 100: red on the left, blue on the right
  const auto left = probe::decode_png(draw(Focus{0, 0.5f}));  // x = 0: red, then green only
  ASSERT_TRUE(middle && left);
  // the source column's top picture is 440 × 440 at (0, 0)
  EXPECT_EQ(pixel(*middle, 2, 220)[0], 255);
  // Channel 2 is blue, from the right band that the centred crop still includes.
  EXPECT_EQ(pixel(*middle, 437, 220)[2], 255);
  EXPECT_EQ(pixel(*left, 2, 220)[0], 255);
  EXPECT_EQ(pixel(*left, 437, 220)[1], 255);
  // With the focus at the left edge the crop covers columns 0 to 600, red up to 200 and green
  // after, so no blue reaches the right side.
  EXPECT_EQ(pixel(*left, 437, 220)[2], 0);

  // no focus is the centre; a focus that is not finite counts as 0.5, beyond 1 as 1
  EXPECT_EQ(draw(Focus{0.5f, 0.5f}), centred);
  // Only the horizontal focus moves the crop of this wider source, so a NaN x read as 0.5 and a y
  // clamped to 1 draw the same bytes as the centre.
  EXPECT_EQ(draw(Focus{std::numeric_limits<float>::quiet_NaN(), 2.0f}), centred);
}

TEST(CompareImages, TheOutputIsDecodedFirst) {
  TempFolder folder;
  const auto good = write_png(folder, "good.png", probe::photo(40, 30));
  const auto damaged = copy_fixture(folder, "damaged.jpg", "damaged.jpg");
  const auto missing = folder.root() / "missing.png";
  const std::string damaged_error = open_and_decode(damaged).error();
  const std::string missing_error = open_and_decode(missing).error();
  // The two errors must differ, or the test could not tell which file was decoded first.
  ASSERT_NE(damaged_error, missing_error);

  // Both files are bad; the damaged output's error wins, so the output is decoded before the
  // source is opened.
  Result<imaging::Bytes> bad_output = compare_images(missing, damaged, std::nullopt, 440);
  ASSERT_FALSE(bad_output);
  EXPECT_EQ(bad_output.error(), damaged_error);
  Result<imaging::Bytes> bad_source = compare_images(missing, good, std::nullopt, 440);
  ASSERT_FALSE(bad_source);
  EXPECT_EQ(bad_source.error(), missing_error);
  // a PDF output is not a picture
  Result<imaging::Bytes> pdf =
      compare_images(good, pdf_of_size(folder, "o.pdf", 100), std::nullopt, 440);
  ASSERT_FALSE(pdf);
  // The error contains the decode-failure key rather than a picture being drawn.
  EXPECT_NE(pdf.error().find("engine.decodeFailed"), std::string::npos);
}

}  // namespace
}  // namespace zorva
