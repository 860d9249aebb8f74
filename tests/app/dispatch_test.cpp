/*
 * Checks how the command handler routes calls and reads their arguments. Names must match exactly.
 * A missing or mistyped argument is rejected with a fixed message, and the first key read decides
 * which error is reported. Argument-free commands ignore the payload. Each command in the table
 * answers exactly once, and some answer inline while others answer on a worker thread. Answers
 * keeps every answer with the thread it arrived on, keyed by a per-call id. expect_answers runs a
 * list of cases in order against one app set up as start-up does, so state saved by one case is
 * seen by the next. Where the expected result is engine work, it comes from calling the engine
 * directly.
 */
#include "app/dispatch.h"
#include "app/replies.h"
#include "engine/batch.h"
#include "engine/check.h"
#include "engine/folder_check.h"
#include "engine/pictures.h"
#include "engine/signature.h"
#include "folder_record/folder_record.h"
#include "rating/rating.h"

#include <gtest/gtest.h>

#include "../support/temp_home.h"
#include "destination/destination.h"
#include "rating/rating.h"
#include "startup/setup.h"

#include <map>
#include <mutex>
#include <thread>

namespace zorva {
namespace {

class NoEvents : public EventSink {
 public:
  void emit(std::string_view, const std::string&) override {}
};

// The shell's dialogs and opener as a user who cancels every picker: the picker answers nothing,
// and every address opened is remembered.
class CancellingShell : public FolderPicker, public UriOpener {
 public:
  // The answer is given at once with no folder, as when the user cancels the picker.
  void pick_folder(const std::string&, const std::optional<std::filesystem::path>&,
                   std::function<void(PickerAnswer)> answer) override {
    answer(std::nullopt);
  }
  // Opening always succeeds, and only the address is kept.
  Result<void> open_uri(const std::string& uri) override {
    opened.push_back(uri);
    return {};
  }
  std::vector<std::string> opened;
};

// Every answer given to the calls made through it, by call.
class Answers {
 public:
  // The id keeps apart calls that share a command name. No caller is set, so commands that need a
  // window must reject.
  Call call(std::string id, std::string name, Payload payload) {
    return Call{std::move(name), std::move(payload), [this, id](Answer answer) {
                  std::lock_guard lock(mutex_);
                  // The thread id is stored so tests can tell an inline answer from one given on a
                  // worker.
                  given_[id].push_back({std::move(answer), std::this_thread::get_id()});
                }};
  }
  struct Given {
    Answer answer;
    std::thread::id thread;
  };
  std::vector<Given> of(const std::string& id) {
    std::lock_guard lock(mutex_);
    // operator[] inserts an empty list for an unknown id, so an unanswered call yields an empty
    // vector. A copy is returned under the lock.
    return given_[id];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::vector<Given>> given_;
};

Payload json(std::string_view text) { return *json::parse_json(text); }

TEST(Dispatch, NamesMatchExactly) {
  NoEvents events;
  App app(events);
  Answers answers;
  using namespace std::string_literals;
  for (const std::string& name :
       {"Parse_Rule"s, "stage_picked"s, ""s, "parse_rule "s, " parse_rule"s, "parse_rul"s,
        "parse_rules"s, "PARSE_RULE"s, "update_check\0x"s}) {
    EXPECT_FALSE(dispatch_command(app, answers.call(name, name, json("{}")))) << name;
    EXPECT_TRUE(answers.of(name).empty()) << name;
  }
  // command_not_found gives the text for an unknown name: "Command " + name + " not found".
  EXPECT_EQ(command_not_found("Parse_Rule"), "Command Parse_Rule not found");
}

std::string invalid(const char* key, const char* command, const std::string& reason) {
  return std::string("invalid args `") + key + "` for command `" + command + "`: " + reason;
}
std::string missing(const char* key, const char* command) {
  // For example, missing("text", "parse_rule") gives "invalid args `text` for command
  // `parse_rule`: command parse_rule missing required key text".
  return invalid(key, command, std::string("command ") + command + " missing required key " + key);
}
// The message for a raw byte payload sent to a command that reads named keys.
std::string bytes_used(const char* key, const char* command) {
  return invalid(key, command,
                 std::string("command ") + command + " expected a value for key " + key +
                     " but the IPC call used a bytes payload");
}
// The settings a fresh home loads before anything is saved.
constexpr const char* kDefaultSettings =
    R"({"useSourceFolder":true,"lastOutDir":null,"presetId":null,"outDirBookmark":null,)"
    R"("language":null,"uploadSets":[]})";

struct Case {
  const char* name;
  Payload payload;
  Answer answer;
};

// Runs every case as its own call and checks that each was answered exactly once, as expected.
// Each list runs in a fresh home, with the shared state registered as start-up does.
void expect_answers(const std::vector<Case>& cases) {
  // Each list gets a fresh home, so settings and upload sets start empty for its first case.
  testing::TempHome home;
  NoEvents events;
  CancellingShell shell;
  Answers answers;
  {
    App app(events);
    // The shell is registered as both picker and opener before setup_app, which registers the rest
    // of the shared state.
    app.manage<FolderPicker*>(&shell);
    app.manage<UriOpener*>(&shell);
    setup_app(app);
    for (std::size_t i = 0; i < cases.size(); ++i) {
      EXPECT_TRUE(
          dispatch_command(app, answers.call(std::to_string(i), cases[i].name, cases[i].payload)))
          << cases[i].name;
    }
  }  // every task has answered once the app is gone
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const std::vector<Answers::Given> given = answers.of(std::to_string(i));
    // Exactly one answer per call: none would mean a dropped call and two would mean a double
    // reply.
    ASSERT_EQ(given.size(), 1u) << "case " << i << " " << cases[i].name;
    EXPECT_EQ(given[0].answer.kind, cases[i].answer.kind) << "case " << i << " " << cases[i].name;
    EXPECT_EQ(given[0].answer.text, cases[i].answer.text) << "case " << i << " " << cases[i].name;
  }
}

TEST(Dispatch, ArgumentsAreTakenInReadingOrder) {
  const Bytes bytes{1, 2, 3};
  // An array payload or a bare string counts as a missing key, not a type error. Keys are
  // case-sensitive, so "Text" is missing too, while a null value is an invalid type.
  expect_answers({
      {"parse_rule", json("{}"), Answer::rejection(missing("text", "parse_rule"))},
      {"parse_rule", json("[]"), Answer::rejection(missing("text", "parse_rule"))},
      {"parse_rule", json(R"("text")"), Answer::rejection(missing("text", "parse_rule"))},
      {"parse_rule", json(R"({"Text":"a"})"), Answer::rejection(missing("text", "parse_rule"))},
      {"parse_rule", json(R"({"text":null})"),
       Answer::rejection(invalid("text", "parse_rule", "invalid type: null, expected a string"))},
      {"parse_rule", bytes, Answer::rejection(bytes_used("text", "parse_rule"))},
      {"parse_notice", json(R"({"text":5})"),
       Answer::rejection(
           invalid("text", "parse_notice", "invalid type: integer `5`, expected a string"))},
      {"delete_upload_set", json("{}"), Answer::rejection(missing("name", "delete_upload_set"))},
      // path is read before target
      {"check_file", json(R"({"target":{}})"), Answer::rejection(missing("path", "check_file"))},
      {"check_file", json(R"({"path":1,"target":null})"),
       Answer::rejection(
           invalid("path", "check_file", "invalid type: integer `1`, expected a string"))},
      {"check_folder", json(R"({"path":"/f","target":{}})"),
       Answer::rejection(invalid("target", "check_folder", "missing field `fit`"))},
      {"check_folder", bytes, Answer::rejection(bytes_used("path", "check_folder"))},
      {"preview_image", json("{}"), Answer::rejection(missing("path", "preview_image"))},
      {"signature_preview", json(R"({"path":[]})"),
       Answer::rejection(
           invalid("path", "signature_preview", "invalid type: sequence, expected a string"))},
      {"compare_image", json(R"({"input":"a"})"),
       Answer::rejection(missing("output", "compare_image"))},
      {"compare_image", json(R"({"input":"a","output":"b","focus":"centre"})"),
       Answer::rejection(invalid("focus", "compare_image",
                                 "invalid type: string \"centre\", expected struct Focus"))},
      {"compare_image", json(R"({"input":"a","output":"b","focus":{"x":1}})"),
       Answer::rejection(invalid("focus", "compare_image", "missing field `y`"))},
      {"compare_image", bytes, Answer::rejection(bytes_used("input", "compare_image"))},
      {"compress_slot", json(R"({"args":null})"),
       Answer::rejection(
           invalid("args", "compress_slot", "invalid type: null, expected struct SlotArgs"))},
      {"compress_batch", json(R"({"args":{"files":"a","options":7}})"),
       Answer::rejection(
           invalid("args", "compress_batch", "invalid type: string \"a\", expected a sequence"))},
      {"compress_batch", json("{}"), Answer::rejection(missing("args", "compress_batch"))},
      {"save_record", json(R"({"path":"/r.csv","cells":[[1]]})"),
       Answer::rejection(
           invalid("cells", "save_record", "invalid type: integer `1`, expected a string"))},
      {"save_record", json(R"({"cells":[]})"), Answer::rejection(missing("path", "save_record"))},
  });
}

TEST(Dispatch, CommandsWithoutArgumentsIgnoreThePayload) {
  const Bytes bytes{0xFF};
  // These commands answer the same for an empty object, raw bytes, null or extra keys.
  expect_answers({
      {"quick_action_take", json("{}"), Answer::json("[]")},
      {"quick_action_take", bytes, Answer::json("[]")},
      {"quick_action_take", json(R"({"files":["a"]})"), Answer::json("[]")},
      {"update_check", json("{}"), Answer::json("null")},
      {"update_check", bytes, Answer::json("null")},
      {"update_check", json("null"), Answer::json("null")},
      {"update_supported", json("{}"), Answer::json("false")},
      {"update_supported", bytes, Answer::json("false")},
      {"update_install", json("{}"), Answer::rejection("this copy is updated by its store")},
      {"update_install", bytes, Answer::rejection("this copy is updated by its store")},
  });
}

TEST(Dispatch, EveryCommandOfTheTableAnswersOnce) {
  // with well-formed arguments each command answers from its work; stage_sample, whose answer is
  // a path in the home made for the run, is tried in commands_test.cpp
  const char* kTarget = R"({"fit":"within"})";
  const char* kOptions = R"({"fit":"within","format":"jpeg"})";
  const std::string slot = std::string(R"({"args":{"file":"a","options":)") + kOptions + "}}";
  const std::string batch = std::string(R"({"args":{"files":["a"],"options":)") + kOptions + "}}";
  // The unknown key "unused" is ignored, not rejected.
  const std::string check = std::string(R"({"path":"a","unused":[1],"target":)") + kTarget + "}";
  expect_answers({
      {"parse_rule", json(R"({"text":"max 50 KB"})"),
       Answer::json(R"({"minKb":null,"maxKb":50,"width":null,"height":null,"format":null,)"
                    R"("notes":[],"dpi":null,"length":null})")},
      {"parse_notice", json(R"({"text":""})"), Answer::rejection("")},
      {"review_page", json("{}"), Answer::json("null")},
      {"open_review_page", json("{}"),
       Answer::rejection("this copy has no store page to rate it on")},
      {"load_settings", json("{}"), Answer::json(kDefaultSettings)},
      {"save_settings", json(R"({"value":{"language":"fr"}})"), Answer::json("null")},
      {"destination_state", json("{}"),
       Answer::json(R"({"besideAllowed":true,"folder":null,"note":""})")},
      {"save_upload_set", json(R"({"set":{"name":" Exam ","notice":"Photo: 20 to 50 KB"}})"),
       Answer::json(R"([{"name":"Exam","notice":"Photo: 20 to 50 KB","outputNames":[]}])")},
      {"delete_upload_set", json(R"({"name":"x"})"),
       Answer::json(R"([{"name":"Exam","notice":"Photo: 20 to 50 KB","outputNames":[]}])")},
      {"print_record", json("{}"),
       Answer::rejection("the calling web view is not a window's web view")},
      {"quick_action_take", json("{}"), Answer::json("[]")},
      {"check_file", json(check), Answer::rejection(check_against_target("a", {}).error())},
      {"check_folder", json(check), Answer::rejection(check_folder_walk("a", {}).error())},
      {"preview_image", json(R"({"path":"a"})"),
       Answer::rejection(preview_thumbnail("a", 900).error())},
      {"compare_image", json(R"({"input":"a","output":"b"})"),
       Answer::rejection(compare_images("a", "b", std::nullopt, 440).error())},
      {"compare_image", json(R"({"input":"a","output":"b","focus":null})"),
       Answer::rejection(compare_images("a", "b", std::nullopt, 440).error())},
      {"compare_image", json(R"({"input":"a","output":"b","focus":[0.5,0.5]})"),
       Answer::rejection(compare_images("a", "b", std::nullopt, 440).error())},
      {"signature_preview", json(R"({"path":"a"})"),
       Answer::rejection(signature_preview_image("a", 440).error())},
      {"compress_slot", json(slot),
       Answer::json(reply_text(process_batch_item(0, 1, "a", std::nullopt, Options{})))},
      {"compress_batch", json(batch),
       Answer::json(reply_text(run_batch_job(BatchArgs{{"a"}, std::nullopt, Options{}, {}},
                                             [](const CompressItem&) {})))},
      {"save_record", json(R"({"path":"/no-such-folder/a.csv","cells":[["x"]]})"),
       Answer::rejection(save_record_file("/no-such-folder/a.csv", {{"x"}}).error())},
      {"choose_output_folder", json("{}"), Answer::json("null")},
      {"rating_moment", json("{}"), Answer::json("false")},
      {"update_supported", json("{}"), Answer::json("false")},
      {"update_check", json("{}"), Answer::json("null")},
      {"update_install", json("{}"), Answer::rejection("this copy is updated by its store")},
  });
}

TEST(Dispatch, RulesNoticesAndPresets) {
  // 'r' is not a hex digit, so the marker needs no split literal.
  const std::string nothing = "\x01rule.nothing\x01{}";
  expect_answers({
      {"parse_rule", json(R"({"text":"JPG up to 50 KB, 200x230 pixels","extra":1})"),
       Answer::json(R"({"minKb":null,"maxKb":50,"width":200,"height":230,"format":"jpeg",)"
                    R"("notes":[],"dpi":null,"length":null})")},
      {"parse_rule", json(R"({"text":""})"), Answer::rejection(nothing)},
      {"parse_notice", json(R"({"text":"Photo: JPG, 20 to 50 KB\nSignature: 10 to 20 KB"})"),
       Answer::json(R"([{"label":"Photo","rule":{"minKb":20,"maxKb":50,"width":null,)"
                    R"("height":null,"format":"jpeg","notes":[],"dpi":null,"length":null},)"
                    R"("outputName":"photo"},{"label":"Signature","rule":{"minKb":10,"maxKb":20,)"
                    R"("width":null,"height":null,"format":null,"notes":[],"dpi":null,)"
                    R"("length":null},"outputName":"signature"}])")},
      {"parse_notice", json(R"({"text":"hello"})"), Answer::rejection(nothing)},
  });

  // the presets are listed whatever the payload, raw bytes included
  NoEvents events;
  // This app has no setup_app, so list_presets needs no registered state.
  App app(events);
  Answers answers;
  ASSERT_TRUE(dispatch_command(app, answers.call("object", "list_presets", json("{}"))));
  ASSERT_TRUE(dispatch_command(app, answers.call("bytes", "list_presets", Bytes{1})));
  for (const char* id : {"object", "bytes"}) {
    const std::vector<Answers::Given> given = answers.of(id);
    ASSERT_EQ(given.size(), 1u);
    ASSERT_EQ(given[0].answer.kind, Answer::Kind::Json);
    const json::Json presets = json::Json::parse(given[0].answer.text);
    ASSERT_EQ(presets.size(), 18u);
    EXPECT_EQ(presets.front()["id"], "nta-signature");
    EXPECT_EQ(presets.back()["id"], "email-5mb");
    // The prefix check pins the order of keys, id first and then label, in the reply.
    EXPECT_EQ(
        given[0].answer.text.rfind(R"([{"id":"nta-signature","label":"JPEG 10 to 30 KB",)", 0), 0u);
  }
}

TEST(Dispatch, SyncCommandsAnswerInlineAndAsyncOnesOnAWorker) {
  NoEvents events;
  Answers answers;
  {
    // The app is scoped so its destruction, which waits for running tasks, ends before the async
    // answer is read.
    App app(events);
    ASSERT_TRUE(dispatch_command(app, answers.call("sync", "quick_action_take", json("{}"))));
    // answered before the handler returned, on the caller's thread
    const std::vector<Answers::Given> given = answers.of("sync");
    ASSERT_EQ(given.size(), 1u);
    // Answered during dispatch_command and on this same thread.
    EXPECT_EQ(given[0].thread, std::this_thread::get_id());
    ASSERT_TRUE(dispatch_command(app, answers.call("async", "update_check", json("{}"))));
  }
  const std::vector<Answers::Given> given = answers.of("async");
  ASSERT_EQ(given.size(), 1u);
  // update_check answered on a thread other than the caller's.
  EXPECT_NE(given[0].thread, std::this_thread::get_id());
}

}  // namespace
}  // namespace zorva
