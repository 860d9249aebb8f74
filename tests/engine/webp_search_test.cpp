// The WebP size search: quality and scale estimated from a sample of the picture, then settled by
// few full-size encodings, within the pixel budget.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

#include <sys/resource.h>

#include "../support/temp_folder.h"
#include "engine/compress.h"
#include "engine/open_and_decode.h"
#include "engine/sampled_search.h"
#include "imaging/resize.h"
#include "probe.h"

namespace zorva {
namespace {

using imaging::Image;

// No workers: every encoding is made where it is taken, in the search's own order.
SpareCores& serial() {
  static SpareCores none(0);
  return none;
}

// Encoders whose file is `per_pixel(q)` bytes for each pixel, times `sample_bias` for a sample of
// tiles (a picture whose sides are whole tiles), recording the size of every picture encoded and
// how many encodings ran at once at most. A bias of kTileEdgeCost makes the estimate exact.
struct Recorder {
  explicit Recorder(std::function<double(double)> per_pixel, double sample_bias = kTileEdgeCost)
      : per_pixel(std::move(per_pixel)), sample_bias(sample_bias) {}

  std::function<double(double)> per_pixel;
  double sample_bias;

  std::mutex mutex;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
  std::atomic<int> running = 0, most_at_once = 0;

  Encoders encoders() {
    Encoders e;
    e.at_quality = [this](const Image& rgb, OutFormat, std::uint8_t q,
                          std::uint64_t) -> Result<Bytes> {
      const int now = ++running;
      int most = most_at_once;
      while (now > most && !most_at_once.compare_exchange_weak(most, now)) {
      }
      {
        std::lock_guard lock(mutex);
        sizes.emplace_back(rgb.width, rgb.height);
      }
      const bool tiles = rgb.width % kTile == 0 && rgb.height % kTile == 0;
      const double bias = tiles ? sample_bias : 1.0;
      const double length = static_cast<double>(rgb.width) * rgb.height * per_pixel(q) * bias;
      std::this_thread::sleep_for(std::chrono::microseconds(200));  // long enough to overlap
      --running;
      return Bytes(static_cast<std::size_t>(length), 0);
    };
    e.in_format = [at = e.at_quality](const Image& image, OutFormat f, std::uint8_t q) {
      return at(image, f, q, imaging::kNoStop);
    };
    return e;
  }

