/*
 * Tests that a RowFeed lets a JPEG encoder on another thread consume an image's rows as they are
 * published, either by hand or by decode_image. An encoder reading the feed blocks until the rows
 * it needs are published. It fails if the feed is closed before they arrive, and otherwise yields
 * the same bytes as encoding the finished image. decode_fed starts such an encoding from the
 * feed's begin callback and closes the feed once decoding returns.
 */
#include "imaging/rows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <string>

#include "imaging/decode.h"
#include "imaging/encoders.h"
#include "read_fixture.h"

namespace zorva::imaging {
namespace {

using namespace std::chrono_literals;

// A gradient with a little noise, so that its JPEG has some length.
Image photo(std::uint32_t w, std::uint32_t h) {
  Image image = *allocate_image(w, h, PixelLayout::Rgb8);
  std::uint32_t noise = 1;
  for (std::size_t i = 0; i < image.data.size(); ++i) {
    // Linear congruential step; its top four bits add 0 to 15 to each byte.
    noise = noise * 1103515245u + 12345u;
    // Rgb8 has three bytes per pixel, so pixel % w is the column and pixel / w the row.
    const std::size_t pixel = i / 3;
    image.data[i] =
        static_cast<std::uint8_t>((pixel % w) * 200 / w + (pixel / w) * 50 / h + (noise >> 28));
  }
  return image;
}

// Copies rows [begin, end), offsetting both images by their own row_bytes but sizing the copy by
// the source's.
void copy_rows(const Image& from, Image& to, std::uint32_t begin, std::uint32_t end) {
  std::memcpy(to.data.data() + begin * to.row_bytes(), from.data.data() + begin * from.row_bytes(),
              (end - begin) * from.row_bytes());
}

TEST(RowFeed, EncoderTakesEachRowOnceItIsPublished) {
  const Image source = photo(257, 131);
  Image target = *allocate_image(source.width, source.height, PixelLayout::Rgb8);
  // No callback is given, so begin is called here directly instead of by a decoder.
  RowFeed feed(nullptr);
  feed.begin(target);
  // The lambda captures feed by reference, so the feed must outlive encoding.get() below.
  auto encoding = std::async(std::launch::async, [&] { return encode_jpeg(feed, 60); });
  // Bands of 7 rows, as a decoder would publish them; the last row comes after a pause, which the
  // encoder must wait out.
  for (std::uint32_t y = 0; y + 1 < source.height; y += 7) {
    // Row height - 1 is held back: for height 131 the last band is y = 126 with end = min(133,
    // 130) = 130.
    const std::uint32_t end = std::min(y + 7, source.height - 1);
    copy_rows(source, target, y, end);
    feed.publish(end);
  }
  // The 50 ms timeout shows the encoder is blocked on the unpublished last row.
  EXPECT_EQ(encoding.wait_for(50ms), std::future_status::timeout);
  copy_rows(source, target, source.height - 1, source.height);
  feed.publish(source.height);
  const Result<Bytes> fed = encoding.get();
  ASSERT_TRUE(fed) << fed.error();
  // Reading through the feed must not change a single output byte.
  EXPECT_EQ(*fed, *encode_jpeg(source, 60));
  // Cut short past a limit, the same first bytes too.
  EXPECT_EQ(*encode_jpeg(feed, 60, 2000), *encode_jpeg(source, 60, 2000));
}

TEST(RowFeed, ClosingEndsAnEncodingThatWaitsForRowsThatNeverCome) {
  Image target = photo(64, 100);
  RowFeed feed(nullptr);
  feed.begin(target);
  // Rows 0 to 39 are published; row 40 is the first the encoder will wait for.
  feed.publish(40);
  auto encoding = std::async(std::launch::async, [&] { return encode_jpeg(feed, 60); });
  EXPECT_EQ(encoding.wait_for(50ms), std::future_status::timeout);
  // Closing wakes the blocked encoder, which then fails, naming the first row it never got.
  feed.close();
  const Result<Bytes> fed = encoding.get();
  ASSERT_FALSE(fed);
  EXPECT_EQ(fed.error(), "jpeg encode failed: the image ended before row 40");
  // row() gives a pointer only for published rows and null from the first unpublished one.
  EXPECT_NE(feed.row(39), nullptr);
  EXPECT_EQ(feed.row(40), nullptr);
}

// What a decode with a feed did: whether it began, and the file a reader started at the beginning
// encoded from the rows while they were decoded.
struct Fed {
  bool begun = false;
  std::optional<std::future<Result<Bytes>>> encoding;
};

Result<Image> decode_fed(std::span<const std::uint8_t> bytes, Fed& fed,
                         Orientation orientation = Orientation::Apply) {
  // The encoding reads the feed by reference, so decode_fed waits for it before the local feed is
  // destroyed.
  RowFeed feed([&](const RowFeed& rows) {
    fed.begun = true;
    if (rows.layout() == PixelLayout::Rgb8) {
      fed.encoding = std::async(std::launch::async, [&rows] { return encode_jpeg(rows, 75); });
    }
  });
  Result<Image> image = decode_image(bytes, std::nullopt, orientation, &feed);
  // Closing ends any encoding still waiting for rows the decode never published, as when the input
  // is cut short.
  feed.close();
  if (fed.encoding) fed.encoding->wait();
  return image;
}

TEST(DecodeImage, FeedsTheRowsOfAJpegUprightAsStored) {
  const Bytes photo_jpeg = *encode_jpeg(photo(300, 200), 90);
  const struct {
    std::string name;
    Bytes bytes;
    bool begun;
  } cases[] = {
      {"photo", photo_jpeg, true},
      {"orient1.jpg", read_fixture("orient1.jpg"), true},
      {"progressive.jpg", read_fixture("progressive.jpg"), true},
      {"cmyk.jpg", read_fixture("cmyk.jpg"), true},
      {"grey.jpg", read_fixture("grey.jpg"), true},
      // Turned upright after the decode, or another format: decoded as without a feed.
      {"orient6.jpg", read_fixture("orient6.jpg"), false},
      {"quad.png", read_fixture("quad.png"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Fed fed;
    const Result<Image> image = decode_fed(c.bytes, fed);
    const Result<Image> plain = decode_image(c.bytes, std::nullopt);
    ASSERT_TRUE(image && plain);
    EXPECT_EQ(image->data, plain->data);
    // A feed begins only when rows are decoded already upright; otherwise the callback never runs
    // and no encoding exists.
    EXPECT_EQ(fed.begun, c.begun);
    if (fed.encoding) {
      const Result<Bytes> encoded = fed.encoding->get();
      ASSERT_TRUE(encoded) << encoded.error();
      EXPECT_EQ(*encoded, *encode_jpeg(*image, 75));
    }
  }
  Fed ignored;
  // With Orientation::Ignore even an upright JPEG is decoded without starting the feed.
  ASSERT_TRUE(decode_fed(read_fixture("orient1.jpg"), ignored, Orientation::Ignore));
  EXPECT_FALSE(ignored.begun);
}

TEST(DecodeImage, AFedJpegThatEndsEarlyFailsAsWithoutAFeed) {
  const Bytes whole = *encode_jpeg(photo(300, 200), 90);
  // Cut to three fifths of its bytes, so the decode fails partway after some rows were fed.
  const Bytes cut(whole.begin(), whole.begin() + whole.size() * 3 / 5);
  Fed fed;
  const Result<Image> image = decode_fed(cut, fed);
  ASSERT_FALSE(image);
  EXPECT_EQ(image.error(), decode_image(cut, std::nullopt).error());
  EXPECT_TRUE(fed.begun);
  ASSERT_TRUE(fed.encoding);
  const Result<Bytes> encoded = fed.encoding->get();
  ASSERT_FALSE(encoded);
  EXPECT_TRUE(encoded.error().starts_with("jpeg encode failed: the image ended before row "))
      << encoded.error();
}

}  // namespace
}  // namespace zorva::imaging
