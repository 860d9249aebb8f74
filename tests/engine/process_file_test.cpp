/*
 * Tests process_file, which takes a source path, an optional output folder and Options, and
 * returns a CompressRow or an error. Each expected value is built by calling open_and_decode,
 * compress_to_target or localized_message directly, so the tests check that process_file agrees
 * with them. On top of that they check the output name it picks, the byte counts it measures and
 * how it handles folders. After failures they count what is in the temporary folder to show that
 * no file or folder was left behind.
 */
#include "engine/process_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "../support/temp_folder.h"
#include "base/localized_message.h"
#include "engine/compress.h"
#include "engine/open_and_decode.h"
#include "imaging/encoders.h"
#include "probe.h"

namespace zorva {
namespace {

namespace fs = std::filesystem;

// A PNG photo-like source of the given size, written into `temp` as `name`.
std::string write_png_source(const TempFolder& temp, const std::string& name, std::uint32_t w,
                             std::uint32_t h) {
  const Result<imaging::Bytes> png = imaging::encode_png(probe::photo(w, h));
  EXPECT_TRUE(png) << png.error();
  temp.write(name, std::string(png->begin(), png->end()));
  return temp.path(name);
}

// Counts only the direct entries of folder, not those inside nested folders, so a created output
// folder counts as one.
std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(ProcessFile, RowReportsTheWrittenOutput) {
  TempFolder temp;
  const std::string source = write_png_source(temp, "photo.png", 320, 200);
  Options options;
  options.maxKb = 20;
  options.minKb = 5;
  options.width = 160;

  // With no output folder the file goes beside the source as the source stem plus -zorva, with a
  // .jpg extension when no format is set.
  const Result<CompressRow> row = process_file(source, std::nullopt, options);
  ASSERT_TRUE(row) << row.error();

  // The row is the compress outcome of the decoded source, plus what the run itself measured.
  const Result<CompressOutcome> expected = compress_to_target(*open_and_decode(source), options);
  ASSERT_TRUE(expected) << expected.error();
  EXPECT_EQ(row->input, source);
  EXPECT_EQ(row->output, temp.path("photo-zorva.jpg"));
  EXPECT_EQ(row->inBytes, fs::file_size(source));
  EXPECT_EQ(row->outBytes, fs::file_size(row->output));
  EXPECT_EQ(TempFolder::read(row->output),
            std::string(expected->bytes.begin(), expected->bytes.end()));
  EXPECT_EQ(row->quality, expected->quality);
  // Only the width 160 is asked for, so 320 × 200 keeps its aspect ratio and comes out as 160 ×
  // 100.
  EXPECT_EQ(row->width, 160u);
  EXPECT_EQ(row->height, 100u);
  EXPECT_EQ(row->notes, expected->notes);
  EXPECT_EQ(row->sizeCounts, expected->sizeCounts);
  EXPECT_EQ(row->warning, expected->warning);
  EXPECT_EQ(row->verdict, expected->verdict);
  EXPECT_EQ(row->floorMissed, expected->floorMissed);

  // Decoding the expected bytes shows that they form a real JPEG of the width asked for, not just
  // bytes equal to the row's.
  const std::optional<probe::Decoded> written =
      probe::decode_jpeg(std::span(expected->bytes.data(), expected->bytes.size()));
  ASSERT_TRUE(written);
  EXPECT_EQ(written->width, 160u);
}

TEST(ProcessFile, EachRunTakesTheNextFreeName) {
  TempFolder temp;
  const std::string source = write_png_source(temp, "photo.png", 64, 48);
  Options options;
  options.format = OutFormat::Tiff;
  options.outputName = "  passport: photo?.  ";
  const std::string out = temp.path("out/nested");

  // The given name loses its outer spaces and its trailing dot, ':' and '?' become '-', and later
  // runs add -2 and -3 before the extension; the nested folder is created by the first run.
  const std::string expected[] = {temp.path("out/nested/passport- photo-.tif"),
                                  temp.path("out/nested/passport- photo--2.tif"),
                                  temp.path("out/nested/passport- photo--3.tif")};
  for (const std::string& path : expected) {
    const Result<CompressRow> row = process_file(source, out, options);
    ASSERT_TRUE(row) << row.error();
    EXPECT_EQ(row->output, path);
    EXPECT_EQ(row->outBytes, fs::file_size(path));
    EXPECT_FALSE(row->quality);  // lossless
  }

  // A named output never replaces its own source.
  options.format = OutFormat::Png;
  options.outputName = "photo";
  const Result<CompressRow> beside = process_file(source, std::nullopt, options);
  ASSERT_TRUE(beside) << beside.error();
  // A PNG named photo beside photo.png would land on the source itself, so the next free name,
  // photo-2.png, is taken.
  EXPECT_EQ(beside->output, temp.path("photo-2.png"));
}

TEST(ProcessFile, FailuresBeforeTheWriteCreateNothing) {
  TempFolder temp;
  temp.write("notes.png", "not an image at all");
  const std::string photo = write_png_source(temp, "photo.png", 200, 200);
  // A JPEG that ends half-way: its first rows are decoded, and may be encoded, before it fails.
  const Result<imaging::Bytes> jpeg = imaging::encode_jpeg(probe::photo(300, 200), 90);
  ASSERT_TRUE(jpeg);
  temp.write("cut.jpg", std::string(jpeg->begin(), jpeg->begin() + jpeg->size() / 2));
  Options small_jpeg;
  small_jpeg.maxKb = 10;
  Options lossless_tiny;
  lossless_tiny.format = OutFormat::Png;
  lossless_tiny.maxKb = 1;

  // Each failure stops before anything is written: a missing file, undecodable bytes, a path cut
  // by a NUL, a lossless target too small to reach, and a truncated JPEG.
  const struct {
    std::string source;
    Options options;
    std::string error;
  } cases[] = {
      {temp.path("missing.png"), Options{},
       localized_message("engine.statFailed", {{"error", localized_message("system.notFound")}})},
      {temp.path("notes.png"), Options{}, open_and_decode(temp.path("notes.png")).error()},
      // The text before the NUL names photo.png; the whole path names no file.
      {photo + std::string("\0.png", 5), Options{},
       localized_message("engine.statFailed", {{"error", "Invalid argument (os error 22)"}})},
      {photo, lossless_tiny, compress_to_target(*open_and_decode(photo), lossless_tiny).error()},
      {temp.path("cut.jpg"), small_jpeg, open_and_decode(temp.path("cut.jpg")).error()},
  };
  for (const auto& c : cases) {
    // An empty expected error would let an empty error from process_file pass unnoticed.
    ASSERT_FALSE(c.error.empty());
    const Result<CompressRow> row = process_file(c.source, temp.path("out"), c.options);
    ASSERT_FALSE(row) << c.source;
    EXPECT_EQ(row.error(), c.error);
  }
  // The output folder is created only once a file is ready to write, so none of these failures
  // makes it.
  EXPECT_FALSE(fs::exists(temp.path("out")));
  // Three entries: notes.png, photo.png and cut.jpg.
  EXPECT_EQ(entries_in(temp.root()), 3u);
}

TEST(ProcessFile, OutputFolderFailure) {
  TempFolder temp;
  const std::string source = write_png_source(temp, "photo.png", 32, 32);
  temp.write("file", "x");
  const Result<CompressRow> row = process_file(source, temp.path("file"), Options{});
  ASSERT_FALSE(row);
  // A regular file named file stands where the folder would be, so the error carries the system's
  // wording and number.
  EXPECT_EQ(row.error(), "output folder: Not a directory (os error 20)");
  // Two entries, photo.png and file: nothing was written beside them.
  EXPECT_EQ(entries_in(temp.root()), 2u);

  // An outDir holding a NUL byte is refused before any folder is made from the text before it.
  const Result<CompressRow> nul =
      process_file(source, temp.path("out") + std::string("\0/elsewhere", 11), Options{});
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(), "output folder: Invalid argument (os error 22)");
  EXPECT_EQ(entries_in(temp.root()), 2u);
}

}  // namespace
}  // namespace zorva
