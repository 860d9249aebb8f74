/*
 * Tests clean_signature, which turns a scan into black ink on white paper by stretching levels
 * between a black point and the paper, then crops to the ink with a margin. The preview functions
 * are also tested: they draw the scan and its cleaned copy side by side in a PNG. Pictures are
 * built with grey and paint on Rgb8 buffers and read back with at. Previews are decoded with probe
 * so their size and chosen pixels can be checked against the worked numbers in each test.
 */
#include "engine/signature.h"

#include <gtest/gtest.h>

#include "engine/open_and_decode.h"
#include "imaging/resize.h"
#include "probe.h"

namespace zorva {
namespace {

using imaging::Image;
using imaging::PixelLayout;

// Every byte of the buffer gets level, so all three channels of each pixel are equal and the
// picture is one flat grey.
Image grey(std::uint32_t w, std::uint32_t h, std::uint8_t level) {
  Image image = *imaging::allocate_image(w, h, PixelLayout::Rgb8);
  std::fill(image.data.begin(), image.data.end(), level);
  return image;
}

// Fills the half-open box from (x0, y0) up to but not including (x1, y1); the index assumes three
// bytes a pixel, so it suits Rgb8 images only.
void paint(Image& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
           std::uint8_t level) {
  for (std::uint32_t y = y0; y < y1; ++y)
    for (std::uint32_t x = x0; x < x1; ++x)
      std::memset(&image.data[(y * image.width + x) * 3], level, 3);
}

// Reads only the first channel of pixel (x, y), which equals the other two for the neutral greys
// made here.
std::uint8_t at(const Image& image, std::uint32_t x, std::uint32_t y) {
  return image.data[(y * image.width + x) * 3];
}

TEST(Signature, WhitePaperStaysWholeAndWhite) {
  // Paper with no ink is not cropped, and its levels stay at 255.
  const Image out = clean_signature(grey(30, 20, 255));
  EXPECT_EQ((std::pair{out.width, out.height}), (std::pair{30u, 20u}));
  EXPECT_EQ(out.data, grey(30, 20, 255).data);
}

TEST(Signature, InkOnGreyPaperIsStretchedAndCroppedWithAMargin) {
  // Paper 200, ink 30: black point 30, range 158. A ten-pixel-high stroke 150 wide has a span of
  // 149 (margin 8); one 151 wide a span of 150 (margin ⌊9.0⌋ = 9).
  struct Case {
    std::uint32_t ink_width, out_w, out_h;
  };
  for (const Case& k : {Case{150, 150 + 16, 10 + 16}, Case{151, 151 + 18, 10 + 18}}) {
    Image scan = grey(400, 200, 200);
    paint(scan, 100, 95, 100 + k.ink_width, 105, 30);
    const Image whole = clean_signature(scan);
    EXPECT_EQ((std::pair{whole.width, whole.height}), (std::pair{k.out_w, k.out_h}));
    EXPECT_EQ(at(whole, 0, 0), 255);                    // paper
    // The centre of the crop lies inside the stroke, whose level 30 is the black point and so
    // becomes 0.
    EXPECT_EQ(at(whole, k.out_w / 2, k.out_h / 2), 0);  // ink
  }
  Image scan = grey(400, 200, 200);
  paint(scan, 0, 0, 400, 20, 30);  // ink along the top and bottom edges: the whole picture stays
  paint(scan, 0, 180, 400, 200, 30);
  paint(scan, 5, 100, 6, 101, 170);  // light grey, not ink: round(140 ÷ 158 × 255) = 226
  const Image out = clean_signature(scan);
  ASSERT_EQ((std::pair{out.width, out.height}), (std::pair{400u, 200u}));
  EXPECT_EQ(at(out, 5, 100), 226);
  // The ink stripes become 0, and the paper between them at row 50 becomes 255.
  EXPECT_EQ(at(out, 5, 10), 0);
  EXPECT_EQ(at(out, 5, 50), 255);
}

TEST(Signature, TwoByTwoUsesTheBrightestAndDarkestPixels) {
  // Thresholds ⌊3.6⌋ = 3 and ⌊0.04⌋ = 0: paper 240, ink 10, black point 10, range 218.
  Image tiny = grey(2, 2, 0);
  const std::uint8_t levels[] = {10, 50, 100, 240};
  // Pixels are filled in row-major order: (0,0) is 10, (1,0) is 50, (0,1) is 100 and (1,1) is 240.
  for (int i = 0; i < 4; ++i) std::memset(&tiny.data[i * 3], levels[i], 3);
  const Image out = clean_signature(tiny);
  // With black point 10 and range 218: 50 gives round(40 ÷ 218 × 255) = 47, 100 gives round(90 ÷
  // 218 × 255) = 105, and 240 goes past 255 and is held at 255.
  EXPECT_EQ(out.data, (imaging::PixelBuffer{0, 0, 0, 47, 47, 47, 105, 105, 105, 255, 255, 255}));
}

TEST(Signature, TransparentBlackCountsAsInk) {
  Image rgba = *imaging::allocate_image(200, 200, PixelLayout::Rgba8);
  for (std::size_t i = 0; i < rgba.data.size(); i += 4) {  // opaque white paper
    rgba.data[i] = rgba.data[i + 1] = rgba.data[i + 2] = rgba.data[i + 3] = 255;
  }
  for (std::uint32_t y = 80; y < 120; ++y)  // transparent pixels storing black
    for (std::uint32_t x = 80; x < 120; ++x) std::memset(&rgba.data[(y * 200 + x) * 4], 0, 4);
  const Image out = clean_signature(rgba);
  // The alpha channel is dropped, and the 40 × 40 box of transparent black is cropped with a
  // margin of 8 on each side.
  EXPECT_EQ(out.layout, PixelLayout::Rgb8);
  EXPECT_EQ((std::pair{out.width, out.height}), (std::pair{40u + 16, 40u + 16}));
}

TEST(Signature, PreviewPutsBothPicturesSideBySide) {
  // 3000 × 1000 whose ink box of 1072 × 272 gets a margin of 64: cleaned 1200 × 400.
  Image scan = grey(3000, 1000, 230);
  paint(scan, 900, 300, 900 + 1072, 300 + 272, 20);
  // 1072 plus a margin of 64 on each side gives 1200.
  ASSERT_EQ(clean_signature(scan).width, 1200u);
  auto png = draw_signature_preview(scan, 440);
  ASSERT_TRUE(png);
  auto canvas = probe::decode_png(*png);
  ASSERT_TRUE(canvas);
  // Each picture fits a 440 column with an 8-pixel gap between them, so 440 + 8 + 440 = 888; both
  // pictures are 3 : 1, so each is 440 wide and about 146.7 high, kept as 147.
  EXPECT_EQ((std::pair{canvas->width, canvas->height}), (std::pair{888u, 147u}));
  EXPECT_EQ(canvas->channels, 3);
  auto pixel = [&](std::uint32_t x, std::uint32_t y) {
    const std::uint8_t* p = &canvas->pixels[(y * canvas->width + x) * 3];
    return std::vector<std::uint8_t>{p[0], p[1], p[2]};
  };
  EXPECT_EQ(pixel(444, 70), (std::vector<std::uint8_t>{250, 249, 247}));     // the gap
  EXPECT_EQ(pixel(5, 5), (std::vector<std::uint8_t>{230, 230, 230}));        // the scan's paper
  EXPECT_EQ(pixel(448 + 5, 5), (std::vector<std::uint8_t>{255, 255, 255}));  // made white
  // The cleaned column starts at x 448, and (220, 73) is the middle of the cleaned picture, which
  // lies in its ink.
  EXPECT_EQ(pixel(448 + 220, 73), (std::vector<std::uint8_t>{0, 0, 0}));     // made black

  // Small pictures are enlarged to fill the column; a column under 16 counts as 16.
  const Image small = probe::photo(100, 50);
  auto big = probe::decode_png(*draw_signature_preview(small, 440));
  // 100 × 50 scaled up to a 440 column gives 440 × 220.
  EXPECT_EQ((std::pair{big->width, big->height}), (std::pair{888u, 220u}));
  auto narrow = probe::decode_png(*draw_signature_preview(small, 3));
  // A column of 16 gives 16 + 8 + 16 = 40 wide, and 100 × 50 fitted to 16 gives a height of 8.
  EXPECT_EQ((std::pair{narrow->width, narrow->height}), (std::pair{40u, 8u}));
}

TEST(Signature, PreviewOfAFile) {
  const std::filesystem::path fixtures = ZORVA_FIXTURES "/images";
  auto png = signature_preview_image(fixtures / "quad.png", 440);
  ASSERT_TRUE(png) << png.error();
  auto canvas = probe::decode_png(*png);
  ASSERT_TRUE(canvas);
  const auto decoded = open_and_decode(fixtures / "quad.png");
  const Image cleaned = clean_signature(*decoded);
  const auto before = imaging::fit_within_size({decoded->width, decoded->height}, {440, 440});
  const auto after = imaging::fit_within_size({cleaned.width, cleaned.height}, {440, 440});
  EXPECT_EQ(canvas->width, 888u);
  // The canvas is as tall as the taller of the two fitted pictures.
  EXPECT_EQ(canvas->height, std::max(before.height, after.height));

  // A file that does not decode fails with the decoder's own error.
  const auto missing = fixtures / "no such file.png";
  auto failed = signature_preview_image(missing, 440);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), open_and_decode(missing).error());
}

}  // namespace
}  // namespace zorva
