/*
 * Tests check_against_target, which judges one file against a Target and returns a CheckReport.
 * The report holds the detected format, the upright size, the byte count, a list of clauses with
 * message text and a pass flag, notes, and a verdict on whether the size lies inside the limits
 * when a KB is 1,000 or 1,024 bytes. Each case copies or writes a fixture into a TempFolder, runs
 * the check once and compares the report's messages, built by message from a key and JSON
 * arguments. A failure comes back as the Result's error in place of a report.
 */
#include "engine/check.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "decode_fixtures.h"

// Targets are written with designated initializers, naming only the limits a case sets.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace zorva {
namespace {

using testing_support::copy_fixture;
using testing_support::message;
using testing_support::pdf_of_size;
using testing_support::write_file;

// Collects clause texts in report order, so a whole report can be matched with ElementsAre.
std::vector<std::string> texts(const std::vector<Clause>& clauses) {
  std::vector<std::string> out;
  for (const Clause& clause : clauses) out.push_back(clause.text);
  return out;
}

// Pass flags in the same order as texts, so the two lists line up index by index.
std::vector<bool> passes(const std::vector<Clause>& clauses) {
  std::vector<bool> out;
  for (const Clause& clause : clauses) out.push_back(clause.pass);
  return out;
}

// A Target that sets only fit gives no width, height, size or format to judge, so there are no
// clauses and the report passes; format, size and path still describe the file.
TEST(CheckAgainstTarget, FitAloneJudgesNothing) {
  TempFolder folder;
  Result<CheckReport> report =
      check_against_target(copy_fixture(folder, "quad.png", "a.png"), Target{.fit = Fit::Exact});
  ASSERT_TRUE(report) << report.error();
  EXPECT_TRUE(report->pass);
  EXPECT_TRUE(report->clauses.empty());
  EXPECT_TRUE(report->notes.empty());
  EXPECT_FALSE(report->countVerdict);
  EXPECT_EQ(report->format, "PNG");
  EXPECT_EQ(report->width, 16u);
  EXPECT_EQ(report->height, 12u);
  EXPECT_EQ(report->file, (folder.root() / "a.png").string());
  EXPECT_EQ(report->bytes, std::filesystem::file_size(folder.root() / "a.png"));
}

// A 102,000-byte file against a window of exactly 100 KB. Counted at 1,024 the maximum (102,400)
// passes but the minimum fails; counted at 1,000 the maximum (100,000) fails. No count fits, and
// the note says the maximum was counted at 1,024.
TEST(CheckAgainstTarget, NarrowWindowCountsTheMaximumAt1024) {
  TempFolder folder;
  Result<CheckReport> report = check_against_target(pdf_of_size(folder, "form.pdf", 102000),
                                                    Target{.minKb = 100, .maxKb = 100});
  ASSERT_TRUE(report) << report.error();
  EXPECT_THAT(report->notes,
              testing::ElementsAre(message("row.rangeNarrow", R"({"bytes":"1024","max":"100"})")));
  EXPECT_THAT(texts(report->clauses),
              testing::ElementsAre(message("check.size.max", R"({"bytes":"1024","max":"100"})"),
                                   message("check.size.min", R"({"bytes":"1024","min":"100"})")));
  EXPECT_THAT(passes(report->clauses), testing::ElementsAre(true, false));
  EXPECT_FALSE(report->pass);
  EXPECT_EQ(report->countVerdict, message("count.neither"));
  // 102,000 / 1,024 is 99.6 and is shown as 99, so the binary count is rounded down; 102,000 /
  // 1,000 gives 102.
  EXPECT_EQ(
      report->sizeCounts,
      message("row.bothCounts",
              R"({"binary":"99","binaryBytes":"1024","decimal":"102","decimalBytes":"1000"})"));
}

TEST(CheckAgainstTarget, SizeLimitsAndCountVerdicts) {
  struct Case {
    std::size_t size;
    Target target;
    std::string max_clause;  // empty when no maximum is given
    bool max_pass;
    std::string verdict;
  };
  // The first clause is checked only when a maximum is given; the verdict names the KB size, if
  // any, under which the file lies inside every limit.
  const Case cases[] = {
      // 51,000 bytes: above 50 x 1,000, below 50 x 1,024.
      {51000, Target{.maxKb = 50}, R"({"bytes":"1000","max":"50"})", false, "count.only1024"},
      {50000, Target{.maxKb = 50}, R"({"bytes":"1000","max":"50"})", true, "count.both"},
      // 5 x 1,000 <= 5,100 < 5 x 1,024: inside only when a KB is 1,000 bytes.
      {5100, Target{.minKb = 5}, "", false, "count.only1000"},
      // maxKb 0 with minKb 5: the limit is 0 and counted at 1,000, no note.
      {10, Target{.minKb = 5, .maxKb = 0}, R"({"bytes":"1000","max":"0"})", false, "count.neither"},
  };
  TempFolder folder;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Result<CheckReport> report =
        check_against_target(pdf_of_size(folder, "file.pdf", c.size), c.target);
    ASSERT_TRUE(report) << report.error();
    EXPECT_TRUE(report->notes.empty());
    if (!c.max_clause.empty()) {
      ASSERT_FALSE(report->clauses.empty());
      EXPECT_EQ(report->clauses[0].text, message("check.size.max", c.max_clause));
      EXPECT_EQ(report->clauses[0].pass, c.max_pass);
    }
    EXPECT_EQ(report->countVerdict, message(c.verdict));
    // The overall pass must equal "every clause passed", so an empty clause list passes.
    EXPECT_EQ(report->pass,
              passes(report->clauses) == std::vector<bool>(report->clauses.size(), true));
  }
}

