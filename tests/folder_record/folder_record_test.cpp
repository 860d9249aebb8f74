#include "folder_record/folder_record.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../support/file_size_limit.h"
#include "../support/scripted_printer.h"
#include "../support/temp_folder.h"
#include "base/localized_message.h"

namespace zorva {
namespace {

namespace fs = std::filesystem;

const std::string kBom = "\xEF\xBB\xBF";

TEST(EscapeCsvCell, FormulaGuardThenQuoting) {
  const struct {
    std::string cell;
    std::string expected;
  } cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"  spaces; semicolons\tand tabs inside  ", "  spaces; semicolons\tand tabs inside  "},
      // Starts that a spreadsheet runs as a formula get an apostrophe.
      {"=SUM(A1:A3)", "'=SUM(A1:A3)"},
      {"@cmd", "'@cmd"},
      {"\tindented", "'\tindented"},
      {"+", "'+"},
      {"-", "'-"},
      {"-.", "'-."},
      {"+-1", "'+-1"},
      {"-1 000", "'-1 000"},
      {"-0x1F", "'-0x1F"},
      {"-1e", "'-1e"},
      {"-e5", "'-e5"},
      {"-infinit", "'-infinit"},
      {"- 5", "'- 5"},
      {"+5 ", "'+5 "},
      // A sign that starts a whole number keeps its text.
      {"-12.5", "-12.5"},
      {"+3.5", "+3.5"},
      {"-1e5", "-1e5"},
      {"+2E-07", "+2E-07"},
      {"-inf", "-inf"},
      {"+NaN", "+NaN"},
      {"-Infinity", "-Infinity"},
      {"-.5", "-.5"},
      {"-5.", "-5."},
      // Only the first character is looked at.
      {"a@b=c", "a@b=c"},
      {"12=3", "12=3"},
      // Quoting: comma, double quote, CR and LF, with the guard applied first.
      {"-12,5", "\"'-12,5\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\nlines", "\"two\nlines\""},
      {"\rstart", "\"'\rstart\""},
      {"a,b", "\"a,b\""},
      {"=1,\"2\"", "\"'=1,\"\"2\"\"\""},
  };
  for (const auto& c : cases) EXPECT_EQ(escape_csv_cell(c.cell), c.expected) << c.cell;
}

TEST(WriteRecordCsv, ByteOrderMarkRowsAndLineEnds) {
  EXPECT_EQ(write_record_csv({}), kBom);
  EXPECT_EQ(write_record_csv({{"a", "b"}}), kBom + "a,b\r\n");
  // Rows keep their own lengths; an empty row is a bare line end, the last row ends too.
  EXPECT_EQ(write_record_csv({{"File", "KB", "Result"}, {}, {"x.jpg", "-3"}, {"=1"}}),
            kBom + "File,KB,Result\r\n\r\nx.jpg,-3\r\n'=1\r\n");
  EXPECT_EQ(write_record_csv({{"", ""}, {"caf\xc3\xa9, \"ok\""}}),
            kBom + ",\r\n\"caf\xc3\xa9, \"\"ok\"\"\"\r\n");
}

TEST(SaveRecordFile, WritesAndReplaces) {
  TempFolder temp;
  const std::string path = temp.path("record.csv");

  ASSERT_TRUE(save_record_file(path, {}));
  EXPECT_EQ(TempFolder::read(path), kBom);

  temp.write("record.csv", std::string(10000, 'z'));  // longer than what replaces it
  const RecordCells cells = {{"File", "Result"}, {"a.jpg", "=pass"}};
  ASSERT_TRUE(save_record_file(path, cells));
  EXPECT_EQ(TempFolder::read(path), write_record_csv(cells));

  // The path is used as given: no ".csv" is added.
  ASSERT_TRUE(save_record_file(temp.path("record"), cells));
  EXPECT_TRUE(fs::exists(temp.path("record")));
  EXPECT_FALSE(fs::exists(temp.path("record.csv.csv")));
}

