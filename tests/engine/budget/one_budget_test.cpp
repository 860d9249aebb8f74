// Calls on small files that decode to images as large as the cap or larger: every pixel buffer a
// call holds at once counts against the one budget, so none of them may pass 800 MB at its peak,
// a refusal names the limit, and a file that cannot be held fails only its own item of a batch.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "../../support/peak_memory.h"
#include "../../support/temp_folder.h"
#include "base/localized_message.h"
#include "engine/batch.h"
#include "engine/check.h"
#include "engine/pictures.h"
#include "engine/process_file.h"
#include "engine/signature.h"
#include "large_files.h"

namespace zorva {
namespace {

using testing::HasSubstr;
using testing::StartsWith;
using testing_support::measure;

constexpr double kMostMiB = 800e6 / (1 << 20);  // 800 MB
const std::string kLimit = "limit of 536870912";

// The grey JPEG of 23160 x 23160 pixels (536,385,600 bytes, just under the cap) and its turned
// twin, made once for every test that needs them.
constexpr std::uint32_t kGreySide = 23160;
const large_files::Bytes& grey_jpeg(int orientation = 1) {
  static const large_files::Bytes upright = large_files::grey_jpeg(kGreySide);
  static const large_files::Bytes turned = large_files::grey_jpeg(kGreySide, 6);
  return orientation == 1 ? upright : turned;
}

// A black RGB PNG of 13370 x 13370 pixels: 536,266,700 bytes decoded.
const large_files::Bytes& black_png() {
  static const large_files::Bytes png = large_files::black_png(13370, 13370);
  return png;
}

std::string write(const TempFolder& folder, const std::string& name,
                  const large_files::Bytes& bytes) {
  folder.write(name, std::string(bytes.begin(), bytes.end()));
  return folder.path(name);
}

std::string photo(const TempFolder& folder, const std::string& name) {
  const std::filesystem::path to = folder.root() / name;
  std::filesystem::copy_file(
      std::filesystem::path(ZORVA_FIXTURES) / "photos" / "landscape_2mp_1632x1224.jpg", to);
  return to.string();
}

Options options(OutFormat format, std::optional<std::uint32_t> max_kb = std::nullopt) {
  Options out;
  out.format = format;
  out.maxKb = max_kb;
  return out;
}

std::size_t files_in(const TempFolder& folder) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(folder.root()),
                                                std::filesystem::directory_iterator()));
}

TEST(OneBudget, HeicGridIsMeasuredByItsDeclaredSizeBeforeAnythingIsDecoded) {
  TempFolder folder;
  // 32 x 32 tiles of 512 pixels pass libheif's own limit on a side; 22 x 22 pass the budget with
  // libheif's planes and its RGBA beside the image; one tile is an ordinary picture.
  for (int tiles : {32, 22}) {
    SCOPED_TRACE(tiles);
    const std::string path = write(folder, "grid.heic", large_files::heic_grid(tiles));
    Result<CheckReport> report = Failure{};
    const auto cost = measure([&] { report = check_against_target(path, Target{}); });
    ASSERT_FALSE(report);
    EXPECT_THAT(report.error(), StartsWith("HEIC image too large to hold: "));
    EXPECT_LT(cost.peak_mib, 64);
  }
  const std::string one = write(folder, "one.heic", large_files::heic_grid(1));
  Result<CheckReport> report = check_against_target(one, Target{});
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->width, 512u);
  EXPECT_EQ(report->height, 512u);
}

TEST(OneBudget, JpegNamedHeicIsWidenedToRgbaOnlyWhenThatFits) {
  TempFolder folder;
  const std::string path = write(folder, "grey.heic", grey_jpeg());
  Result<CheckReport> report = Failure{};
  const auto cost = measure([&] { report = check_against_target(path, Target{}); });
  ASSERT_FALSE(report);
  EXPECT_THAT(report.error(), StartsWith("HEIC image too large to hold: "));
  EXPECT_THAT(report.error(), HasSubstr(kLimit));
  EXPECT_LT(cost.peak_mib, kMostMiB);
}

TEST(OneBudget, TurnedCopyCountsWithTheImage) {
  TempFolder folder;
  const std::string path = write(folder, "turned.jpg", grey_jpeg(6));
  Result<CheckReport> report = Failure{};
  const auto cost = measure([&] { report = check_against_target(path, Target{}); });
  ASSERT_FALSE(report);
  EXPECT_THAT(report.error(), HasSubstr(kLimit));
  EXPECT_LT(cost.peak_mib, kMostMiB);
}

