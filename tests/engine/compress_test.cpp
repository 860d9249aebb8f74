#include "engine/compress.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <random>
#include <thread>

#include "imaging/convert.h"
#include "pdf/pdf.h"
#include "probe.h"

namespace zorva {
namespace {

using imaging::Image;
using imaging::PixelLayout;

struct Message {
  std::string key;
  std::map<std::string, std::string> args;
  bool operator==(const Message&) const = default;
};

Message read(const std::string& packed) {
  const std::size_t second = packed.find('\x01', 1);
  Message m{packed.substr(1, second - 1), {}};
  const auto args = nlohmann::json::parse(packed.substr(second + 1));
  for (auto& [k, v] : args.items()) m.args[k] = v.get<std::string>();
  return m;
}

std::vector<Message> read_all(const std::vector<std::string>& notes) {
  std::vector<Message> out;
  for (const auto& n : notes) out.push_back(read(n));
  return out;
}

std::ostream& operator<<(std::ostream& os, const Message& m) {
  os << m.key << "{";
  for (auto& [k, v] : m.args) os << k << ":" << v << " ";
  return os << "}";
}

// One encoder call as the run made it.
struct Call {
  std::uint8_t quality;
  std::uint32_t width, height;
  bool operator==(const Call&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Call& c) {
  return os << "q" << int(c.quality) << "@" << c.width << "x" << c.height;
}

// Encoders whose output length is a chosen function of quality and pixel size, recording every
// call, so a run's whole course can be worked out by hand.
struct FakeEncoders {
  using Length = std::function<std::uint64_t(std::uint8_t, std::uint32_t, std::uint32_t)>;
  explicit FakeEncoders(Length f) : length(std::move(f)) {}

  Length length;
  std::vector<Call> calls;

