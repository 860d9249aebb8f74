/*
 * Tests the folder listing and the folder check built on it. list_folder keeps regular image
 * files, or links to them, whose extension is accepted in any case, sorted by compare_file_names
 * on lower-cased file-name bytes. check_folder_walk checks each listed file against a Target and
 * tallies passed, failed and unreadable rows with their total size. Failures come back as
 * localized message strings built by message().
 */
#include "engine/folder_check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "decode_fixtures.h"
#include "product/product.h"

// Targets are written with designated initializers, naming only the limits a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zorva {
namespace {

using testing_support::copy_fixture;
using testing_support::message;
using testing_support::pdf_of_size;
using testing_support::write_file;

// Gives file names only, and an empty list after a failed EXPECT, so a listing error fails the
// test without stopping it.
std::vector<std::string> listed_names(const std::filesystem::path& folder) {
  Result<std::vector<std::filesystem::path>> paths = list_folder(folder);
  EXPECT_TRUE(paths) << paths.error();
  std::vector<std::string> names;
  if (paths) {
    for (const auto& path : *paths) names.push_back(path.filename().string());
  }
  return names;
}

TEST(ListFolder, KeepsImageFilesInCaseBlindOrder) {
  TempFolder folder;
  for (const char* name :
       {"Zebra.gif", "apple.png", "b.PDF", "Photo.jpg", "a.jpg.png", "a.jpg", "PHOTO2.JPG"}) {
    write_file(folder, name, "x");
  }
  // Lower-cased bytes decide: "a.jpg" is a prefix of "a.jpg.png" so it comes first, "a.jpg.png"
  // precedes "apple.png" as '.' (0x2E) < 'p', and "photo.jpg" precedes "photo2.jpg" as '.' < '2'.
  EXPECT_THAT(listed_names(folder.root()),
              testing::ElementsAre("a.jpg", "a.jpg.png", "apple.png", "b.PDF", "Photo.jpg",
                                   "PHOTO2.JPG", "Zebra.gif"));
}

TEST(ListFolder, LeavesOutEverythingElse) {
  TempFolder folder;
  std::filesystem::create_directory(folder.root() / "holiday.jpg");  // a folder, however named
  for (const char* name :
       {"notes.txt", "notes.avif", "anim.apng", "scan.pam", ".jpg", "README", "photo.jp\xff"}) {
    write_file(folder, name, "x");
  }
  write_file(folder, "kept.tga", "x");
  // A link to an image file is kept under the link's own name; a link to nothing or to a folder is
  // left out.
  std::filesystem::create_symlink(folder.root() / "kept.tga", folder.root() / "link.png");
  std::filesystem::create_symlink(folder.root() / "nowhere", folder.root() / "dangling.png");
  std::filesystem::create_directory_symlink(folder.root() / "holiday.jpg",
                                            folder.root() / "dir-link.png");
  EXPECT_THAT(listed_names(folder.root()), testing::ElementsAre("kept.tga", "link.png"));
}

TEST(ListFolder, EveryAcceptedExtensionInAnyCase) {
  TempFolder folder;
  std::vector<std::string> extensions(std::begin(product::kImageExtensions),
                                      std::end(product::kImageExtensions));
  extensions.push_back("pdf");
  for (std::size_t i = 0; i < extensions.size(); ++i) {
    std::string upper = extensions[i];
    // Odd indices use the upper-case extension and even ones the lower; f100, f101, … keep every
    // name unique, so each file must be listed.
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::string name = "f";
    name += std::to_string(100 + i);
    name += '.';
    name += i % 2 ? upper : extensions[i];
    write_file(folder, name, "x");
  }
  EXPECT_EQ(listed_names(folder.root()).size(), extensions.size());
}

TEST(CompareFileNames, LowerCasesFullyAndComparesBytes) {
  EXPECT_TRUE(compare_file_names("dir/a.jpg", "other/a.jpg.png"));
  EXPECT_FALSE(compare_file_names("a.jpg.png", "a.jpg"));
  EXPECT_TRUE(compare_file_names("Zeta/apple.png", "b.PDF"));  // only the file name counts
  // Equal keys return false both ways, as a strict weak order requires.
  EXPECT_FALSE(compare_file_names("Photo.jpg", "photo.jpg"));  // equal keys: neither first
  EXPECT_FALSE(compare_file_names("photo.jpg", "Photo.jpg"));
  EXPECT_FALSE(compare_file_names("Éclair.png", "zebra.png"));   // é (0xC3 0xA9) after z
  // Non-ASCII letters are lower-cased too: "ÉCLAIR.png" becomes "éclair.png", which precedes
  // "éclair2.png" as '.' < '2'.
  EXPECT_TRUE(compare_file_names("ÉCLAIR.png", "éclair2.png"));  // "é" lower-cased first
}

TEST(ListFolder, MissingFolderFails) {
  TempFolder folder;
  Result<std::vector<std::filesystem::path>> paths = list_folder(folder.root() / "absent");
  ASSERT_FALSE(paths);
  EXPECT_EQ(paths.error(),
            message("folder.readFailed", R"j({"error":"\u0001system.notFound\u0001{}"})j"));

  // A folder path holding a NUL byte is not the folder named by the text before it.
  write_file(folder, "a.png", "x");
  // std::string("\0/sub", 5) keeps the NUL and the text after it in the path, and the listing
  // fails with os error 22.
  Result<std::vector<std::filesystem::path>> nul =
      list_folder(folder.root().string() + std::string("\0/sub", 5));
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(),
            message("folder.readFailed", R"j({"error":"Invalid argument (os error 22)"})j"));
}