// A link that another user planted at the record's path in a folder both can write (a link to a
// file of the user's, to one not there yet, a relative one, a chain) is replaced by the record
// itself: nothing is written where it leads.
TEST(SaveRecordFile, ReplacesALinkAtItsPathNeverWhatItLeadsTo) {
  TempFolder temp;
  fs::create_directories(temp.root() / "home");
  fs::create_directories(temp.root() / "shared");
  temp.write("home/.bashrc", "the user's own");
  const struct {
    const char* what;
    const char* link;  // the link at shared/<name>, or a chain through shared/step
    std::string leads_to;
  } cases[] = {
      {"existing file", "record.csv", temp.path("home/.bashrc")},
      {"missing file", "missing.csv", temp.path("home/.bash_login")},
      {"relative", "relative.csv", "../home/.bashrc"},
      {"chain", "chain.csv", "step"},
  };
  fs::create_symlink(temp.path("home/.bashrc"), temp.path("shared/step"));
  const RecordCells cells = {{"File"}, {"$(touch PWNED).jpg"}};
  for (const auto& c : cases) {
    const fs::path path = temp.root() / "shared" / c.link;
    fs::create_symlink(c.leads_to, path);
    ASSERT_TRUE(save_record_file(path.string(), cells)) << c.what;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path))) << c.what;
    EXPECT_EQ(TempFolder::read(path), write_record_csv(cells)) << c.what;
  }
  EXPECT_EQ(TempFolder::read(temp.path("home/.bashrc")), "the user's own");
  EXPECT_FALSE(fs::exists(fs::symlink_status(temp.path("home/.bash_login"))));
  EXPECT_TRUE(fs::is_symlink(temp.path("shared/step")));
}

TEST(SaveRecordFile, FailuresAreLocalizedWithTheSystemText) {
  TempFolder temp;
  temp.write("file", "x");
  const struct {
    std::string path;
    std::string error;
  } cases[] = {
      {temp.path("missing/record.csv"), localized_message("system.notFound")},
      {temp.path("file/record.csv"), "Not a directory (os error 20)"},
      {temp.root().string(), localized_message("system.isDirectory")},
      // The system would end the path at the NUL and write over "file".
      {temp.path("file") + std::string("\0.csv", 5), "Invalid argument (os error 22)"},
  };
  for (const auto& c : cases) {
    const Result<void> saved = save_record_file(c.path, {{"a"}});
    ASSERT_FALSE(saved) << c.path;
    EXPECT_EQ(saved.error(), localized_message("record.saveFailed", {{"error", c.error}}));
  }
  EXPECT_FALSE(fs::exists(temp.path("missing")));  // no folder is created
  EXPECT_EQ(TempFolder::read(temp.path("file")), "x");
}

TEST(SaveRecordFile, FailedWriteIsReportedAndKeepsTheOldRecord) {
  TempFolder temp;
  temp.write("big.csv", "old record");
  Result<void> result;
  {
    testing::FileSizeLimit limit(100);
    ASSERT_TRUE(limit.active());
    result = save_record_file(temp.path("big.csv"), {{std::string(500, 'a')}});
  }

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            localized_message("record.saveFailed",
                              {{"error", localized_message("system.fileTooLarge")}}));
  EXPECT_EQ(TempFolder::read(temp.path("big.csv")), "old record");
  EXPECT_EQ(std::distance(fs::directory_iterator(temp.root()), fs::directory_iterator()), 1);
}

using testing::ScriptedPrinter;

TEST(PrintRecord, PrintsTheCallingWindowsPage) {
  ScriptedPrinter shell;
  EXPECT_TRUE(print_record(shell));
  EXPECT_EQ(shell.pages, std::vector<std::string>{"main"});
}

TEST(PrintRecord, ShellFailuresPassUnchanged) {
  ScriptedPrinter outside;
  outside.window = fail("the call did not come from a window");
  const Result<void> refused = print_record(outside);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "the call did not come from a window");
  EXPECT_TRUE(outside.pages.empty());

  ScriptedPrinter failing;
  failing.answer = fail("print operation failed");
  const Result<void> failed = print_record(failing);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "print operation failed");
  EXPECT_EQ(failing.pages, std::vector<std::string>{"main"});
}

}  // namespace
}  // namespace zorva
