/*
 * Tests write_output, which takes an OutputNames set of candidate paths and writes a byte buffer
 * under the first candidate that is free, returning that path or an error string. Each test builds
 * names with OutputNames::by_default or OutputNames::named inside a TempFolder, calls
 * write_output, then reads the disk back to check the bytes, the chosen name and that nothing else
 * changed. Cases cover folder creation, a bare source name in the current folder, folders that
 * cannot be made, names cut to 255 bytes, a write stopped part way, every number taken, and
 * several threads writing to the same names at once.
 */
#include "engine/output_write.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../support/file_size_limit.h"
#include "../support/temp_folder.h"

namespace zorva {
namespace {

namespace fs = std::filesystem;

// Copies the characters of text into the byte vector form that write_output takes.
std::vector<std::uint8_t> bytes_of(std::string_view text) {
  return std::vector<std::uint8_t>(text.begin(), text.end());
}

// Counts only the entries directly inside folder, without recursing; tests use it to show that a
// failed or partial write left no stray file behind.
std::size_t entries_in(const fs::path& folder) {
  return static_cast<std::size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

TEST(WriteOutput, WritesTheBytesUnderTheFirstFreeName) {
  TempFolder temp;
  // Taking the unnumbered name first makes the "-2" name the first free choice.
  temp.write("photo-zorva.jpg", "older output");
  const OutputNames names =
      OutputNames::by_default(temp.path("photo.png"), std::nullopt, OutFormat::Jpeg);

  const Result<std::string> written = write_output(names, bytes_of("new output"));
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, temp.path("photo-zorva-2.jpg"));
  EXPECT_EQ(TempFolder::read(*written), "new output");
  // The older file keeps its bytes, so the taken name was skipped rather than replaced.
  EXPECT_EQ(TempFolder::read(temp.path("photo-zorva.jpg")), "older output");
}

TEST(WriteOutput, CreatesTheFolderWithItsParents) {
  TempFolder temp;
  // The folder a/b/c does not exist yet, so write_output has to create all three levels before it
  // can write.
  const OutputNames names =
      OutputNames::named(temp.path("photo.png"), temp.path("a/b/c"), "slot", OutFormat::Pdf);
  const Result<std::string> written = write_output(names, bytes_of("%PDF"));
  ASSERT_TRUE(written) << written.error();
  EXPECT_EQ(*written, temp.path("a/b/c/slot.pdf"));
  EXPECT_EQ(TempFolder::read(*written), "%PDF");
}

TEST(WriteOutput, BareSourceNameWritesIntoTheCurrentFolder) {
  TempFolder temp;
  // The working directory is changed only around the one call and restored before any assertion,
  // so a failing ASSERT cannot leave later tests running inside the temp folder.
  const fs::path previous = fs::current_path();
  fs::current_path(temp.root());
  const Result<std::string> written = write_output(
      OutputNames::by_default("photo.png", std::nullopt, OutFormat::Webp), bytes_of("RIFF"));
  fs::current_path(previous);

  ASSERT_TRUE(written) << written.error();
  // The returned path stays relative because the names were built from a bare file name.
  EXPECT_EQ(*written, "photo-zorva.webp");
  EXPECT_EQ(TempFolder::read(temp.root() / "photo-zorva.webp"), "RIFF");
}

TEST(WriteOutput, FolderThatCannotBeCreated) {
  TempFolder temp;
  temp.write("blocked", "a file where the folder should be");
  // A folder path that is itself a file, and one beneath such a file, must both fail at the folder
  // step rather than at the write.
  for (const std::string& folder : {temp.path("blocked"), temp.path("blocked/inner")}) {
    const OutputNames names =
        OutputNames::by_default(temp.path("photo.png"), folder, OutFormat::Jpeg);
    const Result<std::string> written = write_output(names, bytes_of("x"));
    ASSERT_FALSE(written) << folder;
    EXPECT_TRUE(written.error().starts_with("output folder: ")) << written.error();
    EXPECT_TRUE(written.error().ends_with(")")) << written.error();  // "... (os error N)"
  }
  // The file in the way is left untouched, and the root still holds only that one entry.
  EXPECT_EQ(TempFolder::read(temp.path("blocked")), "a file where the folder should be");
  EXPECT_EQ(entries_in(temp.root()), 1u);
}

TEST(WriteOutput, LongNamesAreCutToFitInsteadOfFailing) {
  TempFolder temp;
  // 100 characters of three bytes each pass the cleaning but exceed the file system's 255 bytes;
  // so does a stem of 246 bytes once "-zorva.jpg" follows it.
  std::string name;
  for (int i = 0; i < 100; ++i) name += "\xe4\xb8\xad";
  const OutputNames named = OutputNames::named(temp.path("photo.png"), std::nullopt,
                                               *sanitize_output_name(name), OutFormat::Jpeg);
  const OutputNames by_stem = OutputNames::by_default(temp.path(std::string(246, 's') + ".png"),
                                                      std::nullopt, OutFormat::Jpeg);
  // Each names set is written twice, so each second write must take the next numbered name and
  // still fit in 255 bytes.
  for (const OutputNames* names : {&named, &named, &by_stem, &by_stem}) {
    const Result<std::string> written = write_output(*names, bytes_of("x"));
    ASSERT_TRUE(written) << written.error();
    EXPECT_LE(fs::path(*written).filename().string().size(), 255u) << *written;
    EXPECT_EQ(TempFolder::read(*written), "x");
  }
  EXPECT_EQ(entries_in(temp.root()), 4u);  // each second write took the numbered name
  // 243 bytes of stem plus the 12 bytes of "-zorva-2.jpg" come to exactly 255, so the stem gave
  // way to make room for the number.
  EXPECT_TRUE(fs::exists(temp.path(std::string(243, 's') + "-zorva-2.jpg")));
}

TEST(WriteOutput, FailedWriteLeavesNothingBehind) {
  TempFolder temp;
  const OutputNames names =
      OutputNames::by_default(temp.path("photo.png"), std::nullopt, OutFormat::Jpeg);
  // A file size limit makes the write stop part way, as a full disk would.
  Result<std::string> written = fail("not written");
  {
    // The limit lives only in this block, so it is lifted before the folder is inspected; 5000
    // bytes go past the 1000-byte limit.
    testing::FileSizeLimit limit(1000);
    // Without a working limit the write would succeed and the checks below would fail for the
    // wrong reason.
    ASSERT_TRUE(limit.active());
    written = write_output(names, std::vector<std::uint8_t>(5000, 7));
  }

  ASSERT_FALSE(written);
  // The error carries the operating system's own message and number for the stopped write.
  EXPECT_EQ(written.error(), "write failed: File too large (os error 27)");
  // No entry at all means the partly written file was removed and nothing was left under the
  // output name.
  EXPECT_EQ(entries_in(temp.root()), 0u);
}

TEST(WriteOutput, NeverReplacesAFileWhenEveryNameIsTaken) {
  TempFolder temp;
  temp.write("photo.jpg", "the source");
  // Together with photo.jpg this fills the unnumbered name and every number from 2 to 9999.
  for (int n = 2; n <= 9999; ++n) temp.write("photo-" + std::to_string(n) + ".jpg", "x");
  // The named first choice is the source itself, and every number is taken.
  const OutputNames names =
      OutputNames::named(temp.path("photo.jpg"), std::nullopt, "photo", OutFormat::Jpeg);

  const Result<std::string> written = write_output(names, bytes_of("would replace the source"));
  ASSERT_FALSE(written);
  // The failure is the same error that OutputNames reports for an exhausted set of choices.
  EXPECT_EQ(written.error(), names.all_taken_error());
  // Neither the source nor the last numbered file was touched.
  EXPECT_EQ(TempFolder::read(temp.path("photo.jpg")), "the source");
  EXPECT_EQ(TempFolder::read(temp.path("photo-9999.jpg")), "x");
}

TEST(WriteOutput, RacingWritersEachGetTheirOwnFile) {
  TempFolder temp;
  constexpr int kWriters = 4;
  constexpr int kOutputsEach = 40;
  // All writers share one OutputNames, so every thread tries the same sequence of candidate paths.
  const OutputNames names =
      OutputNames::by_default(temp.path("photo.png"), temp.path("out"), OutFormat::Jpeg);

  // Every writer checks the same names at the same time; each output must still land in a file of
  // its own with its own bytes.
  std::vector<std::vector<Result<std::string>>> results(kWriters);
  std::vector<std::thread> writers;
  for (int w = 0; w < kWriters; ++w) {
    // w is captured by value so each thread keeps its own index; results[w] is only touched by
    // thread w, so the pushes need no lock.
    writers.emplace_back([&, w] {
      for (int i = 0; i < kOutputsEach; ++i) {
        const std::string content = std::to_string(w) + ":" + std::to_string(i);
        results[w].push_back(write_output(names, bytes_of(content)));
      }
    });
  }
  for (std::thread& writer : writers) writer.join();

  std::set<std::string> paths;
  for (int w = 0; w < kWriters; ++w) {
    for (int i = 0; i < kOutputsEach; ++i) {
      const Result<std::string>& written = results[w][i];
      ASSERT_TRUE(written) << written.error();
      // insert returns false on a duplicate, which would mean two writes claimed the same path.
      EXPECT_TRUE(paths.insert(*written).second) << "written twice: " << *written;
      // The text "w:i" names the writer and its output, so a file overwritten by another thread
      // would show the wrong content.
      EXPECT_EQ(TempFolder::read(*written), std::to_string(w) + ":" + std::to_string(i));
    }
  }
  // 4 × 40 = 160 entries: exactly one file per output and nothing left over.
  EXPECT_EQ(entries_in(temp.path("out")), std::size_t{kWriters * kOutputsEach});
  // No number was skipped: the outputs fill 1 … n.
  for (int n = 1; n <= kWriters * kOutputsEach; ++n) {
    // Choice 1 is the unnumbered name and choices 2 to 160 the numbered ones, so every one of them
    // must have been used.
    EXPECT_TRUE(paths.contains(names.choice(n).string())) << n;
  }
}

}  // namespace
}  // namespace zorva