TEST(OneBudget, ConversionForTheEncoderCountsWithTheImage) {
  TempFolder folder;
  const std::string path = write(folder, "grey.jpg", grey_jpeg());
  Result<CompressRow> row = Failure{};
  const auto cost =
      measure([&] { row = process_file(path, std::nullopt, options(OutFormat::Jpeg, 200)); });
  ASSERT_FALSE(row);
  EXPECT_THAT(row.error(), HasSubstr(kLimit));
  EXPECT_EQ(files_in(folder), 1u);  // no output
  EXPECT_LT(cost.peak_mib, kMostMiB);
}

TEST(OneBudget, FileTooLargeToConvertFailsOnlyItsItemOfTheBatch) {
  TempFolder folder;
  BatchArgs batch;
  batch.files = {photo(folder, "before.jpg"), write(folder, "grey.jpg", grey_jpeg()),
                 photo(folder, "after.jpg")};
  batch.options = options(OutFormat::Png);
  std::vector<CompressItem> items;
  const auto cost = measure([&] { items = run_batch_job(batch, [](const CompressItem&) {}); });
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[0].result);
  ASSERT_TRUE(items[1].error);
  EXPECT_THAT(*items[1].error, HasSubstr(kLimit));
  ASSERT_TRUE(items[2].result) << items[2].error.value_or("");
  EXPECT_EQ(items[2].result->width, 1632u);
  EXPECT_LT(cost.peak_mib, kMostMiB);
}

TEST(OneBudget, LibwebpsOwnCopyOfALosslessImageCountsWithIt) {
  TempFolder folder;
  const std::string path = write(folder, "flat.webp", large_files::flat_lossless_webp(13370));
  Result<CheckReport> report = Failure{};
  const auto cost = measure([&] { report = check_against_target(path, Target{}); });
  ASSERT_FALSE(report);
  EXPECT_THAT(report.error(), HasSubstr(kLimit));
  EXPECT_LT(cost.peak_mib, kMostMiB);
  // The same picture at a size whose copy fits beside it decodes.
  const std::string small = write(folder, "small.webp", large_files::flat_lossless_webp(300));
  Result<CheckReport> decoded = check_against_target(small, Target{});
  ASSERT_TRUE(decoded) << decoded.error();
  EXPECT_EQ(decoded->width, 300u);
}

TEST(OneBudget, OpenExrHalvesAreNeverHeldWholeBesideTheImage) {
  TempFolder folder;
  const std::string path = folder.path("wide.exr");
  large_files::write_exr(path, 8192, 4080);
  Result<CheckReport> report = Failure{};
  const auto cost = measure([&] { report = check_against_target(path, Target{}); });
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->width, 8192u);
  EXPECT_EQ(report->height, 4080u);
  // The float image is 8192 x 4080 x 12 bytes (382 MiB); a whole copy in halves would add 255.
  EXPECT_LT(cost.peak_mib, 382 + 64);
}

TEST(OneBudget, BatchReadsAheadOnlyWhatTheBudgetLeaves) {
  TempFolder folder;
  // Two files as large as the budget: the second is never read ahead. Then two that fit it one at
  // a time but not together (300 and 243 MB): whichever is refused first, neither fails for it.
  const std::vector<std::vector<std::string>> batches = {
      {write(folder, "first.png", black_png()), write(folder, "second.png", black_png())},
      {write(folder, "third.png", large_files::black_png(10000, 10000)),
       write(folder, "fourth.png", large_files::black_png(9000, 9000))}};
  for (const auto& files : batches) {
    BatchArgs batch;
    batch.files = files;
    batch.options = options(OutFormat::Jpeg);
    std::vector<CompressItem> items;
    const auto cost = measure([&] { items = run_batch_job(batch, [](const CompressItem&) {}); });
    ASSERT_EQ(items.size(), 2u);
    for (const CompressItem& item : items)
      EXPECT_TRUE(item.result) << item.file << ": " << item.error.value_or("");
    EXPECT_LT(cost.peak_mib, kMostMiB);
  }
}

