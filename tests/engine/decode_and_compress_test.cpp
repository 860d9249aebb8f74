/*
 * Checks that decoding and compressing in one pass, with rows fed to a first encoding as the
 * decoder publishes them, gives exactly what a whole decode followed by compress_to_target gives.
 * Each case runs once with two spare workers and once with none, and every field of the outcome is
 * compared. A second test makes decodes fail part way, from a cut file and from a decoder that
 * stops after half its rows, and expects the decoder's own error back.
 */
#include <gtest/gtest.h>

#include <string>

#include "../support/temp_folder.h"
#include "engine/compress.h"
#include "engine/open_and_decode.h"
#include "imaging/encoders.h"
#include "probe.h"

namespace zorva {
namespace {

// Workers for the first encoding to run on, however few cores the tests are given.
SpareCores& two_workers() {
  // Function-local static, so every test in this file shares the same two workers, made on first
  // use.
  static SpareCores spare(2);
  return spare;
}

Result<CompressOutcome> decode_and_compress_file(const std::string& path, const Options& options,
                                                 SpareCores& spare) {
  // open_and_decode is handed the feed to publish rows into; the reference result uses the same
  // decoder without a feed.
  return decode_and_compress([&](imaging::RowFeed& feed) { return open_and_decode(path, &feed); },
                             options, spare);
}

std::string write_jpeg(const TempFolder& temp, const std::string& name,
                       const imaging::Image& image) {
  // EXPECT rather than ASSERT, because a gtest ASSERT can only return from a void function.
  const Result<imaging::Bytes> jpeg = imaging::encode_jpeg(image, 92);
  EXPECT_TRUE(jpeg) << jpeg.error();
  temp.write(name, std::string(jpeg->begin(), jpeg->end()));
  return temp.path(name);
}

TEST(DecodeAndCompress, GivesTheOutcomeOfADecodeThenACompress) {
  TempFolder temp;
  const std::string photo = write_jpeg(temp, "photo.jpg", probe::photo(400, 300));
  const std::string rotated = std::string(ZORVA_FIXTURES) + "/images/orient6.jpg";
  const std::string grey = std::string(ZORVA_FIXTURES) + "/images/grey.jpg";
  // Every case starts from a 12 KB maximum and changes only what its lambda sets.
  const auto with = [](auto change) {
    Options o;
    o.maxKb = 12;
    change(o);
    return o;
  };
  const struct {
    std::string name;
    std::string path;
    Options options;
  } cases[] = {
      // The first encoding reads the rows as they are decoded...
      {"jpeg", photo, with([](Options&) {})},
      {"window", photo, with([](Options& o) { o.minKb = 9; })},
      {"narrow window", photo, with([](Options& o) { o.minKb = 12; })},
      {"pdf", photo, with([](Options& o) { o.format = OutFormat::Pdf; })},
      {"fits already", photo, with([](Options& o) { o.maxKb = 300; })},
      {"fit that keeps", photo, with([](Options& o) {
         o.width = 400;
         o.height = 900;
       })},
      // ...and in every other case it is made after the decode, as before.
      {"fit that shrinks", photo, with([](Options& o) { o.width = 200; })},
      {"exact size", photo, with([](Options& o) {
         o.width = 400;
         o.height = 300;
         o.fit = Fit::Exact;
       })},
      {"webp", photo, with([](Options& o) { o.format = OutFormat::Webp; })},
      {"signature", photo, with([](Options& o) { o.signature = true; })},
      {"convert only", photo, with([](Options& o) { o.convertOnly = true; })},
      {"no maximum", photo, with([](Options& o) { o.maxKb.reset(); })},
      {"turned upright", rotated, with([](Options& o) { o.maxKb = 1; })},
      {"grey", grey, with([](Options& o) { o.maxKb = 1; })},
  };
  // With zero spare cores the same outcome is still expected.
  static SpareCores none(0);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The reference outcome: the whole file decoded first, then compressed with the same options.
    const Result<CompressOutcome> expected =
        compress_to_target(*open_and_decode(c.path), c.options);
    ASSERT_TRUE(expected) << expected.error();
    for (SpareCores* spare : {&two_workers(), &none}) {
      const Result<CompressOutcome> out = decode_and_compress_file(c.path, c.options, *spare);
      ASSERT_TRUE(out) << out.error();
      EXPECT_EQ(out->bytes, expected->bytes);
      EXPECT_EQ(out->notes, expected->notes);
      EXPECT_EQ(out->sizeCounts, expected->sizeCounts);
      EXPECT_EQ(out->warning, expected->warning);
      EXPECT_EQ(out->verdict, expected->verdict);
      EXPECT_EQ(out->quality, expected->quality);
      EXPECT_EQ(out->width, expected->width);
      EXPECT_EQ(out->height, expected->height);
      EXPECT_EQ(out->floorMissed, expected->floorMissed);
    }
  }
}

TEST(DecodeAndCompress, ADecodeThatFailsPartWayGivesItsOwnError) {
  TempFolder temp;
  const Result<imaging::Bytes> jpeg = imaging::encode_jpeg(probe::photo(640, 480), 92);
  ASSERT_TRUE(jpeg);
  // Only the first half of the JPEG's bytes is written, so the decode stops part way.
  temp.write("cut.jpg", std::string(jpeg->begin(), jpeg->begin() + jpeg->size() / 2));
  Options options;
  options.maxKb = 20;
  const Result<CompressOutcome> cut =
      decode_and_compress_file(temp.path("cut.jpg"), options, two_workers());
  ASSERT_FALSE(cut);
  // The streamed call must report the same error as a plain decode of the same file, not one of
  // its own.
  EXPECT_EQ(cut.error(), open_and_decode(temp.path("cut.jpg")).error());

  // A decoder that fails after half its rows, with the first encoding waiting for the rest.
  imaging::Image image = probe::photo(300, 200);
  const Result<CompressOutcome> failed = decode_and_compress(
      [&](imaging::RowFeed& feed) -> Result<imaging::Image> {
        // The feed is given the 300 × 200 image, and only the first 100 of its 200 rows are
        // published before the decoder fails.
        feed.begin(image);
        feed.publish(100);
        return fail("the decoder's own text");
      },
      options, two_workers());
  ASSERT_FALSE(failed);
  // The call returning at all shows the encoding that waits on the remaining rows is released, and
  // the decoder's text passes through unchanged.
  EXPECT_EQ(failed.error(), "the decoder's own text");
}

}  // namespace
}  // namespace zorva