  std::size_t encodings_of(std::uint32_t width) const {
    return static_cast<std::size_t>(
        std::ranges::count_if(sizes, [&](const auto& s) { return s.first == width; }));
  }
};

// Length growing by 4 % a quality step, 0.2 bytes a pixel at quality 60.
double steady(double q) { return 0.2 * std::pow(1.04, q - 60); }

TEST(SampledSearch, FindsWhatBisectionFindsWithFewFullSizeEncodings) {
  struct Case {
    std::string name;
    double limit_per_pixel;
    double sample_bias;
    int lo;
    std::size_t most_full_size;
  };
  const Case cases[] = {
      {"the estimate is right", steady(72) * 1.01, 1.0, 60, 2},
      {"the sample comes out 15 % long", steady(72) * 1.01, 1.15, 60, 4},
      {"the sample comes out 15 % short", steady(80) * 1.01, 0.85, 60, 4},
      {"every quality fits: only the top one is encoded", steady(95) * 1.5, 1.0, 60, 1},
      {"no quality fits: only the lowest one is encoded", steady(60) * 0.5, 1.0, 60, 1},
      {"the lower qualities too", steady(30) * 1.01, 1.1, 5, 4},
  };
  const Image picture = probe::photo(2400, 1800);  // over two megapixels: sampled by tiles
  const double pixels = 2400.0 * 1800;
  for (const Case& k : cases) {
    const auto limit = static_cast<std::uint64_t>(k.limit_per_pixel * pixels);
    Recorder plain{steady};
    auto bisected = search_quality(picture, OutFormat::Webp, limit, static_cast<std::uint8_t>(k.lo),
                                   95, plain.encoders(), serial());
    ASSERT_TRUE(bisected);

    Recorder recorder{steady, kTileEdgeCost * k.sample_bias};
    const Encoders encoders = recorder.encoders();
    auto search =
        SampledSearch::sample(picture, OutFormat::Webp, limit, k.lo, 95, encoders, serial(), 0);
    ASSERT_TRUE(search) << k.name;
    EXPECT_EQ(recorder.encodings_of(2400), 0u) << k.name << ": the sample is not the picture";
    auto found = search->run();
    ASSERT_TRUE(found) << k.name;
    ASSERT_EQ(found->has_value(), bisected->has_value()) << k.name;
    if (*found) {
      EXPECT_EQ((*found)->quality, (*bisected)->quality) << k.name;
      EXPECT_EQ((*found)->bytes.size(), (*bisected)->bytes.size()) << k.name;
    }
    EXPECT_LE(recorder.encodings_of(2400), k.most_full_size) << k.name;
  }
}

// Pictures up to about two megapixels are their own sample: the search needs no guess there, and
// what it keeps of the sample's encodings is the answer's file.
TEST(SampledSearch, ASmallPictureIsItsOwnSample) {
  const Image picture = probe::photo(640, 480);
  const auto limit = static_cast<std::uint64_t>(steady(75.5) * 640 * 480);
  Recorder recorder{steady};
  const Encoders encoders = recorder.encoders();
  auto search =
      SampledSearch::sample(picture, OutFormat::Webp, limit, 60, 95, encoders, serial(), 0);
  ASSERT_TRUE(search);
  EXPECT_EQ(recorder.sizes.size(), 1u);  // 60, enough to tell whether to look further
  EXPECT_EQ(search->estimate(60), static_cast<std::uint64_t>(steady(60) * 640 * 480));
  auto found = search->run();
  ASSERT_TRUE(found && *found);
  EXPECT_EQ((*found)->quality, 75);
  // 60, 65, ..., 95 of the picture itself; 75 fits and 80 is over, so only 76 is left to try.
  EXPECT_EQ(recorder.sizes.size(), 9u);
  for (const auto& size : recorder.sizes) EXPECT_EQ(size.first, 640u);
}

Options webp_window(std::uint32_t max_kb) {
  Options o;
  o.maxKb = max_kb;
  o.format = OutFormat::Webp;
  return o;
}

// When the sample's lengths are exactly the picture's, the WebP loop steps through the same scales
// and ends at the same quality as the loop that encodes every candidate in full (JPEG's, with the
// same encoder), while the candidates it steps past are never encoded in full.
TEST(SampledSearch, TheWebpLoopTakesTheStepsOfTheFullLoop) {
  struct Case {
    std::string name;
    std::uint32_t width, height, max_kb;
    bool exact_size;
    std::size_t full_size_encodings;  // of the fitted picture, by the WebP loop
  };
  const Case cases[] = {
      {"far over: steps of 0.3", 3000, 2000, 20, false, 0},
      {"just over: one step", 3000, 2000, 1150, false, 0},
      {"fits at once", 3000, 2000, 2000, false, 2},
      {"an exact pixel target searches lower qualities first", 3000, 2000, 600, true, 2},
      {"gives up: the last candidate is searched downward", 2400, 1800, 1, false, 0},
  };
  for (const Case& k : cases) {
    Options options = webp_window(k.max_kb);
    if (k.exact_size) {
      options.width = k.width;
      options.height = k.height;
      options.fit = Fit::Exact;
    }
    Options jpeg = options;
    jpeg.format = OutFormat::Jpeg;
    const Image picture = probe::photo(k.width, k.height);
    Recorder full{steady};
    const auto expected = compress_to_target(picture, jpeg, full.encoders(), serial());
    Recorder sampled{steady};
    const auto out = compress_to_target(picture, options, sampled.encoders(), serial());
    ASSERT_EQ(out.has_value(), expected.has_value()) << k.name;
    if (!out) {
      EXPECT_EQ(out.error(), expected.error()) << k.name;
    } else {
      EXPECT_EQ(out->width, expected->width) << k.name;
      EXPECT_EQ(out->height, expected->height) << k.name;
      EXPECT_EQ(out->quality, expected->quality) << k.name;
      EXPECT_EQ(out->bytes.size(), expected->bytes.size()) << k.name;
      EXPECT_EQ(out->notes, expected->notes) << k.name;
    }
    EXPECT_EQ(sampled.encodings_of(k.width), k.full_size_encodings) << k.name;
  }
}

// A picture wider than WebP allows fails as its first encoding would, even when a smaller copy
// would fit.
TEST(SampledSearch, APictureTooWideForWebpFailsAtOnce) {
  auto out = compress_to_target(probe::photo(16384, 8), webp_window(1));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(), "webp encode failed: bad picture dimensions");
}

// The real encoder on the pictures that estimates find hardest.
TEST(SampledSearch, RealPicturesEndWithinTheLimitAtTheHighestQualityThatFits) {
  const auto flat = [] {
    Image image = *imaging::allocate_image(2600, 1800, imaging::PixelLayout::Rgb8);
    std::ranges::fill(image.data, std::uint8_t{128});
    return image;
  };
  const auto noise = [](std::uint32_t w, std::uint32_t h) {
    Image image = *imaging::allocate_image(w, h, imaging::PixelLayout::Rgb8);
    std::mt19937 random(7);
    for (auto& v : image.data) v = static_cast<std::uint8_t>(random());
    return image;
  };
  struct Case {
    std::string name;
    Image picture;
    std::uint32_t max_kb;
    bool downscaled;
  };
  Case cases[] = {
      {"tiny", probe::photo(24, 16), 1, false},
      {"flat, sampled by tiles", flat(), 20, false},
      {"noise, far over", noise(2000, 1500), 300, true},
      {"a photo over", probe::photo(2200, 1600), 300, true},
  };
  for (Case& k : cases) {
    const Image source = k.picture;
    auto out = compress_to_target(std::move(k.picture), webp_window(k.max_kb));
    ASSERT_TRUE(out) << k.name << ": " << out.error();
    const std::uint64_t limit = std::uint64_t{k.max_kb} * 1000;
    EXPECT_LE(out->bytes.size(), limit) << k.name;
    const auto decoded = probe::decode_webp(out->bytes);
    ASSERT_TRUE(decoded) << k.name;
    EXPECT_EQ(decoded->width, out->width) << k.name;
    EXPECT_EQ(decoded->height, out->height) << k.name;
    EXPECT_EQ(out->width != source.width, k.downscaled) << k.name;
    // The quality above the one found is over the limit at the same size.
    ASSERT_TRUE(out->quality) << k.name;
    if (*out->quality < 95) {
      const Image same =
          out->width == source.width
              ? source
              : *imaging::resize_exact(source, out->width, out->height, imaging::Filter::Lanczos3);
      auto above = encode_at_quality(same, OutFormat::Webp, *out->quality + 1);
      ASSERT_TRUE(above) << k.name;
      EXPECT_GT(above->size(), limit) << k.name << " at quality " << int(*out->quality);
    }
  }
}

// Noise cannot be made that small at any scale the loop allows: the run ends in the message.
TEST(SampledSearch, ALimitBelowTheSmallestScale) {
  Image noise = *imaging::allocate_image(900, 700, imaging::PixelLayout::Rgb8);
  std::mt19937 random(3);
  for (auto& v : noise.data) v = static_cast<std::uint8_t>(random());
  auto out = compress_to_target(std::move(noise), webp_window(1));
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error(),
            "\x01"
            "engine.targetMissed\x01{\"kb\":\"1\",\"side\":\"64\"}");
}

