#include "imaging/resize.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <random>

#include "imaging/convert.h"

namespace zorva::imaging {
namespace {

Image noise(std::uint32_t w, std::uint32_t h, PixelLayout layout, unsigned seed) {
  auto image = allocate_image(w, h, layout);
  std::mt19937 random(seed);
  for (auto& b : image->data) b = static_cast<std::uint8_t>(random());
  return *image;
}

// A straightforward two-dimensional evaluation in double precision, rounded once at the end.
double kernel(Filter f, double x) {
  x = std::abs(x);
  auto sinc = [](double v) {
    return v == 0 ? 1.0 : std::sin(v * std::numbers::pi) / (v * std::numbers::pi);
  };
  if (f == Filter::Lanczos3) return x < 3 ? sinc(x) * sinc(x / 3) : 0;
  return x < 1 ? 1 - x : 0;
}

std::vector<double> reference_weights(std::uint32_t in, std::uint32_t out, Filter f,
                                      std::uint32_t i) {
  const double scale = double(in) / out, widen = std::max(scale, 1.0);
  const double centre = (i + 0.5) * scale;
  std::vector<double> w(in);
  double total = 0;
  for (std::uint32_t j = 0; j < in; ++j) total += w[j] = kernel(f, (j + 0.5 - centre) / widen);
  for (auto& v : w) v /= total;
  return w;
}

double reference_sample(const Image& in, std::uint32_t ow, std::uint32_t oh, Filter f,
                        std::uint32_t x, std::uint32_t y, int c) {
  const int channels = channel_count(in.layout);
  const auto wx = reference_weights(in.width, ow, f, x),
             wy = reference_weights(in.height, oh, f, y);
  double v = 0;
  for (std::uint32_t j = 0; j < in.height; ++j) {
    if (wy[j] == 0) continue;
    double row = 0;
    for (std::uint32_t i = 0; i < in.width; ++i)
      row += wx[i] * in.data[(j * in.width + i) * channels + c];
    v += wy[j] * std::clamp(row, 0.0, 255.0);
  }
  return std::clamp(v, 0.0, 255.0);
}

// A shrink on both axes runs both passes band by band on several threads; it must give exactly
// the pixels of one pass after the other over the whole image, for every band split.
TEST(Resize, BandedShrinkEqualsOnePassAfterTheOther) {
  struct Case {
    std::uint32_t w, h, ow, oh;
    PixelLayout layout;
  };
  const Case cases[] = {
      {301, 257, 97, 61, PixelLayout::Rgb8},   // many bands, more than the threads
      {64, 50, 63, 17, PixelLayout::Rgba8},    // one full band and a short one
      {90, 40, 30, 15, PixelLayout::Luma8},    // a single short band
      {33, 200, 7, 199, PixelLayout::LumaA8},  // last band of one row
      {80, 40, 21, 16, PixelLayout::Rgb8},     // exactly one band
      {90, 17, 45, 1, PixelLayout::Rgba8},     // one row
      {300, 300, 50, 127, PixelLayout::Rgb8},  // one row short of a band for each of 8 threads
      {300, 300, 50, 128, PixelLayout::Rgb8},  // exactly a band for each of 8 threads
      {300, 300, 50, 129, PixelLayout::Rgb8},  // one row more
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(testing::Message() << k.w << "x" << k.h << " -> " << k.ow << "x" << k.oh);
    const Image in = noise(k.w, k.h, k.layout, k.w * 7 + k.h);
    auto banded = resize_exact(in, k.ow, k.oh, Filter::Lanczos3);
    auto columns = resize_exact(in, k.w, k.oh, Filter::Lanczos3);
    ASSERT_TRUE(banded && columns);
    auto two_pass = resize_exact(*columns, k.ow, k.oh, Filter::Lanczos3);
    ASSERT_TRUE(two_pass);
    EXPECT_EQ(banded->data, two_pass->data);
  }
}

// The column pass runs whole rows in 32-byte, then 16-byte vectors, then byte by byte. A column
// cut out alone (3 bytes a row) takes the byte-by-byte road only; every column of the whole image
// must come out the same as it does alone.
TEST(Resize, ColumnPassGivesEachColumnWhatItGetsAlone) {
  const Image in = noise(17, 90, PixelLayout::Rgb8, 5);  // 51 bytes a row: 32 + 16 + 3
  for (std::uint32_t height : {31u, 90u * 2}) {
    auto whole = resize_exact(in, in.width, height, Filter::Lanczos3);
    ASSERT_TRUE(whole);
    for (std::uint32_t x = 0; x < in.width; ++x) {
      auto alone = resize_exact(crop(in, x, 0, 1, in.height), 1, height, Filter::Lanczos3);
      ASSERT_TRUE(alone);
      EXPECT_EQ(crop(*whole, x, 0, 1, height).data, alone->data)
          << "column " << x << ", height " << height;
    }
  }
}

TEST(Resize, MatchesAPlainDoublePrecisionResampler) {
  struct Case {
    std::uint32_t w, h, ow, oh;
    Filter f;
    PixelLayout layout;
  };
  const Case cases[] = {
      {40, 30, 13, 7, Filter::Lanczos3, PixelLayout::Rgb8},     // strong shrink: widened support
      {17, 11, 40, 29, Filter::Lanczos3, PixelLayout::Rgba8},   // enlarge
      {31, 20, 31, 9, Filter::Lanczos3, PixelLayout::Luma8},    // one axis only
      {25, 25, 10, 40, Filter::Triangle, PixelLayout::LumaA8},  // shrink one way, grow the other
      {5, 3, 2, 7, Filter::Lanczos3, PixelLayout::Rgb8},        // taps cover whole short rows
  };
  for (const Case& k : cases) {
    const Image in = noise(k.w, k.h, k.layout, k.w * 7 + k.oh);
    auto out = resize_exact(in, k.ow, k.oh, k.f);
    ASSERT_TRUE(out);
    ASSERT_EQ(out->width, k.ow);
    ASSERT_EQ(out->height, k.oh);
    ASSERT_EQ(out->layout, k.layout);
    const int channels = channel_count(k.layout);
    int worst = 0;
    for (std::uint32_t y = 0; y < k.oh; ++y)
      for (std::uint32_t x = 0; x < k.ow; ++x)
        for (int c = 0; c < channels; ++c) {
          const double want = reference_sample(in, k.ow, k.oh, k.f, x, y, c);
          const int got = out->data[(y * k.ow + x) * channels + c];
          worst = std::max(worst, static_cast<int>(std::abs(got - want) + 0.5));
        }
    // The fast path rounds once between its two passes; anything more is a wrong weight.
    EXPECT_LE(worst, 1) << k.w << "x" << k.h << " -> " << k.ow << "x" << k.oh;
  }
}

TEST(Resize, FlatColourStaysExactAndSameSizeIsACopy) {
  auto flat = allocate_image(97, 61, PixelLayout::Rgb8);
  for (std::size_t i = 0; i < flat->data.size(); ++i)
    flat->data[i] = i % 3 == 0 ? 200 : i % 3 == 1 ? 17 : 255;
  for (Filter f : {Filter::Lanczos3, Filter::Triangle}) {
    for (auto [w, h] : {std::pair{13u, 5u}, {300u, 200u}, {1u, 1u}}) {
      auto out = resize_exact(*flat, w, h, f);
      ASSERT_TRUE(out);
      for (std::size_t i = 0; i < out->data.size(); ++i) ASSERT_EQ(out->data[i], flat->data[i % 3]);
    }
  }
  const Image in = noise(9, 4, PixelLayout::Rgba8, 3);
  EXPECT_EQ(resize_exact(in, 9, 4, Filter::Lanczos3)->data, in.data);
}

TEST(Resize, WiderSamplesAreNarrowedTo8Bit) {
  auto in = allocate_image(4, 2, PixelLayout::Rgba16);
  for (auto& s : in->samples<std::uint16_t>()) s = 0xFFFF;
  auto out = resize_exact(*in, 2, 1, Filter::Lanczos3);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->layout, PixelLayout::Rgba8);
  EXPECT_EQ(out->data, PixelBuffer(8, 255));
}

TEST(Resize, TooLargeATargetFailsBeforeAllocating) {
  const Image in = noise(2, 2, PixelLayout::Rgb8, 1);
  auto out = resize_exact(in, 100000, 100000, Filter::Lanczos3);
  ASSERT_FALSE(out);
  EXPECT_NE(out.error().find("limit"), std::string::npos);
  // A thin image shrunk a long way: small pixels, but a weight table past the cap.
  const Image thin = *allocate_image(50'000'000, 1, PixelLayout::Luma8);
  out = resize_exact(thin, 1, 1, Filter::Lanczos3);
  ASSERT_FALSE(out);
  EXPECT_NE(out.error().find("limit"), std::string::npos);
  const Image shorter = *allocate_image(1'000'000, 1, PixelLayout::Luma8);
  EXPECT_TRUE(resize_exact(shorter, 1, 1, Filter::Lanczos3));  // its table is small enough
  EXPECT_FALSE(resize_exact(in, 0, 5, Filter::Triangle));
  EXPECT_FALSE(fill_and_crop(in, {0, 5}, Filter::Triangle));
  EXPECT_FALSE(cover_and_crop(in, {5, 0}, 0.5, 0.5, Filter::Triangle));
}

TEST(Resize, FitWithinKeepsTheAspectRatio) {
  EXPECT_EQ(fit_within_size({3000, 1000}, {440, 440}), (Size{440, 147}));
  EXPECT_EQ(fit_within_size({100, 50}, {440, 440}), (Size{440, 220}));
  EXPECT_EQ(fit_within_size({1, 5000}, {100, 100}), (Size{1, 100}));  // never below one pixel
  auto out = fit_within(noise(30, 10, PixelLayout::Rgb8, 2), {12, 12}, Filter::Triangle);
  EXPECT_EQ((Size{out->width, out->height}), (Size{12, 4}));
}

// Each quadrant a different grey, so a crop's position shows in its corner values.
Image quadrants(std::uint32_t w, std::uint32_t h) {
  auto image = allocate_image(w, h, PixelLayout::Luma8);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      image->data[y * w + x] = (x < w / 2 ? 0 : 100) + (y < h / 2 ? 0 : 50);
  return *image;
}

TEST(Resize, FillAndCropKeepsTheCentre) {
  // 400 × 100 into 100 × 100: scaled to 400 × 100, the middle columns 150..249 remain.
  auto out = fill_and_crop(quadrants(400, 100), {100, 100}, Filter::Lanczos3);
  ASSERT_TRUE(out);
  EXPECT_EQ((Size{out->width, out->height}), (Size{100, 100}));
  EXPECT_EQ(out->data[0], 0);     // left of the source's middle
  EXPECT_EQ(out->data[99], 100);  // right of it
  // 100 × 400 into 50 × 50: scaled to 50 × 200, rows 75..124 remain.
  out = fill_and_crop(quadrants(100, 400), {50, 50}, Filter::Lanczos3);
  EXPECT_EQ((Size{out->width, out->height}), (Size{50, 50}));
  EXPECT_EQ(out->data[0], 0);
  EXPECT_EQ(out->data[49 * 50], 50);
}

TEST(Resize, CoverAndCropFollowsTheFocus) {
  const Image in = quadrants(200, 100);
  struct Case {
    double fx, fy;
    std::uint8_t top_left, bottom_right;
  };
  // 200 × 100 covers 100 × 100 at its own size; the focus picks the columns kept.
  const Case cases[] = {
      {0, 0, 0, 50},       // columns 0..99
      {1, 1, 100, 150},    // columns 100..199
      {NAN, 0.5, 0, 150},  // not finite reads as the middle: columns 50..149
      {-3, 7, 0, 50},      // clamped to 0
  };
  for (const Case& k : cases) {
    auto out = cover_and_crop(in, {100, 100}, k.fx, k.fy, Filter::Lanczos3);
    ASSERT_TRUE(out);
    ASSERT_EQ((Size{out->width, out->height}), (Size{100, 100}));
    EXPECT_EQ(out->data[0], k.top_left) << k.fx;
    EXPECT_EQ(out->data[100 * 100 - 1], k.bottom_right) << k.fx;
  }
}

TEST(Resize, CroppedCoversAreTheCropsOfTheWholeCover) {
  // Only the kept part of the cover is resampled; every sample must be the one the whole cover has.
  struct Case {
    std::uint32_t w, h;
    PixelLayout layout;
    Size target;
    double fx, fy;
  };
  const Case cases[] = {
      {300, 200, PixelLayout::Rgb8, {90, 90}, 0.5, 0.5},    // both sides shrink, columns cropped
      {200, 300, PixelLayout::Rgba8, {90, 90}, 0.2, 0.9},   // both shrink, rows cropped
      {40, 30, PixelLayout::Rgb8, {200, 60}, 0.5, 0.3},     // both grow
      {100, 50, PixelLayout::Luma8, {100, 20}, 0.5, 0.7},   // the width keeps its length
      {50, 100, PixelLayout::LumaA8, {20, 100}, 0.1, 0.5},  // the height keeps its length
      {64, 48, PixelLayout::Rgb16, {30, 30}, 1.0, 0.0},     // 16-bit, narrowed first
      {7, 300, PixelLayout::Rgb8, {5, 3}, 0.5, 0.5},        // a thin strip shrunk a long way
  };
  for (const Case& k : cases) {
    const Image in = noise(k.w, k.h, k.layout, 4);
    const double r = std::max(double(k.target.width) / k.w, double(k.target.height) / k.h);
    const std::uint32_t nw = std::max(round_side(k.w * r), k.target.width);
    const std::uint32_t nh = std::max(round_side(k.h * r), k.target.height);
    const auto whole = resize_exact(in, nw, nh, Filter::Lanczos3);
    ASSERT_TRUE(whole);
    const auto x = static_cast<std::uint32_t>(
        std::clamp(std::round(k.fx * nw - k.target.width * 0.5), 0.0, double(nw - k.target.width)));
    const auto y = static_cast<std::uint32_t>(std::clamp(
        std::round(k.fy * nh - k.target.height * 0.5), 0.0, double(nh - k.target.height)));
    const auto out = cover_and_crop(in, k.target, k.fx, k.fy, Filter::Lanczos3);
    ASSERT_TRUE(out);
    EXPECT_EQ(out->layout, whole->layout);
    EXPECT_TRUE(out->data == crop(*whole, x, y, k.target.width, k.target.height).data)
        << k.w << "x" << k.h;
    const auto centred = fill_and_crop(in, k.target, Filter::Lanczos3);
    const std::uint32_t cx = (nw - k.target.width) / 2, cy = (nh - k.target.height) / 2;
    EXPECT_TRUE(centred->data == crop(*whole, cx, cy, k.target.width, k.target.height).data)
        << k.w << "x" << k.h;
  }
}

TEST(Resize, ACropFarSmallerThanItsCoverNeedsOnlyItsOwnPixels) {
  // A 1 × 1 picture covering 20,000 × 2 is scaled to 20,000 × 20,000 (1.2 GB of pixels, past the
  // allocation cap); only the two kept rows are made.
  const Image dot = noise(1, 1, PixelLayout::Rgb8, 2);
  auto out = fill_and_crop(dot, {20000, 2}, Filter::Lanczos3);
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ((Size{out->width, out->height}), (Size{20000, 2}));
  EXPECT_EQ(out->data[0], dot.data[0]);
  EXPECT_EQ(out->data.back(), dot.data[2]);
}

TEST(Resize, ACropOfAHugeEnlargementWeighsOnlyTheKeptPositions) {
  // 40 × 1 covering 1 × 593,920 is scaled to 23,756,800 wide, of which one column is kept: the
  // weights of the other 23.7 million positions would cost 380 MB.
  const Image line = noise(40, 1, PixelLayout::Rgb8, 4);
  const auto start = std::chrono::steady_clock::now();
  auto out = fill_and_crop(line, {1, 593920}, Filter::Lanczos3);
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ((Size{out->width, out->height}), (Size{1, 593920}));
  EXPECT_LT(elapsed, std::chrono::seconds(3));  // 5.3 s in release when every position was weighed
}

TEST(Resize, CropAndCopyOnto) {
  const Image in = noise(6, 5, PixelLayout::Rgb8, 9);
  const Image part = crop(in, 2, 1, 3, 2);
  ASSERT_EQ(part.data.size(), 18u);
  EXPECT_EQ(part.data[0], in.data[(1 * 6 + 2) * 3]);
  EXPECT_EQ(part.data[17], in.data[(2 * 6 + 4) * 3 + 2]);

  auto canvas = allocate_image(4, 3, PixelLayout::Rgb8);
  copy_onto(*canvas, part, 2, 2);  // clipped to 2 × 1
  EXPECT_EQ(canvas->data[(2 * 4 + 2) * 3], part.data[0]);
  EXPECT_EQ(canvas->data[(2 * 4 + 3) * 3 + 2], part.data[5]);
  EXPECT_EQ(canvas->data[0], 0);
}

}  // namespace
}  // namespace zorva::imaging