TEST(CheckFolderWalk, EmptyOrImagelessFolderGivesAnEmptyReport) {
  TempFolder folder;
  std::filesystem::create_directory(folder.root() / "sub");
  write_file(folder, "readme.txt", "hello");
  Result<FolderReport> report = check_folder_walk(folder.root(), Target{.maxKb = 10});
  ASSERT_TRUE(report) << report.error();
  EXPECT_TRUE(report->rows.empty());
  // Summing the three counts and the byte total checks that all four are zero in one comparison.
  EXPECT_EQ(report->passed + report->failed + report->unreadable + report->totalBytes, 0u);
  EXPECT_EQ(report->folder, folder.root().string());
}

TEST(CheckFolderWalk, CountsPassedFailedAndUnreadableRows) {
  TempFolder folder;
  // The a-, b-, c-, d- prefixes fix the row order that the indexes below rely on.
  const auto good = copy_fixture(folder, "quad.png", "a-good.png");
  const auto wide = copy_fixture(folder, "quad.jpg", "b-wide.jpg");
  const auto damaged = copy_fixture(folder, "damaged.jpg", "c-damaged.jpg");
  const auto pdf = pdf_of_size(folder, "d-form.pdf", 700);
  // 16 x 12 images: the PNG passes at most 16 wide; the JPEG is judged by the same limits.
  Result<FolderReport> report = check_folder_walk(folder.root(), Target{.width = 16});
  ASSERT_TRUE(report) << report.error();
  ASSERT_EQ(report->rows.size(), 4u);

  const FolderRow& png = report->rows[0];
  EXPECT_EQ(png.name, "a-good.png");
  EXPECT_EQ(png.file, good.string());
  ASSERT_TRUE(png.report);
  EXPECT_FALSE(png.error);
  EXPECT_TRUE(png.report->pass);

  const FolderRow& broken = report->rows[2];
  EXPECT_EQ(broken.name, "c-damaged.jpg");
  EXPECT_FALSE(broken.report);
  ASSERT_TRUE(broken.error);
  // The damaged file is a row with an error instead of a report, and its size is still recorded.
  EXPECT_THAT(*broken.error, testing::StartsWith(message("engine.decodeFailed", "")));
  EXPECT_EQ(broken.bytes, std::filesystem::file_size(damaged));

  const FolderRow& form = report->rows[3];
  ASSERT_TRUE(form.report);
  EXPECT_EQ(form.report->format, "PDF");
  EXPECT_THAT(form.report->notes, testing::ElementsAre(message("check.pdfPixels")));

  EXPECT_EQ(report->passed, 3u);
  EXPECT_EQ(report->failed, 0u);
  EXPECT_EQ(report->unreadable, 1u);
  // The total includes the unreadable file's bytes and the PDF's exact 700.
  EXPECT_EQ(report->totalBytes, std::filesystem::file_size(good) +
                                    std::filesystem::file_size(wide) +
                                    std::filesystem::file_size(damaged) + 700);

  // At 15 wide both 16-pixel images fail, the damaged file stays unreadable and the PDF still
  // passes.
  Result<FolderReport> strict = check_folder_walk(folder.root(), Target{.width = 15});
  ASSERT_TRUE(strict) << strict.error();
  EXPECT_EQ(strict->passed, 1u);  // only the PDF, whose pixels are not judged
  EXPECT_EQ(strict->failed, 2u);
  EXPECT_EQ(strict->unreadable, 1u);
}

TEST(CheckFolderWalk, NamesThatAreNotValidTextShowReplacementCharacters) {
  TempFolder folder;
  copy_fixture(folder, "quad.png", "bad\xff.png");
  Result<FolderReport> report = check_folder_walk(folder.root(), Target{});
  ASSERT_TRUE(report) << report.error();
  ASSERT_EQ(report->rows.size(), 1u);
  // The 0xFF byte shows as U+FFFD, encoded EF BF BD, in the name and the full path alike.
  EXPECT_EQ(report->rows[0].name, "bad\xEF\xBF\xBD.png");
  EXPECT_EQ(report->rows[0].file, folder.root().string() + "/bad\xEF\xBF\xBD.png");
  ASSERT_TRUE(report->rows[0].report);
  // The report inside the row names the file by the same replaced path.
  EXPECT_EQ(report->rows[0].report->file, report->rows[0].file);
}

TEST(CheckFolderWalk, MissingFolderFailsTheWholeCall) {
  TempFolder folder;
  // A folder that cannot be read is an error of the whole call, not an empty report.
  Result<FolderReport> report = check_folder_walk(folder.root() / "absent", Target{});
  ASSERT_FALSE(report);
  EXPECT_THAT(report.error(), testing::StartsWith(message("folder.readFailed", "")));
}

}  // namespace
}  // namespace zorva