  Encoders encoders() {
    auto encode = [this](const Image& image, OutFormat, std::uint8_t q) -> Result<Bytes> {
      calls.push_back({q, image.width, image.height});
      return Bytes(length(q, image.width, image.height), 0);
    };
    return {[encode](const Image& image, OutFormat f, std::uint8_t q, std::uint64_t) {
              return encode(image, f, q);
            },
            encode};
  }
};

// No workers: every encoding is made where the run takes it, so recorded calls come in the run's
// own order and nothing is computed ahead.
SpareCores& serial() {
  static SpareCores none(0);
  return none;
}

Options window(std::optional<std::uint32_t> min_kb, std::uint32_t max_kb,
               OutFormat format = OutFormat::Jpeg) {
  Options o;
  o.minKb = min_kb;
  o.maxKb = max_kb;
  o.format = format;
  return o;
}

TEST(SearchQuality, VisitsTheQualitiesOfABisection) {
  struct Case {
    std::uint64_t limit;
    std::uint8_t lo, hi;
    std::vector<std::uint8_t> visited;
    std::optional<std::uint8_t> found;
  };
  // The length is 100 bytes per quality step and 50 more.
  const Case cases[] = {
      {7000, 60, 95, {77, 68, 72, 70, 69}, 69},
      {5000, 60, 95, {77, 68, 63, 61, 60}, std::nullopt},
      {1000000, 250, 255, {252, 254, 255}, 255},  // stops at 255 without wrapping
      {0, 0, 3, {1, 0}, std::nullopt},            // stops at 0 without wrapping
      {0, 9, 8, {}, std::nullopt},                // lo above hi: nothing is encoded
      {6050, 60, 60, {60}, 60},
  };
  for (const Case& k : cases) {
    FakeEncoders fake{[](std::uint8_t q, std::uint32_t, std::uint32_t) { return q * 100u + 50; }};
    auto result = search_quality(probe::photo(4, 4), OutFormat::Jpeg, k.limit, k.lo, k.hi,
                                 fake.encoders(), serial());
    ASSERT_TRUE(result);
    std::vector<std::uint8_t> visited;
    for (const Call& c : fake.calls) visited.push_back(c.quality);
    EXPECT_EQ(visited, k.visited) << k.limit;
    ASSERT_EQ(result->has_value(), k.found.has_value());
    if (*result) {
      EXPECT_EQ((*result)->quality, *k.found);
      EXPECT_EQ((*result)->bytes.size(), *k.found * 100u + 50);
    }
  }
}

TEST(SearchQuality, TheFirstEncoderErrorEndsTheSearch) {
  int calls = 0;
  Encoders failing;
  failing.at_quality = [&](const Image&, OutFormat, std::uint8_t, std::uint64_t) -> Result<Bytes> {
    if (++calls == 2) return fail("jpeg encode failed: boom");
    return Bytes(10, 0);
  };
  auto result = search_quality(probe::photo(2, 2), OutFormat::Jpeg, 100, 5, 60, failing, serial());
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "jpeg encode failed: boom");
  EXPECT_EQ(calls, 2);
}

TEST(Compress, DownscaleThenSearchUpward) {
  // 1000 × 1000 at quality 60 is 60,000 bytes against a limit of 10,000: one step to 396 × 396
  // (f = 0.97 × √(1/6)) fits, then 60..95 is searched at that size.
  FakeEncoders fake{[](std::uint8_t q, std::uint32_t w, std::uint32_t h) {
    return std::uint64_t{w} * h * q / 1000;
  }};
  auto out = compress_to_target(probe::photo(1000, 1000), window(std::nullopt, 10), fake.encoders(),
                                serial());
  ASSERT_TRUE(out) << out.error();
  EXPECT_EQ(fake.calls, (std::vector<Call>{{60, 1000, 1000},
                                           {60, 396, 396},
                                           {77, 396, 396},
                                           {68, 396, 396},
                                           {63, 396, 396},
                                           {65, 396, 396},
                                           {64, 396, 396}}));
  EXPECT_EQ(out->quality, 63);
  EXPECT_EQ(out->bytes.size(), 396u * 396 * 63 / 1000);
  EXPECT_EQ((std::pair{out->width, out->height}), (std::pair{396u, 396u}));
  EXPECT_EQ(
      read_all(out->notes),
      (std::vector<Message>{
          {"row.resized",
           {{"w", "396"}, {"h", "396"}, {"fromw", "1000"}, {"fromh", "1000"}, {"kb", "10"}}}}));
  EXPECT_FALSE(out->verdict);
  EXPECT_FALSE(out->warning);
  EXPECT_FALSE(out->floorMissed);
  EXPECT_EQ(
      read(out->sizeCounts),
      (Message{
          "row.bothCounts",
          {{"binary", "9"}, {"binaryBytes", "1024"}, {"decimal", "9"}, {"decimalBytes", "1000"}}}));
}

TEST(Compress, TheLoopEncodesAtMostNineTimesThenSearchesDownward) {
  // Always 10 % over the limit: every step shrinks by the largest factor, 0.92.
  FakeEncoders fake{
      [](std::uint8_t q, std::uint32_t, std::uint32_t) { return q >= 5 ? 1100u : 0u; }};
  auto out = compress_to_target(probe::photo(200, 150), window(std::nullopt, 1), fake.encoders(),
                                serial());
  ASSERT_FALSE(out);
  EXPECT_EQ(read(out.error()), (Message{"engine.targetMissed", {{"kb", "1"}, {"side", "64"}}}));
  ASSERT_EQ(fake.calls.size(), 9u + 5u);
  double z = 1.0;
  for (int k = 0; k < 9; ++k, z *= 0.92) {
    EXPECT_EQ(fake.calls[k], (Call{60, static_cast<std::uint32_t>(std::round(200 * z)),
                                   static_cast<std::uint32_t>(std::round(150 * z))}));
  }
  // The downward search runs on the last candidate: 5..60.
  std::vector<std::uint8_t> search;
  for (std::size_t i = 9; i < fake.calls.size(); ++i) search.push_back(fake.calls[i].quality);
  EXPECT_EQ(search, (std::vector<std::uint8_t>{32, 18, 11, 7, 5}));
  EXPECT_EQ(fake.calls.back().width, 103u);  // round(200 × 0.92⁸)
}

TEST(Compress, GivingUpAndTheDownwardSearch) {
  struct Case {
    std::string name;
    std::uint32_t w, h, max_kb;
    OutFormat format;
    std::optional<std::uint32_t> min_kb;
    std::size_t encodings;
    std::optional<Message> error;
    std::optional<std::uint8_t> quality;
  };
  // The length is 1,000 bytes per quality step whatever the size; lossless files are 1 MB.
  const Case cases[] = {
      {"small image searches 5..60 at full size", 50, 50, 30, OutFormat::Jpeg, std::nullopt, 1 + 6,
       std::nullopt, 30},
      {"small image, lossless", 50, 50, 30, OutFormat::Png, std::nullopt, 1,
       Message{"engine.losslessMissed", {{"kb", "30"}, {"side", "64"}}}, std::nullopt},
      {"maximum 0, lossy", 50, 50, 0, OutFormat::Pdf, 5, 1 + 5,
       Message{"engine.targetMissed", {{"kb", "0"}, {"side", "64"}}}, std::nullopt},
      {"maximum 0, lossless", 50, 50, 0, OutFormat::Tiff, 5, 1,
       Message{"engine.losslessMissed", {{"kb", "0"}, {"side", "64"}}}, std::nullopt},
  };
  for (const Case& k : cases) {
    FakeEncoders fake{
        [](std::uint8_t q, std::uint32_t, std::uint32_t) { return q == 0 ? 1000000u : q * 1000u; }};
    auto out = compress_to_target(probe::photo(k.w, k.h), window(k.min_kb, k.max_kb, k.format),
                                  fake.encoders(), serial());
    EXPECT_EQ(fake.calls.size(), k.encodings) << k.name;
    for (const Call& c : fake.calls) EXPECT_EQ(c.width, k.w) << k.name;  // never downscaled
    ASSERT_EQ(out.has_value(), !k.error) << k.name;
    if (k.error) {
      EXPECT_EQ(read(out.error()), *k.error) << k.name;
    } else {
      EXPECT_EQ(out->quality, k.quality) << k.name;
      EXPECT_TRUE(out->notes.empty()) << k.name;
    }
  }
}

TEST(Compress, TheMinimum) {
  struct Case {
    std::string name;
    OutFormat format;
    std::uint32_t size;
    std::optional<std::uint32_t> min_kb;
    std::uint32_t max_kb;
    std::function<std::uint64_t(std::uint8_t, std::uint32_t, std::uint32_t)> length;
    std::optional<std::string> verdict, warning;
    bool floor_missed;
    std::optional<std::uint8_t> quality;
    std::vector<std::string> notes;
  };
  auto per_quality = [](std::uint64_t bytes) {
    return [bytes](std::uint8_t q, std::uint32_t, std::uint32_t) { return q * bytes; };
  };
  const Case cases[] = {
      // 95 × 500 = 47,500 ≥ 40 × 1,024
      {"within",
       OutFormat::Jpeg,
       100,
       40,
       50,
       per_quality(500),
       "row.withinRange",
       std::nullopt,
       false,
       95,
       {}},
      {"minimum 0 always within",
       OutFormat::Jpeg,
       100,
       0,
       50,
       per_quality(1),
       "row.withinRange",
       std::nullopt,
       false,
       95,
       {}},
      // up to 95 is too small; the climb over 95..100 finds 100 × 480 = 48,000 ≥ 46,080
      {"climb",
       OutFormat::Webp,
       100,
       45,
       50,
       per_quality(480),
       "row.withinRange",
       std::nullopt,
       false,
       100,
       {}},
      // even quality 100 stays below: the image cannot reach the minimum
      {"below minimum",
       OutFormat::Jpeg,
       100,
       45,
       50,
       per_quality(100),
       std::nullopt,
       "row.belowMinimum",
       true,
       100,
       {}},
      // the climb overshoots the maximum: the minimum is reachable, the window was missed
      {"window missed",
       OutFormat::Pdf,
       100,
       48,
       50,
       [](std::uint8_t q, std::uint32_t, std::uint32_t) -> std::uint64_t {
         return q <= 95 ? 40000 : 60000;
       },
       std::nullopt,
       "row.windowMissed",
       true,
       95,
       {}},
      {"lossless below",
       OutFormat::Bmp,
       100,
       45,
       50,
       per_quality(1),
       std::nullopt,
       "row.belowMinimum",
       true,
       std::nullopt,
       {}},
      // 200 KB minimum over a 100 KB maximum: counted at 1,024 bytes, and no success can reach it
      {"narrow",
       OutFormat::Png,
       100,
       200,
       100,
       per_quality(1),
       std::nullopt,
       "row.belowMinimum",
       true,
       std::nullopt,
       {"row.rangeNarrow"}},
  };
  for (const Case& k : cases) {
    FakeEncoders fake{k.length};
    auto out = compress_to_target(probe::photo(k.size, k.size),
                                  window(k.min_kb, k.max_kb, k.format), fake.encoders(), serial());
    ASSERT_TRUE(out) << k.name << ": " << out.error();
    EXPECT_EQ(out->quality, k.quality) << k.name;
    EXPECT_EQ(out->floorMissed, k.floor_missed) << k.name;
    const std::uint64_t length = out->bytes.size();
    const Message args{"",
                       {{"out", std::to_string(std::max<std::uint64_t>(1, length / 1024))},
                        {"min", std::to_string(*k.min_kb)},
                        {"max", std::to_string(k.max_kb)}}};
    auto check = [&](const std::optional<std::string>& got, const std::optional<std::string>& key) {
      ASSERT_EQ(got.has_value(), key.has_value()) << k.name;
      if (got) {
        EXPECT_EQ(read(*got), (Message{*key, args.args})) << k.name;
      }
    };
    check(out->verdict, k.verdict);
    check(out->warning, k.warning);
    std::vector<std::string> keys;
    for (const auto& n : read_all(out->notes)) keys.push_back(n.key);
    EXPECT_EQ(keys, k.notes) << k.name;
  }
}

TEST(Compress, NarrowWindowCountsTheMaximumAtTenTwentyFourBytes) {
  FakeEncoders fake{[](std::uint8_t q, std::uint32_t, std::uint32_t) { return q * 800u; }};
  // 60 × 1,024 > 50 × 1,000 = 50,000, so the limit is 51,200: quality 64 fits, 65 does not.
  auto out = compress_to_target(probe::photo(80, 80), window(60, 50), fake.encoders(), serial());
  ASSERT_TRUE(out);
  EXPECT_EQ(out->quality, 64);
  EXPECT_EQ(read_all(out->notes),
            (std::vector<Message>{{"row.rangeNarrow", {{"max", "50"}, {"bytes", "1024"}}}}));
  EXPECT_TRUE(out->floorMissed);
  // Without the minimum the limit is 50,000.
  fake.calls.clear();
  out =
      compress_to_target(probe::photo(80, 80), window(std::nullopt, 50), fake.encoders(), serial());
  EXPECT_EQ(out->quality, 62);
  EXPECT_TRUE(out->notes.empty());
}

TEST(Compress, DownscaledResultMissingTheMinimumIsAWindowMiss) {
  // Big at full size, tiny once downscaled.
  FakeEncoders fake{[](std::uint8_t q, std::uint32_t w, std::uint32_t) -> std::uint64_t {
    return w == 300 ? 900000 : q;
  }};
  auto out = compress_to_target(probe::photo(300, 300), window(10, 100), fake.encoders(), serial());
  ASSERT_TRUE(out);
  EXPECT_EQ(read(*out->warning).key, "row.windowMissed");
  EXPECT_TRUE(out->floorMissed);
  EXPECT_EQ(out->quality, 100);  // the climb ran on the downscaled candidate
  EXPECT_EQ(fake.calls.back().width, out->width);
  EXPECT_LT(out->width, 300u);
}

TEST(Compress, AnExactPixelTargetIsNeverShrunk) {
  struct Case {
    std::string name;
    Options options;
    FakeEncoders::Length length;
    std::vector<Call> calls;
    std::optional<std::uint8_t> quality;
    bool resized;
  };
  auto exact = [](std::uint32_t side, std::uint32_t max_kb, Fit fit = Fit::Exact,
                  OutFormat format = OutFormat::Jpeg) {
    Options o = window(std::nullopt, max_kb, format);
    o.width = side;
    o.height = side;
    o.fit = fit;
    return o;
  };
  const FakeEncoders::Length by_area = [](std::uint8_t q, std::uint32_t w, std::uint32_t h) {
    return std::uint64_t{w} * h * q / 1000;
  };
  // Never fits at 400 × 400, whatever the quality.
  const FakeEncoders::Length only_smaller = [](std::uint8_t q, std::uint32_t w, std::uint32_t h) {
    return w == 400 ? 100000u : std::uint64_t{w} * h * q / 1000;
  };
  const Case cases[] = {
      // 40 bytes per quality step against 1,000: 25 fits at 200 × 200, so the size is kept.
      {"exact keeps its size",
       exact(200, 1),
       by_area,
       {{60, 200, 200},
        {32, 200, 200},
        {18, 200, 200},
        {25, 200, 200},
        {28, 200, 200},
        {26, 200, 200}},
       25,
       false},
      // A fit within, like a one-sided target, may change the size: downscaled at once.
      {"within downscales",
       exact(200, 1, Fit::Within),
       by_area,
       {{60, 200, 200},
        {60, 125, 125},
        {77, 125, 125},
        {68, 125, 125},
        {63, 125, 125},
        {65, 125, 125},
        {64, 125, 125}},
       64,
       true},
  };
  for (const Case& k : cases) {
    FakeEncoders fake{k.length};
    auto out = compress_to_target(probe::photo(400, 400), k.options, fake.encoders(), serial());
    ASSERT_TRUE(out) << k.name << ": " << out.error();
    EXPECT_EQ(fake.calls, k.calls) << k.name;
    EXPECT_EQ(out->quality, k.quality) << k.name;
    EXPECT_EQ((std::pair{out->width, out->height}),
              (std::pair{fake.calls.back().width, fake.calls.back().height}))
        << k.name;
    std::vector<std::string> keys;
    for (const auto& n : read_all(out->notes)) keys.push_back(n.key);
    EXPECT_EQ(keys,
              k.resized ? std::vector<std::string>{"row.resized"} : std::vector<std::string>{})
        << k.name;
  }
  // Nothing fits at the exact size, at any quality or in a lossless format: the run fails with the
  // size it kept, after encodings at that size only.
  struct Miss {
    OutFormat format;
    std::string key;
    std::vector<Call> calls;
  };
  const Miss misses[] = {
      {OutFormat::Jpeg,
       "engine.exactMissed",
       {{60, 400, 400},
        {32, 400, 400},
        {18, 400, 400},
        {11, 400, 400},
        {7, 400, 400},
        {5, 400, 400}}},
      {OutFormat::Png, "engine.exactLosslessMissed", {{0, 400, 400}}},
      {OutFormat::Tiff, "engine.exactLosslessMissed", {{0, 400, 400}}},
  };
  for (const Miss& m : misses) {
    FakeEncoders fake{only_smaller};
    auto out = compress_to_target(probe::photo(400, 400), exact(400, 10, Fit::Exact, m.format),
                                  fake.encoders(), serial());
    ASSERT_FALSE(out) << m.key;
    const std::string name(out_format_display_name(m.format));
    EXPECT_EQ(read(out.error()),
              (Message{m.key, {{"kb", "10"}, {"w", "400"}, {"h", "400"}, {"format", name}}}));
    EXPECT_EQ(fake.calls, m.calls) << m.key;
  }
  // A lossless file that fits at the exact size keeps it, one byte under the limit or right at it.
  for (const std::uint64_t over_by : {0, 1}) {
    FakeEncoders lossless{[&](std::uint8_t, std::uint32_t w, std::uint32_t) {
      return w == 200 ? 1000u + over_by : 10u;
    }};
    auto png = compress_to_target(probe::photo(400, 400), exact(200, 1, Fit::Exact, OutFormat::Png),
                                  lossless.encoders(), serial());
    ASSERT_EQ(bool(png), over_by == 0);
    if (png) EXPECT_EQ((std::pair{png->width, png->height}), (std::pair{200u, 200u}));
  }
}

TEST(Compress, EncoderErrorsEndTheRunUnchanged) {
  Encoders failing;
  failing.in_format = [](const Image&, OutFormat, std::uint8_t) -> Result<Bytes> {
    return fail("png encode failed: boom");
  };
  Options convert;
  convert.convertOnly = true;
  convert.format = OutFormat::Png;
  for (const Options& o :
       {convert, window(std::nullopt, 10, OutFormat::Png), window(1, 10, OutFormat::Png)}) {
    auto out = compress_to_target(probe::photo(10, 10), o, failing);
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "png encode failed: boom");
  }
}

// Real encoders from here on.

TEST(Compress, FittingToThePixelTarget) {
  struct Case {
    std::string name;
    std::uint32_t w, h;
    std::optional<std::uint32_t> tw, th;
    Fit fit;
    std::uint32_t ow, oh;
    bool enlarged;
  };
  const Case cases[] = {
      {"width only", 200, 100, 50, std::nullopt, Fit::Exact, 50, 25, false},
      {"width only never enlarges", 200, 100, 500, std::nullopt, Fit::Exact, 200, 100, false},
      {"height only", 200, 100, std::nullopt, 30, Fit::Within, 60, 30, false},
      {"height only, odd", 3, 200, std::nullopt, 10, Fit::Within, 1, 10, false},  // at least 1
      {"neither", 200, 100, std::nullopt, std::nullopt, Fit::Exact, 200, 100, false},
      {"within", 200, 100, 80, 80, Fit::Within, 80, 40, false},
      {"within never enlarges", 200, 100, 400, 400, Fit::Within, 200, 100, false},
      {"exact crops", 200, 100, 80, 80, Fit::Exact, 80, 80, false},
      {"exact enlarges", 20, 10, 80, 80, Fit::Exact, 80, 80, true},
  };
  for (const Case& k : cases) {
    Options o;
    o.width = k.tw;
    o.height = k.th;
    o.fit = k.fit;
    o.format = OutFormat::Png;
    auto out = compress_to_target(probe::photo(k.w, k.h), o);
    ASSERT_TRUE(out) << k.name;
    EXPECT_EQ((std::pair{out->width, out->height}), (std::pair{k.ow, k.oh})) << k.name;
    auto decoded = probe::decode_png(out->bytes);
    EXPECT_EQ((std::pair{decoded->width, decoded->height}), (std::pair{k.ow, k.oh})) << k.name;
    EXPECT_FALSE(out->quality) << k.name;
    if (k.enlarged) {
      EXPECT_EQ(
          read_all(out->notes),
          (std::vector<Message>{
              {"row.enlarged", {{"w", "80"}, {"h", "80"}, {"fromw", "20"}, {"fromh", "10"}}}}));
    } else {
      EXPECT_TRUE(out->notes.empty()) << k.name;
    }
  }
}

TEST(Compress, ExactFitWithAFocusCropsAtTheFocus) {
  // Left half black, right half white; a 100 × 100 crop of 200 × 100 at focus x 0 or 1.
  Image halves = *imaging::allocate_image(200, 100, PixelLayout::Rgb8);
  for (std::uint32_t y = 0; y < 100; ++y)
    for (std::uint32_t x = 100; x < 200; ++x) std::memset(&halves.data[(y * 200 + x) * 3], 255, 3);
  for (auto [fx, value] : {std::pair{0.0f, 0}, {1.0f, 255}}) {
    Options o;
    o.width = o.height = 100;
    o.fit = Fit::Exact;
    o.focus = Focus{fx, 0.5f};
    o.format = OutFormat::Bmp;
    auto out = compress_to_target(halves, o);
    ASSERT_TRUE(out);
    auto decoded = probe::decode_bmp(out->bytes);
    EXPECT_EQ(decoded->width, 100u);
    EXPECT_EQ(decoded->pixels, std::vector<std::uint8_t>(100 * 100 * 3, value)) << fx;
  }
}

TEST(Compress, ConvertOnlyIgnoresEverythingButTheFormatAndDpi) {
  for (OutFormat format : kOutFormats) {
    Options o = window(500, 1, format);
    o.convertOnly = true;
    o.width = 10;
    o.height = 10;
    o.fit = Fit::Exact;
    o.signature = true;
    o.dpi = 300;
    auto out = compress_to_target(probe::photo(64, 48), o);
    ASSERT_TRUE(out) << out_format_name(format);
    EXPECT_EQ(read_all(out->notes),
              (std::vector<Message>{{"row.converted", {{"w", "64"}, {"h", "48"}}}}));
    EXPECT_EQ(out->quality, is_lossless(format) ? std::nullopt : std::optional<std::uint8_t>(92));
    EXPECT_EQ((std::pair{out->width, out->height}), (std::pair{64u, 48u}));
    EXPECT_FALSE(out->verdict || out->warning || out->floorMissed);
    if (format == OutFormat::Jpeg) {
      EXPECT_EQ(out->bytes[13], 1);
      EXPECT_EQ(out->bytes[15], 44);  // 300 = 0x012C
    }
  }
}

TEST(Compress, NoMaximumEncodesOnceAtNinety) {
  FakeEncoders fake{[](std::uint8_t, std::uint32_t, std::uint32_t) { return 10u; }};
  Options o;
  auto out = compress_to_target(probe::photo(30, 30), o, fake.encoders(), serial());
  ASSERT_TRUE(out);
  EXPECT_EQ(fake.calls, (std::vector<Call>{{90, 30, 30}}));
  EXPECT_EQ(out->quality, 90);
  EXPECT_FALSE(out->verdict || out->warning || out->floorMissed);
  EXPECT_EQ(read(out->sizeCounts).args.at("binary"), "1");  // never below 1
  o.format = OutFormat::Tiff;
  out = compress_to_target(probe::photo(30, 30), o);
  ASSERT_TRUE(out);
  EXPECT_FALSE(out->quality);
  EXPECT_TRUE(probe::decode_tiff(out->bytes));
}

// A minimum with no maximum is a target of its own, counted at 1,024 bytes per KB.
TEST(Compress, ALoneMinimumRaisesTheQualityUntilItIsReached) {
  struct Case {
    std::string name;
    OutFormat format;
    std::uint32_t min_kb;
    std::uint64_t per_quality;  // the fake file's length per quality step
    std::vector<std::uint8_t> qualities;
    std::optional<std::uint8_t> quality;
    bool met;
  };
  const Case cases[] = {
      // 90 × 1,138 = 102,420 reaches 100 × 1,024 = 102,400 at once
      {"reached at ninety", OutFormat::Jpeg, 100, 1138, {90}, 90, true},
      // 90 × 1,137 = 102,330 is short by 70 bytes; 91 reaches it
      {"one step up", OutFormat::Jpeg, 100, 1137, {90, 95, 92, 91, 91}, 91, true},
      // 96 × 1,067 = 102,432 is the lowest quality that reaches 102,400
      {"lowest that reaches", OutFormat::Webp, 100, 1067, {90, 95, 98, 96, 96}, 96, true},
      // 1,024 × 100 exactly reaches it at the top quality
      {"at the top, exactly", OutFormat::Jpeg, 100, 1024, {90, 95, 98, 99, 100, 100}, 100, true},
      // even 100 × 1,023 = 102,300 stays under: the top quality is kept, with the warning
      {"never reached", OutFormat::Pdf, 100, 1023, {90, 95, 98, 99, 100}, 100, false},
      {"minimum 0", OutFormat::Jpeg, 0, 1, {90}, 90, true},
      // a lossless format has no quality to raise
      {"lossless under it", OutFormat::Png, 100, 1, {0}, std::nullopt, false},
  };
  for (const Case& k : cases) {
    FakeEncoders fake{
        [&](std::uint8_t q, std::uint32_t, std::uint32_t) { return (q ? q : 90) * k.per_quality; }};
    Options o;
    o.minKb = k.min_kb;
    o.format = k.format;
    auto out = compress_to_target(probe::photo(30, 30), o, fake.encoders(), serial());
    ASSERT_TRUE(out) << k.name << ": " << out.error();
    std::vector<std::uint8_t> qualities;
    for (const Call& c : fake.calls) qualities.push_back(c.quality);
    EXPECT_EQ(qualities, k.qualities) << k.name;
    EXPECT_EQ(out->quality, k.quality) << k.name;
    EXPECT_EQ(out->floorMissed, !k.met) << k.name;
    const std::string out_kb = std::to_string(std::max<std::uint64_t>(1, out->bytes.size() / 1024));
    const Message judged{k.met ? "row.minimumMet" : "row.minimumMissed",
                         {{"out", out_kb}, {"min", std::to_string(k.min_kb)}}};
    EXPECT_EQ(read(k.met ? out->verdict.value_or("") : out->warning.value_or("")), judged)
        << k.name;
    EXPECT_FALSE(k.met ? out->warning : out->verdict) << k.name;
  }
}

// A source already in the output format that meets the target caps a lossy output at its own
// length, whenever its pixels go out unchanged.
TEST(Compress, TheSourceCapsAnOutputThatLeavesItAsItIs) {
  struct Case {
    std::string name;
    Options options;
    std::uint64_t source;
    std::uint64_t length;  // of the output
    std::optional<std::uint8_t> quality;
    bool noted;
  };
  auto with = [](auto change) {
    Options o;
    change(o);
    return o;
  };
  const Options none;
  const Case cases[] = {
      // 100 bytes per quality step: quality 90 is 9,000 bytes
      {"no target, source longer", none, 9000, 9000, 90, false},
      {"no target, source shorter", none, 8999, 8900, 89, true},
      {"no target, far shorter", none, 4321, 4300, 43, true},
      {"convert only", with([](Options& o) { o.convertOnly = true; }), 5000, 5000, 50, true},
      // the window's search would go to 95 (9,500 ≤ 10,000): the source is the lower ceiling
      {"within its window", with([](Options& o) { o.maxKb = 10; }), 7000, 7000, 70, true},
      {"over the window's maximum", with([](Options& o) { o.maxKb = 6; }), 7000, 6000, 60, false},
      {"under a lone minimum", with([](Options& o) { o.minKb = 8; }), 8000, 9000, 90, false},
      {"over a lone minimum", with([](Options& o) { o.minKb = 8; }), 8200, 8200, 82, true},
      // 8,100 would fall under 8,192: the minimum comes first
      {"at a lone minimum", with([](Options& o) { o.minKb = 8; }), 8192, 9000, 90, false},
      {"inside a window with a minimum", with([](Options& o) {
         o.minKb = 7;
         o.maxKb = 10;
       }),
       7200, 7200, 72, true},
      // q60 at full size is over 5,000 bytes, where the source is not: the source's size is
      // searched at full size rather than downscaled
      {"never downscaled for it", with([](Options& o) { o.maxKb = 5; }), 4800, 4800, 48, true},
      {"pixels changed", with([](Options& o) { o.width = 20; }), 100, 900, 90, false},
      {"lossless", with([](Options& o) { o.format = OutFormat::Png; }), 100, 9000, std::nullopt,
       false},
  };
  for (const Case& k : cases) {
    FakeEncoders fake{[](std::uint8_t q, std::uint32_t w, std::uint32_t) {
      return w == 30 ? (q ? q : 90) * 100u : q * 10u;  // a 20-pixel copy is far shorter
    }};
    auto out =
        compress_to_target(probe::photo(30, 30), k.options, fake.encoders(), serial(), k.source);
    ASSERT_TRUE(out) << k.name << ": " << out.error();
    EXPECT_EQ(out->bytes.size(), k.length) << k.name;
    EXPECT_EQ(out->quality, k.quality) << k.name;
    std::vector<Message> notes;
    for (const Message& n : read_all(out->notes)) {
      if (n.key == "row.alreadyWithin") notes.push_back(n);
    }
    const std::string source_kb = std::to_string(std::max<std::uint64_t>(1, k.source / 1024));
    std::vector<Message> expected;
    if (k.noted) expected.push_back({"row.alreadyWithin", {{"kb", source_kb}}});
    EXPECT_EQ(notes, expected) << k.name;
    if (k.noted) EXPECT_EQ(out->width, 30u) << k.name;
  }
}

TEST(Compress, RealJpegLandsInsideItsWindow) {
  const Image photo = probe::photo(400, 300);
  auto out = compress_to_target(photo, window(20, 30));
  ASSERT_TRUE(out) << out.error();
  EXPECT_LE(out->bytes.size(), 30000u);
  ASSERT_TRUE(out->verdict) << (out->warning ? read(*out->warning).key : "");
  EXPECT_EQ(read(*out->verdict).key, "row.withinRange");
  auto decoded = probe::decode_jpeg(out->bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ((std::pair{decoded->width, decoded->height}), (std::pair{out->width, out->height}));
  // The result is exactly the encoding at its reported quality.
  EXPECT_EQ(*encode_at_quality(imaging::to_rgb8(photo), OutFormat::Jpeg, *out->quality),
            out->bytes);
}

TEST(Compress, StoppingOverLongEncodingsEarlyChangesNothing) {
  // A photo far over a small limit: the first encodings are cut short. The same run with every
  // encoding made whole must give the same file, and the loop must have been told where to stop.
  const Image photo = probe::photo(900, 700, PixelLayout::Rgb8, 5);
  std::vector<std::uint64_t> stops, lengths;
  Encoders whole;
  whole.at_quality = [&](const Image& rgb, OutFormat f, std::uint8_t q, std::uint64_t stop) {
    stops.push_back(stop);
    auto bytes = encode_at_quality(rgb, f, q);
    lengths.push_back(bytes->size());
    return bytes;
  };
  for (OutFormat format : {OutFormat::Jpeg, OutFormat::Pdf}) {
    stops.clear();
    lengths.clear();
    auto early = compress_to_target(photo, window(5, 9, format));
    auto late = compress_to_target(photo, window(5, 9, format), whole, serial());
    ASSERT_TRUE(early && late);
    EXPECT_EQ(early->bytes, late->bytes);
    EXPECT_EQ(early->quality, late->quality);
    EXPECT_EQ(early->notes, late->notes);
    EXPECT_EQ(stops.front(), 94140u);           // 9,000 × 10.46
    EXPECT_GT(lengths.front(), stops.front());  // so the early run did cut it short
    EXPECT_EQ(stops.back(), 9000u);             // the searches stop just past the limit
  }
}

TEST(Compress, PdfAtAResolutionKeepsItsLength) {
  Options o = window(std::nullopt, 200, OutFormat::Pdf);
  auto plain = compress_to_target(probe::photo(150, 100), o);
  o.dpi = 300;
  auto stamped = compress_to_target(probe::photo(150, 100), o);
  ASSERT_TRUE(plain && stamped);
  EXPECT_EQ(plain->bytes.size(), stamped->bytes.size());
  const std::string text(stamped->bytes.begin(), stamped->bytes.end());
  EXPECT_NE(text.find("/MediaBox[0 0 0000036.0000 0000024.0000]"), std::string::npos);
  auto a = pdf::pdf_image_stream(plain->bytes), b = pdf::pdf_image_stream(stamped->bytes);
  ASSERT_TRUE(a && b);
  EXPECT_TRUE(std::equal(a->begin(), a->end(), b->begin(), b->end()));  // the same JPEG inside
}

TEST(Compress, PngOfAnRgbaSourceKeepsAlphaUnlessCleanedAsASignature) {
  Image rgba = probe::photo(40, 40, PixelLayout::Rgba8);
  rgba.data[3] = 0;
  Options o;
  o.format = OutFormat::Png;
  auto out = compress_to_target(rgba, o);
  ASSERT_TRUE(out);
  EXPECT_EQ(probe::decode_png(out->bytes)->pixels,
            std::vector<std::uint8_t>(rgba.data.begin(), rgba.data.end()));
  o.signature = true;
  out = compress_to_target(rgba, o);
  ASSERT_TRUE(out);
  auto decoded = probe::decode_png(out->bytes);
  for (std::size_t i = 3; i < decoded->pixels.size(); i += 4) ASSERT_EQ(decoded->pixels[i], 255);
}

TEST(Compress, SignatureNotes) {
  // Ink in the middle of white paper is cropped; a picture that is all ink is not.
  Image paper = *imaging::allocate_image(300, 200, PixelLayout::Rgb8);
  std::fill(paper.data.begin(), paper.data.end(), 230);
  for (std::uint32_t y = 90; y < 110; ++y)
    for (std::uint32_t x = 100; x < 200; ++x) std::memset(&paper.data[(y * 300 + x) * 3], 20, 3);
  Options o;
  o.signature = true;
  o.format = OutFormat::Png;
  auto out = compress_to_target(paper, o);
  ASSERT_TRUE(out);
  EXPECT_EQ(
      read_all(out->notes),
      (std::vector<Message>{
          {"row.signature", {{"w", "116"}, {"h", "36"}, {"fromw", "300"}, {"fromh", "200"}}}}));
  EXPECT_EQ((std::pair{out->width, out->height}), (std::pair{116u, 36u}));

  Image ink = *imaging::allocate_image(50, 50, PixelLayout::Rgb8);
  out = compress_to_target(ink, o);
  ASSERT_TRUE(out);
  EXPECT_EQ(read_all(out->notes), (std::vector<Message>{{"row.signatureUncropped", {}}}));
}

// Everything a run reports, for comparing two runs.
void expect_same(const Result<CompressOutcome>& a, const Result<CompressOutcome>& b,
                 const std::string& name) {
  ASSERT_EQ(a.has_value(), b.has_value()) << name;
  if (!a) {
    EXPECT_EQ(a.error(), b.error()) << name;
    return;
  }
  EXPECT_TRUE(a->bytes == b->bytes) << name;
  EXPECT_EQ(a->quality, b->quality) << name;
  EXPECT_EQ((std::pair{a->width, a->height}), (std::pair{b->width, b->height})) << name;
  EXPECT_EQ(a->notes, b->notes) << name;
  EXPECT_EQ(a->warning, b->warning) << name;
  EXPECT_EQ(a->verdict, b->verdict) << name;
  EXPECT_EQ(a->sizeCounts, b->sizeCounts) << name;
  EXPECT_EQ(a->floorMissed, b->floorMissed) << name;
}

// The real encoders, each call held back by a random moment, so that encodings made ahead end in
// any order.
Encoders jittery() {
  auto pause = [] {
    thread_local std::mt19937 random(std::hash<std::thread::id>{}(std::this_thread::get_id()));
    std::this_thread::sleep_for(std::chrono::microseconds(random() % 400));
  };
  return {[pause](const Image& rgb, OutFormat f, std::uint8_t q, std::uint64_t stop) {
            pause();
            return encode_at_quality(rgb, f, q, stop);
          },
          [pause](const Image& image, OutFormat f, std::uint8_t q) {
            pause();
            return encode_in_format(image, f, q);
          }};
}

TEST(CompressAhead, SpareCoresChangeNothing) {
  struct Case {
    std::string name;
    Image image;
    Options options;
  };
  Options exact = window(std::nullopt, 8);
  exact.width = 500;
  exact.height = 500;
  const Case cases[] = {
      {"downscaled, then the upward search", probe::photo(1000, 800), window(std::nullopt, 20)},
      {"far over: steps of 0.3 made ahead", probe::photo(1600, 1200, PixelLayout::Rgb8, 3),
       window(std::nullopt, 3)},
      {"fits at once", probe::photo(200, 150), window(std::nullopt, 500)},
      {"gives up: the downward search", probe::photo(200, 150), window(std::nullopt, 1)},
      {"below the minimum: the climb and the best quality", probe::photo(100, 100),
       window(50, 100)},
      {"inside a window", probe::photo(600, 400), window(20, 30)},
      {"narrow window", probe::photo(600, 400), window(30, 30)},
      {"webp", probe::photo(800, 600), window(std::nullopt, 10, OutFormat::Webp)},
      {"pdf", probe::photo(900, 700, PixelLayout::Rgb8, 5), window(5, 9, OutFormat::Pdf)},
      {"png, lossless steps", probe::photo(400, 300), window(std::nullopt, 100, OutFormat::Png)},
      {"an exact pixel target", probe::photo(900, 600), exact},
  };
  for (const Case& k : cases) {
    const auto alone = compress_to_target(k.image, k.options, {}, serial());
    for (unsigned workers : {1u, 3u, 7u}) {
      SpareCores spare(workers);
      expect_same(compress_to_target(k.image, k.options, jittery(), spare), alone,
                  k.name + " on " + std::to_string(workers) + " workers");
    }
  }
}

TEST(CompressAhead, OnlyTheRunsOwnEncodingsCanFailIt) {
  // The run's own course, made alone: which qualities it encodes at its final size.
  const Image photo = probe::photo(1000, 800);
  const Options options = window(std::nullopt, 20);
  std::vector<Call> course;
  Encoders recording;
  recording.at_quality = [&](const Image& rgb, OutFormat f, std::uint8_t q, std::uint64_t stop) {
    course.push_back({q, rgb.width, rgb.height});
    return encode_at_quality(rgb, f, q, stop);
  };
  const auto alone = compress_to_target(photo, options, recording, serial());
  ASSERT_TRUE(alone);
  const auto taken = [&](std::uint8_t q) {
    return std::ranges::any_of(course, [&](const Call& c) { return c.quality == q; });
  };
  // Seven workers encode the upward search's first three levels ahead: 77, then 68 and 86, then
  // 63, 72, 81 and 90. This run takes only one of each pair below 77; a quality it never takes
  // failing or throwing must change nothing.
  const std::uint8_t never[] = {68, 86, 63, 72, 81, 90};
  const auto untaken = std::ranges::find_if(never, [&](std::uint8_t q) { return !taken(q); });
  ASSERT_NE(untaken, std::end(never));
  const std::uint8_t ahead_only = *untaken;
  for (const bool throws : {false, true}) {
    std::atomic<int> tried = 0;
    Encoders breaking;
    breaking.at_quality = [&](const Image& rgb, OutFormat f, std::uint8_t q,
                              std::uint64_t stop) -> Result<Bytes> {
      if (q == ahead_only) {
        ++tried;
        if (throws) throw std::bad_alloc();
        return fail("jpeg encode failed: boom");
      }
      if (q == 60)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));  // the workers start meanwhile
      return encode_at_quality(rgb, f, q, stop);
    };
    SpareCores spare(7);
    // Which jobs a worker starts before the run drops them is up to the scheduler; a few runs make
    // sure that the failing quality was tried ahead at least once.
    for (int round = 0; round < 20 && tried == 0; ++round) {
      expect_same(compress_to_target(photo, options, breaking, spare), alone,
                  throws ? "throws" : "fails");
    }
    EXPECT_GT(tried, 0);
  }
  // A failure of a quality the run does take ends it as it would alone.
  const std::uint8_t last = course.back().quality;
  Encoders failing_last;
  failing_last.at_quality = [&](const Image& rgb, OutFormat f, std::uint8_t q,
                                std::uint64_t stop) -> Result<Bytes> {
    if (q == last) return fail("jpeg encode failed: boom");
    return encode_at_quality(rgb, f, q, stop);
  };
  SpareCores spare(7);
  const auto broken = compress_to_target(photo, options, failing_last, spare);
  expect_same(broken, compress_to_target(photo, options, failing_last, serial()),
              "the last quality fails");
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "jpeg encode failed: boom");
}

}  // namespace
}  // namespace zorva
