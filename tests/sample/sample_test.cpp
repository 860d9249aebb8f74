/*
 * Checks the JPEG built into the program and the code that stages it on disk. sample_jpeg's bytes
 * must equal the committed file, be a baseline JFIF image of 2400 by 1600 pixels with 2×2 luma and
 * 1×1 chroma sampling and no EXIF or comment block, and decode with libjpeg without a warning.
 * stage_sample and stage_sample_file write those bytes to "sample/zorva-sample.jpg" below a given
 * folder, create missing folders, replace whatever file or link stands there, and report failures
 * as text with a prefix naming the step.
 */
#include "sample/sample.h"

#include <gtest/gtest.h>
// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <jpeglib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/temp_folder.h"
#include "product/product.h"

namespace zorva {
namespace {

namespace fs = std::filesystem;

// Copies the embedded bytes into a string so they can be compared with file contents and sliced
// with substr.
std::string sample_text() {
  const std::span<const std::uint8_t> bytes = sample_jpeg();
  return std::string(bytes.begin(), bytes.end());
}

// The segments of a JPEG from SOI up to and including SOS: marker and payload.
struct Segment {
  std::uint8_t marker;
  std::string payload;
};

// Walks the header from the start-of-image marker: each segment is 0xFF, a marker byte, and a
// two-byte big-endian length that counts itself but not the marker. For example length bytes 0x00
// 0x10 give 16, so the payload is 14 bytes and the next segment starts 18 bytes on.
std::vector<Segment> header_segments(const std::string& jpeg) {
  std::vector<Segment> segments;
  // Anything shorter than four bytes or not starting with 0xFF 0xD8 gives no segments, which the
  // caller's size check then reports.
  if (jpeg.size() < 4 || jpeg.compare(0, 2, "\xFF\xD8") != 0) return segments;
  for (std::size_t pos = 2; pos + 4 <= jpeg.size();) {
    if (static_cast<std::uint8_t>(jpeg[pos]) != 0xFF) break;
    const std::uint8_t marker = static_cast<std::uint8_t>(jpeg[pos + 1]);
    const std::size_t length =
        static_cast<std::uint8_t>(jpeg[pos + 2]) * 256u + static_cast<std::uint8_t>(jpeg[pos + 3]);
    // A length under 2 cannot cover its own two bytes, and one running past the end would make
    // substr read a short payload; either ends the walk.
    if (length < 2 || pos + 2 + length > jpeg.size()) break;
    segments.push_back({marker, jpeg.substr(pos + 4, length - 2)});
    // The scan header is kept and the walk stops there, since entropy-coded data follows and has
    // no length field.
    if (marker == 0xDA) break;
    pos += 2 + length;
  }
  return segments;
}

TEST(SampleJpeg, IsTheCommittedPhotograph) {
  // ZORVA_SAMPLE_JPEG is the path of the committed file; an empty read means it was not found.
  const std::string committed = TempFolder::read(ZORVA_SAMPLE_JPEG);
  ASSERT_FALSE(committed.empty());
  EXPECT_EQ(sample_text(), committed);
}

TEST(SampleJpeg, BaselineJfif2400By1600With420Chroma) {
  const std::string jpeg = sample_text();
  const std::vector<Segment> segments = header_segments(jpeg);
  // At least a JFIF segment, a frame and the scan header.
  ASSERT_GE(segments.size(), 3u);
  ASSERT_EQ(segments.back().marker, 0xDA) << "no scan header found";
  // The image must end with the end-of-image marker 0xFF 0xD9.
  EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xFF\xD9");

  // JFIF 1.01 comes first.
  EXPECT_EQ(segments.front().marker, 0xE0);
  // "JFIF", its terminating NUL, then major and minor version bytes 1 and 1.
  EXPECT_EQ(segments.front().payload.substr(0, 7), std::string("JFIF\0\x01\x01", 7));

  int frames = 0;
  for (const Segment& segment : segments) {
    EXPECT_NE(segment.marker, 0xE1) << "EXIF block";
    EXPECT_NE(segment.marker, 0xFE) << "comment";
    // In JPEG, markers 0xC1 to 0xCF are frame types other than baseline, except 0xC4 (Huffman
    // tables), 0xC8 and 0xCC (arithmetic conditioning), which are not frames.
    const bool other_frame = segment.marker >= 0xC1 && segment.marker <= 0xCF &&
                             segment.marker != 0xC4 && segment.marker != 0xC8 &&
                             segment.marker != 0xCC;
    EXPECT_FALSE(other_frame) << "not baseline: frame marker " << int{segment.marker};
    // 0xC0 is the baseline frame header; only it is counted and its payload checked.
    if (segment.marker != 0xC0) continue;
    ++frames;
    // Precision 8, height 1600, width 2400, three components: Y 2×2, Cb 1×1, Cr 1×1.
    EXPECT_EQ(segment.payload, std::string("\x08\x06\x40\x09\x60\x03"
                                           "\x01\x22\x00"
                                           "\x02\x11\x01"
                                           "\x03\x11\x01",
                                           15));
  }
  // Exactly one frame header: a second would mean more than one image in the file.
  EXPECT_EQ(frames, 1);
}

TEST(SampleJpeg, DecodesWhole) {
  const std::span<const std::uint8_t> bytes = sample_jpeg();
  jpeg_decompress_struct info;
  jpeg_error_mgr errors;
  // jpeg_std_error's handler ends the process on a fatal error, so a broken file fails the whole
  // test run rather than one assertion.
  info.err = jpeg_std_error(&errors);
  // Corrupt data is only a warning to libjpeg; count them instead of letting them pass.
  jpeg_create_decompress(&info);
  jpeg_mem_src(&info, bytes.data(), bytes.size());
  ASSERT_EQ(jpeg_read_header(&info, TRUE), JPEG_HEADER_OK);
  jpeg_start_decompress(&info);
  EXPECT_EQ(info.output_width, 2400u);
  EXPECT_EQ(info.output_height, 1600u);
  // One output row of width times components samples; libjpeg writes each scanline into it in
  // turn.
  std::vector<JSAMPLE> row(info.output_width * info.output_components);
  JSAMPROW rows[] = {row.data()};
  while (info.output_scanline < info.output_height) jpeg_read_scanlines(&info, rows, 1);
  jpeg_finish_decompress(&info);
  // Every warning libjpeg raised while decoding is counted in num_warnings; any of them fails the
  // test.
  EXPECT_EQ(errors.num_warnings, 0);
  jpeg_destroy_decompress(&info);
}

TEST(StageSample, WritesTheStoredBytesAndAnswersThePath) {
  TempFolder temp;
  // The local folder and its parents do not exist when the loop starts.
  const fs::path local = temp.root() / "cache" / product::kIdentifier;
  const std::string expected = (local / "sample" / "zorva-sample.jpg").string();

  // The local folder itself may not exist yet; calling twice answers the same path.
  for (int call = 0; call < 2; ++call) {
    const Result<std::string> staged = stage_sample(local);
    ASSERT_TRUE(staged) << staged.error();
    EXPECT_EQ(*staged, expected);
    EXPECT_EQ(TempFolder::read(*staged), sample_text());
  }
  // After two calls the sample folder holds only the sample, so no second file or leftover was
  // made.
  EXPECT_EQ(std::distance(fs::directory_iterator(local / "sample"), fs::directory_iterator()), 1);
}

TEST(StageSample, ReplacesWhatIsThere) {
  TempFolder temp;
  const fs::path folder = temp.root() / "sample";
  const std::string file = (folder / "zorva-sample.jpg").string();
  // An empty file, a short one, a truncated copy and a copy with 5000 extra bytes must each be
  // replaced by the exact sample.
  const std::string edits[] = {"", "short", sample_text().substr(0, 1000),
                               sample_text() + std::string(5000, 'x')};
  for (const std::string& edited : edits) {
    // The first call makes sure the folder exists before temp.write puts the edited file in it.
    ASSERT_TRUE(stage_sample_file(folder));
    temp.write("sample/zorva-sample.jpg", edited);
    ASSERT_TRUE(stage_sample_file(folder));
    EXPECT_EQ(TempFolder::read(file), sample_text()) << edited.size();
  }
  // A folder deleted since the last call is made again.
  fs::remove_all(folder);
  ASSERT_TRUE(stage_sample_file(folder));
  EXPECT_EQ(TempFolder::read(file), sample_text());

  // A link in the file's place is replaced by the file; what it led to is left as it was.
  temp.write("elsewhere", "not the sample");
  fs::remove(file);
  // The link is made where the file was, pointing at a plain file outside the sample folder.
  fs::create_symlink(temp.root() / "elsewhere", file);
  ASSERT_TRUE(stage_sample_file(folder));
  // symlink_status does not follow links, so this proves a regular file now stands where the link
  // was.
  EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(file)));
  EXPECT_EQ(TempFolder::read(file), sample_text());
  EXPECT_EQ(TempFolder::read(temp.root() / "elsewhere"), "not the sample");
}

