/*
 * Tests run_batch_job, which works through a list of files in order, hands each finished item to a
 * callback and also returns all the items. Each test writes source pictures into a TempFolder,
 * runs a batch and then checks the returned items, the emitted items and the files written to
 * disk. Together the tests cover a missing file, a file listed twice, a file read ahead that
 * changes before its turn, an empty list, and focus points keyed by path.
 */
#include "engine/batch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <thread>

#include "decode_fixtures.h"
#include "imaging/encoders.h"
#include "probe.h"

namespace zorva {
namespace {

using testing_support::write_file;

// Encodes the picture as PNG and writes it into the folder, returning the full path as a string,
// which is the form BatchArgs lists its files in.
std::string write_png(const TempFolder& folder, const std::string& name,
                      const imaging::Image& image) {
  const auto bytes = *imaging::encode_png(image);
  return write_file(folder, name, std::string(bytes.begin(), bytes.end())).string();
}

// The whole file as bytes; a file that cannot be opened reads as an empty vector.
std::vector<std::uint8_t> read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// Default options with only the format changed; the outputs are then named "<stem>-zorva.jpg"
// beside their sources, as the tests below expect.
Options jpeg_options() {
  Options options;
  options.format = OutFormat::Jpeg;
  return options;
}

TEST(RunBatchJob, OneItemPerFileInOrderEachHandedOnBeforeTheNextStarts) {
  TempFolder folder;
  BatchArgs batch;
  batch.files = {write_png(folder, "a.png", probe::photo(30, 20)),
                 (folder.root() / "missing.png").string(),
                 write_png(folder, "c.png", probe::photo(20, 30))};
  batch.options = jpeg_options();
  // This is c.png's output. Whenever item 0 or item 1 is being handed on, it must not exist yet,
  // which shows that each item is emitted before the next file is started.
  const std::string next_output = (folder.root() / "c-zorva.jpg").string();

  std::vector<CompressItem> emitted;
  const std::vector<CompressItem> items = run_batch_job(batch, [&](const CompressItem& item) {
    // the file after this one has not been started yet
    if (item.index < 2) {
      EXPECT_FALSE(std::filesystem::exists(next_output)) << item.index;
    }
    emitted.push_back(item);
  });

  ASSERT_EQ(items.size(), 3u);
  ASSERT_EQ(emitted.size(), 3u);
  for (std::uint64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(items[i].index, i);
    EXPECT_EQ(items[i].total, 3u);
    EXPECT_EQ(items[i].file, batch.files[i]);
    EXPECT_EQ(emitted[i].file, items[i].file);
    EXPECT_EQ(emitted[i].result.has_value(), items[i].result.has_value());
  }
  ASSERT_TRUE(items[0].result);
  EXPECT_FALSE(items[0].error);
  EXPECT_EQ(items[0].result->output, (folder.root() / "a-zorva.jpg").string());
  EXPECT_EQ(items[0].result->outBytes, read(items[0].result->output).size());
  EXPECT_FALSE(items[1].result);
  ASSERT_TRUE(items[1].error);
  // An rfind from position 0 tests that the error begins with the message key between its \x01
  // marks.
  EXPECT_EQ(items[1].error->rfind("\x01"
                                  "engine.statFailed\x01",
                                  0),
            0u)
      << *items[1].error;
  ASSERT_TRUE(items[2].result);
  // The source is 20 × 30, and the default options keep that size.
  EXPECT_EQ(items[2].result->width, 20u);
  EXPECT_EQ(items[2].result->height, 30u);
}

TEST(RunBatchJob, AFileListedTwiceIsWrittenTwice) {
  TempFolder folder;
  const std::string source = write_png(folder, "photo.png", probe::photo(16, 16));
  // The fields are, in order: files, output folder, options and focus map. With an output folder,
  // both outputs go to "out", and the second copy of the same name gets "-2".
  BatchArgs batch{{source, source}, (folder.root() / "out").string(), jpeg_options(), {}};
  const std::vector<CompressItem> items = run_batch_job(batch, [](const CompressItem&) {});
  ASSERT_EQ(items.size(), 2u);
  ASSERT_TRUE(items[0].result && items[1].result);
  EXPECT_EQ(items[0].result->output, (folder.root() / "out" / "photo-zorva.jpg").string());
  EXPECT_EQ(items[1].result->output, (folder.root() / "out" / "photo-zorva-2.jpg").string());
}

// The next file is read ahead while one compresses; what it reads must be what the file is at its
// turn: an earlier file's output that did not exist yet, or a file rewritten in the meantime.
TEST(RunBatchJob, AFileReadAheadIsReadAgainWhenItChangedOrAppearedSince) {
  TempFolder folder;
  const std::string first = write_png(folder, "a.png", probe::photo(30, 20));
  const std::string later = write_png(folder, "b.png", probe::photo(16, 16));
  const std::string first_output = (folder.root() / "a-zorva.jpg").string();
  // The second entry is the first file's own output, which does not exist when the batch starts.
  // It appears only once item 0 has been written.
  BatchArgs batch{{first, first_output, later}, std::nullopt, jpeg_options(), {}};
  SpareCores spare(1);
  const std::vector<CompressItem> items = run_batch_job(
      batch,
      [&](const CompressItem& item) {
        if (item.index != 1) return;
        // by now b.png has been read ahead; it is rewritten with another picture and an older time
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto time = std::filesystem::last_write_time(later);
        write_png(folder, "b.png", probe::photo(20, 30));
        std::filesystem::last_write_time(later, time - std::chrono::hours(1));
      },
      spare);
  ASSERT_EQ(items.size(), 3u);
  for (const CompressItem& item : items)
    ASSERT_TRUE(item.result) << item.file << ": " << item.error.value_or("");
  // Item 1 is a-zorva.jpg, the 30 × 20 output of item 0. Its input size is that file's size.
  EXPECT_EQ(items[1].result->width, 30u);
  EXPECT_EQ(items[1].result->inBytes, std::filesystem::file_size(first_output));
  // 20 × 30 is the rewritten picture, not the 16 × 16 one that was read ahead.
  EXPECT_EQ(items[2].result->width, 20u);
  EXPECT_EQ(items[2].result->height, 30u);
}

TEST(RunBatchJob, AnEmptyListEmitsNothing) {
  int emitted = 0;
  EXPECT_TRUE(run_batch_job(BatchArgs{}, [&](const CompressItem&) { ++emitted; }).empty());
  EXPECT_EQ(emitted, 0);
}

// 80 × 40: red in the left quarter, green in the middle half, blue in the right quarter.
imaging::Image bands() {
  // Each pixel has three bytes. The byte set is red for x below 20, green for x from 20 to 59, and
  // blue for x from 60 to 79.
  imaging::Image image = *imaging::allocate_image(80, 40, imaging::PixelLayout::Rgb8);
  for (std::uint32_t y = 0; y < 40; ++y)
    for (std::uint32_t x = 0; x < 80; ++x)
      image.data[(y * 80 + x) * 3 + (x < 20 ? 0 : x < 60 ? 1 : 2)] = 255;
  return image;
}

TEST(RunBatchJob, FocusAppliesOnlyToItsExactPath) {
  TempFolder folder;
  const std::string focused = write_png(folder, "focused.png", bands());
  const std::string near_miss = write_png(folder, "Near.png", bands());
  Options square;
  square.width = 40;
  square.height = 40;
  square.fit = Fit::Exact;
  square.format = OutFormat::Png;
  std::string near_key = near_miss;
  // near_miss ends in "Near.png", eight characters, so its four letters "Near" become "near". The
  // key then matches no listed file.
  near_key.replace(near_key.size() - 8, 4, "near");  // differs only in letter case
  BatchArgs batch{{focused, near_miss},
                  std::nullopt,
                  square,
                  {{focused, Focus{0.0f, 0.5f}}, {near_key, Focus{0.0f, 0.5f}}}};
  const std::vector<CompressItem> items = run_batch_job(batch, [](const CompressItem&) {});
  ASSERT_EQ(items.size(), 2u);
  ASSERT_TRUE(items[0].result && items[1].result)
      << items[0].error.value_or("") << items[1].error.value_or("");
  const auto left = probe::decode_png(read(items[0].result->output));
  const auto centre = probe::decode_png(read(items[1].result->output));
  ASSERT_TRUE(left && centre);
  ASSERT_EQ(left->width, 40u);
  auto red_at = [](const probe::Decoded& d, std::uint32_t x) {
    // The first sample, red, of the pixel at row 20 and column x, with the decoder's channel count
    // as the stride.
    return d.pixels[(20 * d.width + x) * d.channels];
  };
  EXPECT_EQ(red_at(*left, 2), 255);  // the crop starts at the left edge
  EXPECT_EQ(red_at(*centre, 2), 0);  // the crop keeps the middle, all green
}

}  // namespace
}  // namespace zorva
