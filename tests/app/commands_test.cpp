// The commands whose work lies in the image engine, the record and the sample, driven through the
// command handler as the page drives them: real files in a temporary folder, real codecs.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <memory>
#include <mutex>
#include <set>

#include "../engine/probe.h"
#include "../support/scripted_printer.h"
#include "../support/temp_folder.h"
#include "../support/temp_home.h"
#include "app/dispatch.h"
#include "engine/check.h"
#include "engine/open_and_decode.h"
#include "imaging/encoders.h"
#include "platform/platform.h"
#include "rating/rating.h"
#include "sample/sample.h"

namespace zorva {
namespace {

using json::Json;

class NoEvents : public EventSink {
 public:
  void emit(std::string_view, const std::string&) override {}
};

// Every event sent, in the order the shell was handed them.
class RecordedEvents : public EventSink {
 public:
  void emit(std::string_view event, const std::string& payload) override {
    std::lock_guard lock(mutex_);
    EXPECT_EQ(event, "zorva://progress");
    payloads_.push_back(payload);
  }
  std::vector<std::string> payloads() {
    std::lock_guard lock(mutex_);
    return payloads_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> payloads_;
};

// Sends one call; its answer comes through the future. A second answer to one call would throw in
// the task.
std::future<Answer> start(App& app, std::string name, std::string_view payload,
                          PrintService* caller = nullptr) {
  auto promise = std::make_shared<std::promise<Answer>>();
  std::future<Answer> answer = promise->get_future();
  // The payload text must be well-formed JSON, since the parse result is dereferenced without a
  // check.
  Call call{std::move(name), *json::parse_json(payload),
            [promise](Answer given) { promise->set_value(std::move(given)); }, caller};
  // The handler answers false only for a name it does not know, and then it never answers. A known
  // command answers through the callback, either here or later.
  EXPECT_TRUE(dispatch_command(app, std::move(call)));
  return answer;
}

// Blocks on the future until the command has answered, whether it answered inline or on a worker.
Answer send(App& app, std::string name, std::string_view payload, PrintService* caller = nullptr) {
  return start(app, std::move(name), payload, caller).get();
}

// Encodes the text as a JSON string so that paths holding quotes or backslashes can be pasted into
// payload text. For example, the path a"b becomes "a\"b".
std::string quoted(const std::string& text) { return json::write_compact(Json(text)); }

// A photo-like PNG of the given size, written into the folder.
std::string png_file(const TempFolder& folder, const std::string& name, std::uint32_t w,
                     std::uint32_t h) {
  // The encoder's result is dereferenced, so the encode is assumed to succeed for these sizes.
  const auto bytes = *imaging::encode_png(probe::photo(w, h));
  folder.write(name, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  return folder.path(name);
}

// photo.png meets the exact 40 by 30 target, other.png at 20 by 20 does not, and notes.txt is not
// an image at all.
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

  const Answer listing = send(app, "check_folder",
                              R"({"path":)" + quoted(folder.root().string()) + "," + target + "}");
  ASSERT_EQ(listing.kind, Answer::Kind::Json) << listing.text;
  const Json folder_report = Json::parse(listing.text);
  // Only the two PNGs become rows, so the text file does not count toward passed or failed.
  ASSERT_EQ(folder_report["rows"].size(), 2u);
  // other.png is listed ahead of photo.png, which is name order.
  EXPECT_EQ(folder_report["rows"][0]["name"], "other.png");
  EXPECT_EQ(folder_report["passed"], 1);
  EXPECT_EQ(folder_report["failed"], 1);

  // failures of the work are the engine's strings, unchanged
  const std::string missing = folder.path("missing.png");
  const Answer no_file =
      send(app, "check_file", R"({"path":)" + quoted(missing) + "," + target + "}");
  EXPECT_EQ(no_file.kind, Answer::Kind::Rejection);
  // The expected text comes from the same engine call made directly with a default Target, so the
  // command must pass the engine's error through word for word.
  EXPECT_EQ(no_file.text, check_against_target(missing, Target{}).error());
  const Answer no_folder =
      send(app, "check_folder", R"({"path":)" + quoted(missing) + "," + target + "}");
  EXPECT_EQ(no_folder.kind, Answer::Kind::Rejection);
  // rfind(x, 0) == 0 is a prefix test. The literal is split because a hex escape takes in every
  // hex digit that follows: "\x01f..." would swallow the f of folder.
  EXPECT_EQ(no_folder.text.rfind("\x01"
                                 "folder.readFailed\x01",
                                 0),
            0u)
      << no_folder.text;
}

TEST(PictureCommands, AnswerRawImageBytes) {
  TempFolder folder;
  const std::string big = png_file(folder, "big.png", 1200, 800);
  const std::string small = png_file(folder, "small.png", 300, 200);
  NoEvents events;
  App app(events);

  const Answer preview = send(app, "preview_image", R"({"path":)" + quoted(big) + "}");
  ASSERT_EQ(preview.kind, Answer::Kind::Bytes) << preview.text;
  // 1200 by 800 shrunk to fit 900 keeps its ratio: 1200 × 0.75 = 900 and 800 × 0.75 = 600. The
  // preview is JPEG even though the source is PNG.
  const auto jpeg = probe::decode_jpeg(preview.bytes);
  ASSERT_TRUE(jpeg);
  EXPECT_EQ(jpeg->width, 900u);
  EXPECT_EQ(jpeg->height, 600u);

  const Answer signature = send(app, "signature_preview", R"({"path":)" + quoted(small) + "}");
  ASSERT_EQ(signature.kind, Answer::Kind::Bytes) << signature.text;
  // The signature sheet comes back as PNG.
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
  // The answers must be byte-identical, not merely the same size, so leaving out the focus,
  // sending null and sending the centre all take one path through the encoder.
  EXPECT_EQ(send(app, "compare_image", pair + R"(,"focus":null})").bytes, absent.bytes);
  EXPECT_EQ(send(app, "compare_image", pair + R"(,"focus":{"x":0.5,"y":0.5}})").bytes,
            absent.bytes);

  const std::string damaged = std::string(ZORVA_FIXTURES) + "/images/damaged.jpg";
  // Both commands must hand on the decoder's own error for a file that fails to decode.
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
  // A successful save answers JSON null, not an empty answer.
  EXPECT_EQ(saved.text, "null");
  // The file starts with the UTF-8 byte order mark, joins cells with commas and ends every row
  // with CRLF, so the empty second row becomes a bare CRLF. The cell "=1" is written with a
  // leading apostrophe.
  EXPECT_EQ(TempFolder::read(record),
            "\xEF\xBB\xBF"
            "a,'=1\r\n\r\n");

  // The parent folder does not exist, so the write cannot succeed.
  const std::string nowhere = folder.path("no such folder/record.csv");
  const Answer failed =
      send(app, "save_record", R"({"path":)" + quoted(nowhere) + R"(,"cells":[]})");
  EXPECT_EQ(failed.kind, Answer::Kind::Rejection);
  // 'r' is not a hex digit, so this literal needs no split.
  EXPECT_EQ(failed.text.rfind("\x01record.saveFailed\x01", 0), 0u) << failed.text;
  // A failed save must not create the missing parent folder.
  EXPECT_FALSE(std::filesystem::exists(folder.path("no such folder")));
}

TEST(StageSampleCommand, AnswersThePathOfTheStagedSample) {
  // TempHome redirects the home for the test, so local_folder resolves inside a temporary tree.
  testing::TempHome home;
  NoEvents events;
  App app(events);
  const std::string expected = (*platform::local_folder() / "sample" / "zorva-sample.jpg").string();
  // Staging twice must succeed both times with the same path, so an existing sample does not count
  // as an error.
  for (int i = 0; i < 2; ++i) {
    const Answer staged = send(app, "stage_sample", "{}");
    ASSERT_EQ(staged.kind, Answer::Kind::Json) << staged.text;
    EXPECT_EQ(staged.text, quoted(expected));
  }
  const std::span<const std::uint8_t> sample = sample_jpeg();
  // The staged file holds exactly the bytes of the built-in sample.
  EXPECT_EQ(TempFolder::read(expected), std::string(sample.begin(), sample.end()));

  // a plain file where the sample folder belongs
  std::filesystem::remove_all(*platform::local_folder() / "sample");
  // A plain file takes the folder's name, so the sample folder cannot be created. The rejection is
  // prefixed "sample folder: ".
  std::ofstream(*platform::local_folder() / "sample") << "x";
  const Answer blocked = send(app, "stage_sample", "{}");
  EXPECT_EQ(blocked.kind, Answer::Kind::Rejection);
  EXPECT_EQ(blocked.text.rfind("sample folder: ", 0), 0u) << blocked.text;
}

using testing::ScriptedPrinter;

TEST(PrintRecordCommand, HandsThePageToTheCallingWindow) {
  NoEvents events;
  App app(events);
  ScriptedPrinter printer;
  // The printer is passed as the caller, because print_record works on the calling window.
  const Answer printed = send(app, "print_record", "{}", &printer);
  EXPECT_EQ(printed.kind, Answer::Kind::Json);
  EXPECT_EQ(printed.text, "null");
  EXPECT_EQ(printer.pages, std::vector<std::string>{"main"});

  // A failing print answer is handed back as the rejection text, unchanged.
  printer.answer = fail("the print operation could not start");
  EXPECT_EQ(send(app, "print_record", "{}", &printer).text, "the print operation could not start");
  printer.window = fail("not a window");
  EXPECT_EQ(send(app, "print_record", "{}", &printer).text, "not a window");
  // Two pages, not three: the print failure still handed its page over, but the failed window
  // lookup stopped before any page was handed over.
  EXPECT_EQ(printer.pages.size(), 2u);

  // With no caller there is no window to print, so the command rejects.
  const Answer no_window = send(app, "print_record", "{}");
  EXPECT_EQ(no_window.kind, Answer::Kind::Rejection);
  EXPECT_EQ(no_window.text, "the calling web view is not a window's web view");
}

// A compress call's arguments: the files as a JSON list, the output folder, JPEG options.
std::string batch_args(const std::vector<std::string>& files, const std::string& out_dir) {
  // The files are built as a JSON array and dumped, so each path is escaped as a JSON string.
  Json list = Json::array();
  for (const std::string& file : files) list.push_back(file);
  return R"({"args":{"files":)" + list.dump() + R"(,"outDir":)" + quoted(out_dir) +
         R"(,"options":{"fit":"within","format":"jpeg"}}})";
}

TEST(CompressBatchCommand, SendsOneEventPerFileAndRepliesWithTheSameItems) {
  TempFolder folder;
  RecordedEvents events;
  App app(events);
  // RatingPending must be registered before the batch, because the command sets or clears it after
  // the run.
  app.manage(RatingPending());
  // gone.png is never written, so the middle item fails while its neighbours succeed.
  const std::vector<std::string> files = {png_file(folder, "a.png", 24, 16),
                                          folder.path("gone.png"),
                                          png_file(folder, "c.png", 16, 24)};
  const Answer answer = send(app, "compress_batch", batch_args(files, folder.path("out")));
  ASSERT_EQ(answer.kind, Answer::Kind::Json) << answer.text;

  const std::vector<std::string> payloads = events.payloads();
  // Three events: the failed file sends its event too.
  ASSERT_EQ(payloads.size(), 3u);
  std::string joined = "[";
  for (std::size_t i = 0; i < payloads.size(); ++i) {
    const Json item = Json::parse(payloads[i]);
    EXPECT_EQ(item["index"], i);
    EXPECT_EQ(item["total"], 3);
    EXPECT_EQ(item["file"], files[i]);
    // Only index 1 has a null result, and only index 1 carries an error.
    EXPECT_EQ(item["result"].is_null(), i == 1) << payloads[i];
    EXPECT_EQ(item["error"].is_null(), i != 1) << payloads[i];
    joined += (i ? "," : "") + payloads[i];
  }
  // The reply is the event payloads joined into a JSON array, byte for byte, so every item must be
  // serialised once and reused.
  EXPECT_EQ(answer.text, joined + "]");
  // An output takes the source stem with "-zorva" and the extension of the chosen format: a.png
  // becomes a-zorva.jpg.
  EXPECT_TRUE(std::filesystem::exists(folder.path("out/a-zorva.jpg")));
  // a failed file is no clean run
  EXPECT_FALSE(app.state<RatingPending>().take());
}

TEST(CompressBatchCommand, ACleanRunMarksTheRatingMomentAndAnEmptyOneClearsIt) {
  TempFolder folder;
  RecordedEvents events;
  App app(events);
  app.manage(RatingPending());
  const std::string photo = png_file(folder, "a.png", 24, 16);

  EXPECT_EQ(send(app, "compress_batch", batch_args({photo}, folder.path("out"))).kind,
            Answer::Kind::Json);
  // take reports that a clean run set the flag. The later EXPECT_FALSE after set(true) shows that
  // a batch can also clear it.
  EXPECT_TRUE(app.state<RatingPending>().take());

  app.state<RatingPending>().set(true);
  const Answer empty = send(app, "compress_batch", batch_args({}, folder.path("out")));
  EXPECT_EQ(empty.kind, Answer::Kind::Json);
  // No files gives an empty array and sends no event.
  EXPECT_EQ(empty.text, "[]");
  EXPECT_EQ(events.payloads().size(), 1u);  // only the first batch's file
  EXPECT_FALSE(app.state<RatingPending>().take());
}

TEST(CompressBatchCommand, TwoBatchesIntoOneFolderAtOnceLoseNoOutput) {
  TempFolder folder;
  RecordedEvents events;
  App app(events);
  app.manage(RatingPending());
  std::vector<std::string> files;
  for (int i = 0; i < 6; ++i)
    files.push_back(png_file(folder, "p" + std::to_string(i) + ".png", 200, 150));
  const std::string out = folder.path("out");
  // start does not wait, so the second batch is sent while the first may still be writing into the
  // same folder.
  std::future<Answer> first = start(app, "compress_batch", batch_args(files, out));
  std::future<Answer> second = start(app, "compress_batch", batch_args(files, out));

  std::set<std::string> outputs;
  // Each item's output path is collected. A name reused by both batches would shrink the set below
  // twelve.
  for (Answer answer : {first.get(), second.get()}) {
    ASSERT_EQ(answer.kind, Answer::Kind::Json) << answer.text;
    for (const Json& item : Json::parse(answer.text)) {
      ASSERT_TRUE(item["error"].is_null()) << item.dump();
      outputs.insert(item["result"]["output"].get<std::string>());
    }
  }
  EXPECT_EQ(outputs.size(), 12u);  // every output under a name of its own
  std::size_t written = 0;
  // Every file in the folder must be one of the reported outputs, and the count must match, so
  // nothing was overwritten or left behind under another name.
  for (const auto& entry : std::filesystem::directory_iterator(out)) {
    EXPECT_TRUE(outputs.count(entry.path().string())) << entry.path();
    ++written;
  }
  EXPECT_EQ(written, 12u);
  EXPECT_EQ(events.payloads().size(), 12u);
}

TEST(CompressCommands, AnEmptyFolderMeansBesideTheSourceAndARelativeOneIsRefused) {
  TempFolder folder;
  RecordedEvents events;
  App app(events);
  app.manage(RatingPending());
  std::filesystem::create_directory(folder.path("src"));
  std::filesystem::create_directory(folder.path("started-here"));
  const std::string photo = png_file(folder, "src/a.png", 24, 16);
  // The working directory moves to started-here, so a relative folder would resolve there if it
  // were accepted.
  const std::filesystem::path previous = std::filesystem::current_path();
  std::filesystem::current_path(folder.path("started-here"));
  const auto slot_args = [&](const std::string& out_dir) {
    return R"({"args":{"file":)" + quoted(photo) + R"(,"outDir":)" + quoted(out_dir) +
           R"(,"options":{"fit":"within","format":"jpeg"}}})";
  };

  const Answer batch = send(app, "compress_batch", batch_args({photo}, ""));
  const Answer slot = send(app, "compress_slot", slot_args(""));
  std::vector<Answer> refused;
  for (const std::string relative : {"out", "./out", "../out", "."}) {
    refused.push_back(send(app, "compress_batch", batch_args({photo}, relative)));
    refused.push_back(send(app, "compress_slot", slot_args(relative)));
  }
  // The directory is restored before any ASSERT can end the test early and leave it changed for
  // later tests.
  std::filesystem::current_path(previous);

  ASSERT_EQ(batch.kind, Answer::Kind::Json) << batch.text;
  EXPECT_EQ(Json::parse(batch.text)[0]["result"]["output"], folder.path("src/a-zorva.jpg"));
  ASSERT_EQ(slot.kind, Answer::Kind::Json) << slot.text;
  // The slot runs after the batch has written a-zorva.jpg, so its output takes the next free name,
  // a-zorva-2.jpg, instead of overwriting.
  EXPECT_EQ(Json::parse(slot.text)["result"]["output"], folder.path("src/a-zorva-2.jpg"));
  for (std::size_t i = 0; i < refused.size(); ++i) {
    EXPECT_EQ(refused[i].kind, Answer::Kind::Rejection) << refused[i].text;
    EXPECT_TRUE(refused[i].text.starts_with("output folder: not an absolute path: "))
        << refused[i].text;
  }
  // The rejection ends with the folder exactly as given, here out, not as it would resolve.
  EXPECT_EQ(refused[0].text, "output folder: not an absolute path: out");
  // Nothing was written in the working directory or in an out folder beside it, so the refusal
  // came before any work.
  EXPECT_TRUE(std::filesystem::is_empty(folder.path("started-here")));
  EXPECT_FALSE(std::filesystem::exists(folder.path("out")));
  EXPECT_EQ(events.payloads().size(), 1u);  // the refused batches started nothing
}

TEST(CompressSlotCommand, AnswersOneItemAndSendsNoEvent) {
  TempFolder folder;
  RecordedEvents events;
  App app(events);
  app.manage(RatingPending());
  const std::string photo = png_file(folder, "photo.png", 24, 16);
  const std::string slot =
      R"({"args":{"file":)" + quoted(photo) +
      R"(,"outDir":null,"options":{"fit":"within","format":"png","outputName":"signature"}}})";
  const Answer done = send(app, "compress_slot", slot);
  ASSERT_EQ(done.kind, Answer::Kind::Json) << done.text;
  const Json item = Json::parse(done.text);
  // A slot answers a single item shaped like a batch item, with index 0 out of a total of 1.
  EXPECT_EQ(item["index"], 0);
  EXPECT_EQ(item["total"], 1);
  EXPECT_EQ(item["result"]["output"], folder.path("signature.png"));  // beside the source
  EXPECT_TRUE(item["error"].is_null());
  // A successful slot also marks the rating moment.
  EXPECT_TRUE(app.state<RatingPending>().take());

  // a file that fails is an item with its error, not a rejection, and clears the moment
  app.state<RatingPending>().set(true);
  const Answer failed = send(app, "compress_slot",
                             R"({"args":{"file":)" + quoted(folder.path("gone.png")) +
                                 R"(,"outDir":null,"options":{"fit":"within","format":"png"}}})");
  ASSERT_EQ(failed.kind, Answer::Kind::Json) << failed.text;
  const Json failed_item = Json::parse(failed.text);
  EXPECT_TRUE(failed_item["result"].is_null());
  // Split literal: 'e' is a hex digit and would join the \x01 escape.
  EXPECT_EQ(failed_item["error"].get<std::string>().rfind("\x01"
                                                          "engine.statFailed\x01",
                                                          0),
            0u);
  EXPECT_FALSE(app.state<RatingPending>().take());
  // A slot sends no progress events, whether it succeeds or fails.
  EXPECT_TRUE(events.payloads().empty());
}

}  // namespace
}  // namespace zorva
