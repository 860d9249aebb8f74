/*
 * Tests open_and_decode, which refuses anything other than a regular file or folder, and files too
 * large, with the listed errors, and picks the decoder by content. TGA is recognised only by its
 * name, and a .heic or .heif name sends the file to the HEIF reader. It turns JPEGs upright by
 * EXIF and reports each failure under its own localized key. The helpers with_head and cut_short
 * damage copied fixtures in place to produce failing cases.
 */
#include "engine/open_and_decode.h"

#include <sys/stat.h>

#include <fstream>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "../support/peak_memory.h"
#include "decode_fixtures.h"

namespace zorva {
namespace {

using testing_support::copy_fixture;
using testing_support::message;
using testing_support::write_file;

TEST(IsHeicPath, GoesByTheExtensionAlone) {
  // Case does not matter, and only the last extension counts.
  EXPECT_TRUE(is_heic_path("photo.HEIC"));
  EXPECT_TRUE(is_heic_path("dir/scan.Heif"));
  EXPECT_TRUE(is_heic_path("a.b.heic"));
  EXPECT_FALSE(is_heic_path("photo.heic.jpg"));
  // A name that is only ".heic" has no extension, as std::filesystem reads a leading-dot name.
  EXPECT_FALSE(is_heic_path(".heic"));
  EXPECT_FALSE(is_heic_path("dir/.heic"));
  EXPECT_FALSE(is_heic_path("photo.he\xffic"));  // not valid text
  EXPECT_FALSE(is_heic_path("heic"));
}

TEST(OpenAndDecode, ContentWinsOverTheName) {
  TempFolder folder;
  Result<imaging::Image> image = open_and_decode(copy_fixture(folder, "quad.jpg", "picture.png"));
  ASSERT_TRUE(image) << image.error();
  // A JPEG named .png decodes as the JPEG it is: RGB8, 16 wide.
  EXPECT_EQ(image->width, 16u);
  EXPECT_EQ(image->layout, imaging::PixelLayout::Rgb8);
}

TEST(OpenAndDecode, TgaDecodesOnlyUnderItsOwnName) {
  TempFolder folder;
  EXPECT_TRUE(open_and_decode(copy_fixture(folder, "quad.tga", "art.TGA")));
  // TGA has no signature at its start, so under another extension the content is not recognised.
  Result<imaging::Image> unnamed = open_and_decode(copy_fixture(folder, "quad.tga", "art.dat"));
  ASSERT_FALSE(unnamed);
  EXPECT_THAT(unnamed.error(), testing::StartsWith(message("engine.decodeFailed", "")));
}

TEST(OpenAndDecode, TurnsThePictureUprightByItsExif) {
  TempFolder folder;
  Result<imaging::Image> image =
      open_and_decode(copy_fixture(folder, "orient6.jpg", "rotated.jpg"));
  ASSERT_TRUE(image) << image.error();
  // The fixture is stored 16 × 12; its EXIF orientation 6 is a quarter turn, so upright it is 12 ×
  // 16.
  EXPECT_EQ(image->width, 12u);
  EXPECT_EQ(image->height, 16u);
}

// The file with its first bytes overwritten by `head`.
std::filesystem::path with_head(const std::filesystem::path& file, const std::string& head) {
  // Opened for reading and writing, so the file is not truncated and only its first bytes change.
  std::fstream stream(file, std::ios::in | std::ios::out | std::ios::binary);
  stream.write(head.data(), static_cast<std::streamsize>(head.size()));
  EXPECT_TRUE(stream) << file;
  return file;
}

// The file cut to half its length, as an interrupted download leaves it.
std::filesystem::path cut_short(const std::filesystem::path& file) {
  std::filesystem::resize_file(file, std::filesystem::file_size(file) / 2);
  return file;
}

TEST(OpenAndDecode, EachFailureHasItsKey) {
  TempFolder folder;
  // A folder named like a PNG: it fails under engine.detectFailed rather than engine.openFailed.
  std::filesystem::create_directory(folder.root() / "album.png");
  struct Case {
    std::filesystem::path path;
    std::string expected_prefix;
  };
  const std::string damaged =
      message("engine.decodeFailed", R"j({"error":"\u0001decode.damaged\u0001{}"})j");
  const std::string unsupported =
      message("engine.decodeFailed", R"j({"error":"\u0001decode.unsupported\u0001{}"})j");
  const Case cases[] = {
      {folder.root() / "missing.png",
       message("engine.openFailed", R"j({"error":"\u0001system.notFound\u0001{}"})j")},
      {folder.root() / "album.png",
       message("engine.detectFailed", R"j({"error":"\u0001system.isDirectory\u0001{}"})j")},
      // The decoder's own words stay out: the page words what the failure means.
      {write_file(folder, "notes.txt", "plain words, no picture"), unsupported},
      {write_file(folder, "empty.png", ""), damaged},
      {copy_fixture(folder, "header.avif", "photo.avif"), unsupported},
      // Whole pictures named for their format, but without its signature.
      {with_head(copy_fixture(folder, "gif.gif", "old.gif"), "GIF88a"), unsupported},
      {with_head(copy_fixture(folder, "quad.ff", "deep.ff"), "farbfelt"), unsupported},
      {copy_fixture(folder, "damaged.jpg", "damaged.jpg"), damaged},
      {cut_short(copy_fixture(folder, "gif.gif", "cut.gif")), damaged},
      {cut_short(copy_fixture(folder, "quad.jpg", "cut.jpg")), damaged},
      {cut_short(copy_fixture(folder, "quad.png", "cut.png")), damaged},
      {copy_fixture(folder, "bomb.png", "bomb.png"),
       message("engine.decodeFailed", R"j({"error":"image of 100000x100000)j")},
      // A NUL ends the path for the system, which would open "album.png" or "bomb.png" instead.
      {std::string(copy_fixture(folder, "bomb.png", "bomb.png").string() +
                   std::string("\0.jpg", 5)),
       message("engine.openFailed", R"j({"error":"Invalid argument (os error 22)"})j")},
      {std::string(copy_fixture(folder, "bomb.png", "bomb.png").string() +
                   std::string("\0.heic", 6)),
       message("engine.openFailed", R"j({"error":"Invalid argument (os error 22)"})j")},
  };
  for (const Case& c : cases) {
    Result<imaging::Image> image = open_and_decode(c.path);
    ASSERT_FALSE(image) << c.path;
    // Prefix match, since messages such as the image-size one go on past the text listed.
    EXPECT_THAT(image.error(), testing::StartsWith(c.expected_prefix)) << c.path;
  }
}

// A device reads without end and a pipe only what is written into it: both are refused before
// any read, at once and without memory. A pipe without a writer must not hold the job either.
TEST(OpenAndDecode, AnythingButAFileOrFolderIsRefusedBeforeItIsRead) {
  TempFolder folder;
  const std::filesystem::path pipe = folder.root() / "pipe.jpg";
  // A pipe no one writes to; opening it for reading in the usual way would block until a writer
  // appears.
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const std::filesystem::path zero = folder.root() / "zero.png";
  // A link named .png that leads to a device, checked along with the devices themselves.
  std::filesystem::create_symlink("/dev/zero", zero);
  const std::string refused = message(
      "engine.openFailed", R"j({"error":"not a regular file (a device, pipe or socket)"})j");
  for (const std::filesystem::path& path :
       {pipe, zero, std::filesystem::path("/dev/zero"), std::filesystem::path("/dev/urandom")}) {
    // Starts as a failure, so a call that never ran could not pass the checks.
    Result<imaging::Image> image = fail("not run");
    const testing_support::Cost cost =
        testing_support::measure([&] { image = open_and_decode(path); });
    ASSERT_FALSE(image) << path;
    EXPECT_EQ(image.error(), refused) << path;
    EXPECT_LT(cost.milliseconds, 1000.0) << path;
    EXPECT_LT(cost.peak_mib, 64.0) << path;
  }
  // The HEIF reader has its own refusal, in its own words.
  const std::filesystem::path heic_pipe = folder.root() / "pipe.heic";
  ASSERT_EQ(::mkfifo(heic_pipe.c_str(), 0600), 0);
  // A pipe with a .heic name goes to the HEIF reader, which refuses it under the heic.linux key.
  Result<imaging::Image> image = open_and_decode(heic_pipe);
  ASSERT_FALSE(image);
  EXPECT_THAT(image.error(), testing::StartsWith(message("heic.linux", R"j({"error":")j")));
}

TEST(OpenAndDecode, FileLargerThanOneAllocationIsRefused) {
  TempFolder folder;
  // A sparse file: 600 MiB on paper, a PNG signature in front, no disk taken.
  const std::filesystem::path big = write_file(folder, "big.png", "\x89PNG\r\n\x1a\n");
  // 600ull << 20 is 629,145,600 bytes, set by resize_file with nothing written after the 8-byte
  // signature.
  std::filesystem::resize_file(big, 600ull << 20);
  Result<imaging::Image> image = open_and_decode(big);
  ASSERT_FALSE(image);
  EXPECT_THAT(image.error(), testing::StartsWith(message("engine.decodeFailed",
                                                         R"j({"error":"the file is larger)j")));
}

TEST(DecodeHeicWic, HeicFileGivesEightBitRgba) {
  TempFolder folder;
  // The HEIF reader gives 8-bit RGBA, where the JPEG path gives RGB8.
  Result<imaging::Image> image = open_and_decode(copy_fixture(folder, "quad.heic", "photo.HEIC"));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->layout, imaging::PixelLayout::Rgba8);
  EXPECT_EQ(image->width, 16u);
  EXPECT_EQ(image->height, 12u);
}

TEST(DecodeHeicWic, JpegNamedHeicDecodesByContentWithoutOrientation) {
  TempFolder folder;
  // The .heic name sends a JPEG to the HEIF reader: it decodes by content, but as RGBA and 16 ×
  // 12, without the EXIF turn the same fixture gets under a .jpg name.
  Result<imaging::Image> image = open_and_decode(copy_fixture(folder, "orient6.jpg", "photo.heic"));
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->layout, imaging::PixelLayout::Rgba8);
  EXPECT_EQ(image->width, 16u);
  EXPECT_EQ(image->height, 12u);
}

TEST(DecodeHeicWic, UnreadableFileIsTheLocalizedDecoderFailure) {
  TempFolder folder;
  std::filesystem::create_directory(folder.root() / "album.heic");
  // A non-picture, a missing file and a folder: under a HEIF name all three fail in the HEIF
  // reader's words, not with openFailed or detectFailed.
  for (const std::filesystem::path& path :
       {write_file(folder, "notes.heic", "not a picture at all"), folder.root() / "missing.heif",
        folder.root() / "album.heic"}) {
    Result<imaging::Image> image = open_and_decode(path);
    ASSERT_FALSE(image);
    // The component's text, a blank and its code as 0x and eight upper-case hex digits.
    EXPECT_THAT(
        image.error(),
        testing::MatchesRegex("\x01heic\\.linux\x01\\{\"error\":\".+ \\(0x[0-9A-F]{8}\\)\"\\}"));
  }
}

}  // namespace
}  // namespace zorva
