// The commands whose work lies in the image engine, the record and the sample, driven through the
// command handler as the page drives them: real files in a temporary folder, real codecs.
#include <gtest/gtest.h>

#include <future>
#include <memory>

#include "../engine/probe.h"
#include "../support/temp_folder.h"
#include "../support/temp_home.h"
#include "app/dispatch.h"
#include "engine/check.h"
#include "engine/open_and_decode.h"
#include "imaging/encode.h"
#include "platform/platform.h"
#include "sample/sample.h"

namespace zorva {
namespace {

using records::Json;

class NoEvents : public EventSink {
 public:
  void emit(std::string_view, const std::string&) override {}
};

// Sends one call and gives its answer; a second answer to one call would throw in the task.
Answer send(App& app, std::string name, std::string_view payload, PrintService* caller = nullptr) {
  auto promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = promise->get_future();
  Call call{std::move(name), *records::parse_json(payload),
            [promise](Answer given) { promise->set_value(std::move(given)); }, caller};
  EXPECT_TRUE(dispatch_command(app, std::move(call)));
  return answer.get();
}

std::string quoted(const std::string& text) { return records::write_compact(Json(text)); }

// A photo-like PNG of the given size, written into the folder.
std::string png_file(const TempFolder& folder, const std::string& name, std::uint32_t w,
                     std::uint32_t h) {
  const auto bytes = *imaging::encode_png(probe::photo(w, h));
  folder.write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return folder.path(name);
}

TEST(CheckCommands, AnswerTheReportsOrTheEngineError) {
  TempFolder folder;
  const std::string photo = png_file(folder, "photo.png", 40, 30);
  png_file(folder, "other.png", 20, 20);
  folder.write("notes.txt", "not an image");
  NoEvents events;
  App app(events);
  const std::string target = R"("target":{"fit":"exact","width":40,"height":30})";

  const Answer file = send(app, "check_file", R"({"path":)" + quoted(photo) + "," + target + "}");
  ASSERT_EQ(file.kind, Answer::Kind::Json) << file.text;
  const Json report = Json::parse(file.text);
  EXPECT_EQ(report["file"], photo);
  EXPECT_EQ(report["width"], 40);
  EXPECT_EQ(report["pass"], true);
  EXPECT_EQ(report["format"], "PNG");

  const Answer listing =
      send(app, "check_folder", R"({"path":)" + quoted(folder.root().string()) + "," + target + "}");
  ASSERT_EQ(listing.kind, Answer::Kind::Json) << listing.text;
  const Json folder_report = Json::parse(listing.text);
  ASSERT_EQ(folder_report["rows"].size(), 2u);
  EXPECT_EQ(folder_report["rows"][0]["name"], "other.png");
  EXPECT_EQ(folder_report["passed"], 1);
  EXPECT_EQ(folder_report["failed"], 1);

  // failures of the work are the engine's strings, unchanged
  const std::string missing = folder.path("missing.png");
  const Answer no_file = send(app, "check_file", R"({"path":)" + quoted(missing) + "," + target + "}");
  EXPECT_EQ(no_file.kind, Answer::Kind::Rejection);
  EXPECT_EQ(no_file.text, check_against_target(missing, Target{}).error());
  const Answer no_folder = send(app, "check_folder", R"({"path":)" + quoted(missing) + "," + target + "}");
  EXPECT_EQ(no_folder.kind, Answer::Kind::Rejection);
  EXPECT_EQ(no_folder.text.rfind("\x01" "folder.readFailed\x01", 0), 0u) << no_folder.text;
}

TEST(PictureCommands, AnswerRawImageBytes) {
  TempFolder folder;
  const std::string big = png_file(folder, "big.png", 1200, 800);
  const std::string small = png_file(folder, "small.png", 300, 200);
  NoEvents events;
  App app(events);

  const Answer preview = send(app, "preview_image", R"({"path":)" + quoted(big) + "}");
  ASSERT_EQ(preview.kind, Answer::Kind::Bytes) << preview.text;
  const auto jpeg = probe::decode_jpeg(preview.bytes);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->width, 900u);
  EXPECT_EQ(jpeg->height, 600u);

  const Answer signature = send(app, "signature_preview", R"({"path":)" + quoted(small) + "}");
  ASSERT_EQ(signature.kind, Answer::Kind::Bytes) << signature.text;
  const auto sheet = probe::decode_png(signature.bytes);
  ASSERT_TRUE(sheet);
  EXPECT_EQ(sheet->width, 888u);  // two columns of 440 and the gap of 8

