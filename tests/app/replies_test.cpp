/*
 * Checks that reply_text turns each reply type into compact JSON with a fixed key order, where an
 * unset optional prints as null and an empty list as []. The helpers pdf_report and png_row build
 * shared fixtures. Nested cases are checked by splicing in the fixture's own reply_text, or the
 * expected string for it, so a change to an inner type is caught once, at its own test.
 */
#include "app/replies.h"

#include <gtest/gtest.h>

namespace zorva {
namespace {

CheckReport pdf_report() {
  CheckReport report;
  report.file = "/in/scan.pdf";
  report.pass = false;
  report.sizeCounts = "\x01size\x01{}";
  report.bytes = 2048;
  report.format = "pdf";
  report.clauses = {{"\x01"
                     "check.size.max\x01{\"kb\":\"1\"}",
                     false},
                    {"c2", true}};
  return report;
}

// inBytes of 5000000000 is past the 32-bit range, so the row checks that byte counts print as full
// digits; quality, warning and verdict stay unset and print as null.
CompressRow png_row() {
  CompressRow row;
  row.input = "/in/a.jpg";
  row.output = "/in/a-zorva.png";
  row.inBytes = 5000000000;
  row.outBytes = 1024;
  row.width = 640;
  row.height = 480;
  row.notes = {"n1"};
  row.sizeCounts = "s";
  return row;
}

TEST(Replies, CheckReportWritesEveryKeyInOrderWithNulls) {
  EXPECT_EQ(reply_text(pdf_report()),
            R"({"file":"/in/scan.pdf","pass":false,"sizeCounts":"\u0001size\u0001{}","bytes":2048,)"
            R"("countVerdict":null,"width":null,"height":null,"format":"pdf","clauses":[)"
            R"({"text":"\u0001check.size.max\u0001{\"kb\":\"1\"}","pass":false},)"
            R"({"text":"c2","pass":true}],"notes":[]})");
  // A default report prints pass true, empty strings, bytes 0 and empty arrays; 4294967295 is the
  // largest unsigned 32-bit width and must print unchanged.
  CheckReport image;
  image.countVerdict = "v";
  image.width = 4294967295u;
  image.height = 1;
  image.notes = {"a", "b"};
  EXPECT_EQ(reply_text(image),
            R"({"file":"","pass":true,"sizeCounts":"","bytes":0,"countVerdict":"v",)"
            R"("width":4294967295,"height":1,"format":"","clauses":[],"notes":["a","b"]})");
}

TEST(Replies, CompressRowAndItem) {
  const std::string row_text =
      R"({"input":"/in/a.jpg","output":"/in/a-zorva.png","inBytes":5000000000,"outBytes":1024,)"
      R"("quality":null,"width":640,"height":480,"notes":["n1"],"sizeCounts":"s",)"
      R"("warning":null,"verdict":null,"floorMissed":false})";
  EXPECT_EQ(reply_text(png_row()), row_text);

  // Only the changed fields are searched for, since every other key matches row_text.
  CompressRow jpeg = png_row();
  jpeg.quality = 255;
  jpeg.warning = "w";
  jpeg.verdict = "v";
  jpeg.floorMissed = true;
  const std::string jpeg_text = reply_text(jpeg);
  EXPECT_NE(jpeg_text.find(R"("quality":255,)"), std::string::npos) << jpeg_text;
  EXPECT_NE(jpeg_text.find(R"("warning":"w","verdict":"v","floorMissed":true})"), std::string::npos)
      << jpeg_text;

  // Fields in order are index, total, file, result and error; each item sets exactly one of result
  // and error.
  const CompressItem done{0, 1, "/in/a.jpg", png_row(), std::nullopt};
  const CompressItem failed{1, 2, "/in/b.jpg", std::nullopt,
                            "\x01"
                            "engine.decodeFailed\x01{}"};
  // The result value is row_text spliced in verbatim, with no extra quoting.
  EXPECT_EQ(reply_text(done), R"({"index":0,"total":1,"file":"/in/a.jpg","result":)" + row_text +
                                  R"(,"error":null})");
  EXPECT_EQ(reply_text(std::vector<CompressItem>{failed}),
            R"([{"index":1,"total":2,"file":"/in/b.jpg","result":null,)"
            R"("error":"\u0001engine.decodeFailed\u0001{}"}])");
  // An empty list of items is written as a bare [].
  EXPECT_EQ(reply_text(std::vector<CompressItem>{}), "[]");
}

TEST(Replies, FolderReport) {
  EXPECT_EQ(reply_text(FolderReport{"/empty", {}, 0, 0, 0, 0}),
            R"({"folder":"/empty","rows":[],"passed":0,"failed":0,"unreadable":0,"totalBytes":0})");

  // The counts are written as given: passed is 1 although the one readable row's report has pass
  // false.
  FolderReport report{"/f", {}, 1, 0, 1, 4096};
  report.rows.push_back(FolderRow{"/f/x.pdf", "x.pdf", 2048, pdf_report(), std::nullopt});
  report.rows.push_back(FolderRow{"/f/y.png", "y.png", 2048, std::nullopt, "broken"});
  EXPECT_EQ(reply_text(report),
            R"({"folder":"/f","rows":[{"file":"/f/x.pdf","name":"x.pdf","bytes":2048,"report":)" +
                reply_text(pdf_report()) +
                R"(,"error":null},{"file":"/f/y.png","name":"y.png","bytes":2048,"report":null,)"
                R"("error":"broken"}],"passed":1,"failed":0,"unreadable":1,"totalBytes":4096})");
}

TEST(Replies, UpdateInfo) {
  EXPECT_EQ(reply_text(UpdateInfo{"1.2.0", std::nullopt}), R"({"version":"1.2.0","notes":null})");
  EXPECT_EQ(reply_text(UpdateInfo{"1.2.0", "fixes"}), R"({"version":"1.2.0","notes":"fixes"})");
  // An absent UpdateInfo prints as a bare null, not an object.
  EXPECT_EQ(reply_text(std::optional<UpdateInfo>{}), "null");
}

}  // namespace
}  // namespace zorva