TEST(OneBudget, CompressKeepsNoSecondCopyOfAGifScreen) {
  TempFolder folder;
  const std::string path = write(folder, "screen.gif", large_files::gif_screen(11585));
  Result<CompressRow> row = Failure{};
  const auto cost =
      measure([&] { row = process_file(path, std::nullopt, options(OutFormat::Jpeg, 200)); });
  // The screen is held once, narrowed to RGB in its own buffer; no smaller copy fits beside it.
  ASSERT_FALSE(row);
  EXPECT_THAT(row.error(), HasSubstr(kLimit));
  EXPECT_LT(cost.peak_mib, kMostMiB);
}

TEST(OneBudget, ExactSizeIsRefusedWhenItsCanvasOrItsFileDoesNotFit) {
  TempFolder folder;
  const std::string path = write(folder, "dot.png", large_files::black_png(1, 1));
  Options exact = options(OutFormat::Bmp);
  exact.fit = Fit::Exact;
  struct Case {
    std::uint32_t side;
    const char* error;  // how the refusal starts; none when the run succeeds
  };
  // 13377 x 13377 x 3 bytes of canvas pass the cap beside the resize's own row of them; a BMP of
  // 10000 x 10000 (300 MB) does not fit beside its canvas; one of 6000 x 6000 (108 MB) does.
  for (const Case& k : {Case{13377, "image of 13377x13377 pixels needs "},
                        Case{10000, "bmp encode failed: image of 10000x10000 pixels needs "},
                        Case{6000, nullptr}}) {
    SCOPED_TRACE(k.side);
    exact.width = exact.height = k.side;
    Result<CompressRow> row = Failure{};
    const auto cost = measure([&] { row = process_file(path, std::nullopt, exact); });
    if (k.error != nullptr) {
      ASSERT_FALSE(row);
      EXPECT_THAT(row.error(), StartsWith(k.error));
      EXPECT_THAT(row.error(), HasSubstr(kLimit));
    } else {
      ASSERT_TRUE(row) << row.error();
      EXPECT_EQ(row->width, k.side);
    }
    EXPECT_LT(cost.peak_mib, kMostMiB);
  }
}

TEST(OneBudget, SignaturePreviewAndComparisonHoldTheirCopiesInTheBudget) {
  TempFolder folder;
  const std::string path = write(folder, "large.png", black_png());
  Result<imaging::Bytes> picture = Failure{};
  const auto preview = measure([&] { picture = signature_preview_image(path, 440); });
  ASSERT_FALSE(picture);
  EXPECT_THAT(picture.error(), HasSubstr(kLimit));
  EXPECT_LT(preview.peak_mib, kMostMiB);
  const auto compare = measure([&] { picture = compare_images(path, path, std::nullopt, 440); });
  ASSERT_FALSE(picture);
  EXPECT_THAT(picture.error(), HasSubstr(kLimit));
  EXPECT_LT(compare.peak_mib, kMostMiB);
}

// The process may hold only this much more address space for the scope's life.
class AddressSpaceLimit {
 public:
  explicit AddressSpaceLimit(std::uint64_t more_bytes) {
    getrlimit(RLIMIT_AS, &before_);
    std::ifstream status("/proc/self/status");
    std::string line;
    std::uint64_t size_kib = 0;
    while (std::getline(status, line))
      if (line.rfind("VmSize:", 0) == 0) size_kib = std::stoull(line.substr(7));
    rlimit lowered = before_;
    lowered.rlim_cur = size_kib * 1024 + more_bytes;
    setrlimit(RLIMIT_AS, &lowered);
  }
  ~AddressSpaceLimit() { setrlimit(RLIMIT_AS, &before_); }

 private:
  rlimit before_{};
};

TEST(OneBudget, ItemThatRunsOutOfMemoryFailsAloneAndTheBatchGoesOn) {
  TempFolder folder;
  BatchArgs batch;
  batch.files = {photo(folder, "before.jpg"), write(folder, "large.png", black_png()),
                 photo(folder, "after.jpg")};
  batch.options = options(OutFormat::Jpeg, 100);
  std::vector<CompressItem> items;
  {
    // Room for the photos, not for the large picture: the system refuses it before the budget.
    const AddressSpaceLimit limit(320u << 20);
    items = run_batch_job(batch, [](const CompressItem&) {});
  }
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[0].result) << items[0].error.value_or("");
  EXPECT_EQ(items[1].error, localized_message("engine.outOfMemory"));
  EXPECT_TRUE(items[2].result) << items[2].error.value_or("");
}

}  // namespace
}  // namespace zorva