// A PDF is known by its header and gets a format clause, but its pixels are never read. The width
// limit yields no clause, width and height stay empty, and the check.pdfPixels note is added.
TEST(CheckAgainstTarget, PdfIsNamedButNeverDecoded) {
  TempFolder folder;
  Result<CheckReport> report = check_against_target(pdf_of_size(folder, "scan.pdf", 500),
                                                    Target{.width = 600, .format = OutFormat::Pdf});
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->format, "PDF");
  EXPECT_FALSE(report->width);
  EXPECT_FALSE(report->height);
  EXPECT_THAT(texts(report->clauses),
              testing::ElementsAre(message("check.format", R"({"found":"PDF","want":"PDF"})")));
  EXPECT_TRUE(report->pass);
  EXPECT_THAT(report->notes, testing::ElementsAre(message("check.pdfPixels")));
  // The smallest count shown is 1.
  EXPECT_EQ(report->sizeCounts,
            message("row.bothCounts",
                    R"({"binary":"1","binaryBytes":"1024","decimal":"1","decimalBytes":"1000"})"));
}

// A file holding only "%PDF", or a lowercase header, is not taken as a PDF. It goes on to image
// decoding and fails there with the decodeFailed message.
TEST(CheckAgainstTarget, ShortOrLookalikeFilesAreNotPdfs) {
  TempFolder folder;
  for (const std::string& content : {std::string("%PDF"), std::string("%pdf-1.4 lower case")}) {
    Result<CheckReport> report =
        check_against_target(write_file(folder, "x.pdf", content), Target{});
    ASSERT_FALSE(report);
    EXPECT_THAT(report.error(), testing::StartsWith(message("engine.decodeFailed", "")));
  }
}

// The format clause compares the found name with the wanted one, so a GIF checked against PNG
// fails.
TEST(CheckAgainstTarget, FormatClauseComparesNames) {
  TempFolder folder;
  Result<CheckReport> gif = check_against_target(copy_fixture(folder, "gif.gif", "anim.gif"),
                                                 Target{.format = OutFormat::Png});
  ASSERT_TRUE(gif) << gif.error();
  EXPECT_THAT(texts(gif->clauses),
              testing::ElementsAre(message("check.format", R"({"found":"GIF","want":"PNG"})")));
  EXPECT_FALSE(gif->pass);

  // A JPEG named .heic goes the HEIC road and is named HEIC.
  Result<CheckReport> heic = check_against_target(copy_fixture(folder, "quad.jpg", "photo.heic"),
                                                  Target{.format = OutFormat::Jpeg});
  ASSERT_TRUE(heic) << heic.error();
  EXPECT_EQ(heic->format, "HEIC");
  EXPECT_THAT(texts(heic->clauses),
              testing::ElementsAre(message("check.format", R"({"found":"HEIC","want":"JPEG"})")));
  EXPECT_FALSE(heic->pass);

  // The content names the format, not the extension; TGA has only its extension.
  Result<CheckReport> renamed = check_against_target(copy_fixture(folder, "quad.jpg", "photo.png"),
                                                     Target{.format = OutFormat::Jpeg});
  ASSERT_TRUE(renamed) << renamed.error();
  EXPECT_EQ(renamed->format, "JPEG");
  EXPECT_TRUE(renamed->pass);
  // Each fixture is checked with an empty Target only to see the format name the report gives it.
  const std::pair<const char*, const char*> names[] = {
      {"quad.tga", "TGA"},     {"p7.pam", "PNM"},   {"quad.exr", "OPENEXR"},
      {"quad.ff", "FARBFELD"}, {"quad.hdr", "HDR"}, {"lossy.webp", "WebP"},
      {"dxt1.dds", "DDS"},     {"bmp.ico", "ICO"},  {"quad.qoi", "QOI"}};
  for (const auto& [fixture, name] : names) {
    Result<CheckReport> report =
        check_against_target(copy_fixture(folder, fixture, fixture), Target{});
    ASSERT_TRUE(report) << fixture << ": " << report.error();
    EXPECT_EQ(report->format, name);
  }
}