  // the focus may be left out or null; either is the centre
  const std::string pair = R"({"input":)" + quoted(big) + R"(,"output":)" + quoted(small);
  const Answer absent = send(app, "compare_image", pair + "}");
  ASSERT_EQ(absent.kind, Answer::Kind::Bytes) << absent.text;
  const auto compared = probe::decode_png(absent.bytes);
  ASSERT_TRUE(compared);
  EXPECT_EQ(compared->width, 888u);
  EXPECT_EQ(compared->height, 408u);
  EXPECT_EQ(send(app, "compare_image", pair + R"(,"focus":null})").bytes, absent.bytes);
  EXPECT_EQ(send(app, "compare_image", pair + R"(,"focus":{"x":0.5,"y":0.5}})").bytes, absent.bytes);

  const std::string damaged = std::string(ZORVA_FIXTURES) + "/images/damaged.jpg";
  for (const char* command : {"preview_image", "signature_preview"}) {
    const Answer failed = send(app, command, R"({"path":)" + quoted(damaged) + "}");
    EXPECT_EQ(failed.kind, Answer::Kind::Rejection) << command;
    EXPECT_EQ(failed.text, open_and_decode(damaged).error()) << command;
  }
}

TEST(SaveRecordCommand, WritesTheCsvOrRejectsWithTheLocalizedError) {
  TempFolder folder;
  NoEvents events;
  App app(events);
  const std::string record = folder.path("record.csv");
  const Answer saved =
      send(app, "save_record", R"({"path":)" + quoted(record) + R"(,"cells":[["a","=1"],[]]})");
  EXPECT_EQ(saved.kind, Answer::Kind::Json);
  EXPECT_EQ(saved.text, "null");
  EXPECT_EQ(TempFolder::read(record), "\xEF\xBB\xBF" "a,'=1\r\n\r\n");

  const std::string nowhere = folder.path("no such folder/record.csv");
  const Answer failed = send(app, "save_record", R"({"path":)" + quoted(nowhere) + R"(,"cells":[]})");
  EXPECT_EQ(failed.kind, Answer::Kind::Rejection);
  EXPECT_EQ(failed.text.rfind("\x01record.saveFailed\x01", 0), 0u) << failed.text;
  EXPECT_FALSE(std::filesystem::exists(folder.path("no such folder")));
}

TEST(StageSampleCommand, AnswersThePathOfTheStagedSample) {
  testing::TempHome home;
  NoEvents events;
  App app(events);
  const std::string expected = (*platform::local_folder() / "sample" / "zorva-sample.jpg").string();
  for (int i = 0; i < 2; ++i) {
    const Answer staged = send(app, "stage_sample", "{}");
    ASSERT_EQ(staged.kind, Answer::Kind::Json) << staged.text;
    EXPECT_EQ(staged.text, quoted(expected));
  }
  const std::span<const std::uint8_t> sample = sample_jpeg();
  EXPECT_EQ(TempFolder::read(expected), std::string(sample.begin(), sample.end()));

  // a plain file where the sample folder belongs
  std::filesystem::remove_all(*platform::local_folder() / "sample");
  std::ofstream(*platform::local_folder() / "sample") << "x";
  const Answer blocked = send(app, "stage_sample", "{}");
  EXPECT_EQ(blocked.kind, Answer::Kind::Rejection);
  EXPECT_EQ(blocked.text.rfind("sample folder: ", 0), 0u) << blocked.text;
}

// The shell's side of printing, answered from the test.
class ScriptedPrinter : public PrintService {
 public:
  Result<std::string> window = std::string("main");
  Result<void> printed;
  std::vector<std::string> pages;

  Result<std::string> calling_window() override { return window; }
  Result<void> print_page(const std::string& of) override {
    pages.push_back(of);
    return printed;
  }
};

TEST(PrintRecordCommand, HandsThePageToTheCallingWindow) {
  NoEvents events;
  App app(events);
  ScriptedPrinter printer;
  const Answer printed = send(app, "print_record", "{}", &printer);
  EXPECT_EQ(printed.kind, Answer::Kind::Json);
  EXPECT_EQ(printed.text, "null");
  EXPECT_EQ(printer.pages, std::vector<std::string>{"main"});

  printer.printed = fail("the print operation could not start");
  EXPECT_EQ(send(app, "print_record", "{}", &printer).text, "the print operation could not start");
  printer.window = fail("not a window");
  EXPECT_EQ(send(app, "print_record", "{}", &printer).text, "not a window");
  EXPECT_EQ(printer.pages.size(), 2u);

  const Answer no_window = send(app, "print_record", "{}");
  EXPECT_EQ(no_window.kind, Answer::Kind::Rejection);
  EXPECT_EQ(no_window.text, "the calling web view is not a window's web view");
}

}  // namespace
}  // namespace zorva