TEST(StageSample, Failures) {
  TempFolder temp;
  fs::create_directory(temp.root() / "local");
  temp.write("local/sample", "a plain file");
  temp.write("blocked", "a plain file");
  fs::create_directories(temp.root() / "taken" / "sample" / "zorva-sample.jpg");

  const struct {
    // A failed Result stands for a missing local folder; stage_sample passes its message on with a
    // prefix.
    Result<fs::path> local;
    std::string error;
  } cases[] = {
      {fail("no local application-data folder"), "cache folder: no local application-data folder"},
      // A plain file where the folder (or a parent of it) should be.
      {temp.root() / "local", "sample folder: Not a directory (os error 20)"},
      {temp.root() / "blocked", "sample folder: Not a directory (os error 20)"},
      // A folder where the file should be.
      {temp.root() / "taken", "sample write: Is a directory (os error 21)"},
  };
  for (const auto& c : cases) {
    const Result<std::string> staged = stage_sample(c.local);
    ASSERT_FALSE(staged) << c.error;
    EXPECT_EQ(staged.error(), c.error);
  }
  // The failed call left the plain file that blocked the folder unchanged.
  EXPECT_EQ(TempFolder::read(temp.root() / "local" / "sample"), "a plain file");
}

TEST(StageSample, PathTextReplacesInvalidUtf8) {
  TempFolder temp;
  // 0xFF is never valid in UTF-8, so the folder name cannot be shown as text as it stands.
  const fs::path local = temp.root() / "bad\xFFname";
  const Result<std::string> staged = stage_sample(local);
  ASSERT_TRUE(staged) << staged.error();
  // The returned text has U+FFFD (bytes EF BF BD) where the bad byte was, while the file is
  // written under the real byte path, as the next line reads it.
  EXPECT_EQ(*staged, temp.path("bad\xEF\xBF\xBDname/sample/zorva-sample.jpg"));
  EXPECT_EQ(TempFolder::read(local / "sample" / "zorva-sample.jpg"), sample_text());
}

}  // namespace
}  // namespace zorva