// A WebP encoding of a nine-megapixel picture may hold up to 300 MB: the bisection then encodes one
// quality at a time, where JPEG's, which holds its rows and its file only, looks ahead.
TEST(SampledSearch, TheBisectionLooksAheadOnlyAsFarAsThePixelBudgetAllows) {
  const Image picture = probe::photo(3000, 3000);
  for (const OutFormat format : {OutFormat::Webp, OutFormat::Jpeg}) {
    Recorder recorder{steady};
    SpareCores spare(7);
    auto found =
        search_quality(picture, format, 3000 * 3000 / 4, 60, 95, recorder.encoders(), spare);
    ASSERT_TRUE(found);
    if (format == OutFormat::Webp) {
      EXPECT_EQ(recorder.most_at_once, 1);
    } else {
      EXPECT_GT(recorder.most_at_once, 1);
    }
  }
  EXPECT_EQ(encodings_at_once(OutFormat::Webp, 3000, 3000, imaging::kNoStop, 27'000'000), 1u);
  EXPECT_GE(encodings_at_once(OutFormat::Webp, 3000, 3000, 300'000, 27'000'000), 2u);
}

// A smooth 8192 × 8192 RGB PNG, written a row at a time so that making it takes little memory.
void write_gradient_png(const std::string& path, std::uint32_t side) {
  FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  png_init_io(png, file);
  png_set_IHDR(png, info, side, side, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  std::vector<std::uint8_t> row(std::size_t{side} * 3);
  for (std::uint32_t y = 0; y < side; ++y) {
    for (std::uint32_t x = 0; x < side; ++x) {
      row[x * 3] = static_cast<std::uint8_t>(x / 32);
      row[x * 3 + 1] = static_cast<std::uint8_t>(y / 32);
      row[x * 3 + 2] = static_cast<std::uint8_t>((x + y) / 64);
    }
    png_write_row(png, row.data());
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  std::fclose(file);
}

// The whole road of a large picture, in a process of its own so that nothing else counts: the file
// made, decoded and compressed to WebP, at no more than 800 MB at the peak.
TEST(WebpMemory, An8192SquarePngToWebpStaysUnder800Megabytes) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's shadow memory and quarantine would count in the peak";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, not a fork of this one
  EXPECT_EXIT(
      {
        const bool done = [] {
          TempFolder folder;
          const std::string path = folder.path("large.png");
          write_gradient_png(path, 8192);
          auto image = open_and_decode(path);
          if (!image) return false;
          Options options;
          options.maxKb = 500;
          options.format = OutFormat::Webp;
          auto out = compress_to_target(std::move(*image), options);
          rusage usage{};
          getrusage(RUSAGE_SELF, &usage);
          const double peak_mb = usage.ru_maxrss / 1024.0;
          std::fprintf(
              stderr, "peak %.0f MB; %s\n", peak_mb,
              out ? (std::to_string(out->bytes.size()) + " bytes").c_str() : out.error().c_str());
          return out && out->bytes.size() <= 500000 && peak_mb <= 800;
        }();
        std::exit(done ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "peak");
}

}  // namespace
}  // namespace zorva