// Under Exact each given side must equal the found side: 16 matches 16, but 12 differs from 11, so
// the second clause fails.
TEST(CheckAgainstTarget, PixelClausesFollowTheFit) {
  TempFolder folder;
  const std::filesystem::path image = copy_fixture(folder, "quad.png", "quad.png");  // 16 x 12
  Result<CheckReport> exact =
      check_against_target(image, Target{.width = 16, .height = 11, .fit = Fit::Exact});
  ASSERT_TRUE(exact) << exact.error();
  EXPECT_THAT(texts(exact->clauses),
              testing::ElementsAre(message("check.width.exact", R"({"ask":"16","found":"16"})"),
                                   message("check.height.exact", R"({"ask":"11","found":"12"})")));
  EXPECT_THAT(passes(exact->clauses), testing::ElementsAre(true, false));
  EXPECT_FALSE(exact->pass);

  // Under Within each side is a maximum: 16 <= 16 and 12 <= 13, so both pass.
  Result<CheckReport> within =
      check_against_target(image, Target{.width = 16, .height = 13, .fit = Fit::Within});
  ASSERT_TRUE(within) << within.error();
  EXPECT_THAT(texts(within->clauses),
              testing::ElementsAre(message("check.width.max", R"({"ask":"16","found":"16"})"),
                                   message("check.height.max", R"({"ask":"13","found":"12"})")));
  EXPECT_TRUE(within->pass);

  // Exact with one side given is judged as "at most".
  Result<CheckReport> one_side =
      check_against_target(image, Target{.width = 20, .fit = Fit::Exact});
  ASSERT_TRUE(one_side) << one_side.error();
  EXPECT_THAT(texts(one_side->clauses),
              testing::ElementsAre(message("check.width.max", R"({"ask":"20","found":"16"})")));
  EXPECT_TRUE(one_side->pass);

  // The upright size is judged: stored 16 x 12, rotated by EXIF to 12 x 16.
  Result<CheckReport> rotated =
      check_against_target(copy_fixture(folder, "orient6.jpg", "r.jpg"),
                           Target{.width = 12, .height = 16, .fit = Fit::Exact});
  ASSERT_TRUE(rotated) << rotated.error();
  EXPECT_TRUE(rotated->pass);
}

// Any error ends the check with no report: a missing file fails at the stat step, and a damaged
// JPEG fails at decoding before the size limit is judged.
TEST(CheckAgainstTarget, ErrorsEndTheCheck) {
  TempFolder folder;
  Result<CheckReport> missing = check_against_target(folder.root() / "gone.jpg", Target{});
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(),
            message("engine.statFailed", R"j({"error":"\u0001system.notFound\u0001{}"})j"));

  Result<CheckReport> damaged =
      check_against_target(copy_fixture(folder, "damaged.jpg", "d.jpg"), Target{.maxKb = 10});
  ASSERT_FALSE(damaged);
  EXPECT_THAT(damaged.error(), testing::StartsWith(message("engine.decodeFailed", "")));

  // A path that holds a NUL byte names no file, not the file named by its text before the NUL.
  copy_fixture(folder, "quad.png", "a.png");
  // The NUL byte and the ".pdf" after it are kept in the path string, and the stat step refuses
  // the whole path.
  Result<CheckReport> nul =
      check_against_target((folder.root() / "a.png").string() + std::string("\0.pdf", 5), Target{});
  ASSERT_FALSE(nul);
  EXPECT_EQ(nul.error(),
            message("engine.statFailed", R"j({"error":"Invalid argument (os error 22)"})j"));
}

}  // namespace
}  // namespace zorva
