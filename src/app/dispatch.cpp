#include "app/dispatch.h"

#include <optional>

#include "app/arguments.h"
#include "app/replies.h"
#include "destination/destination.h"
#include "engine/batch.h"
#include "engine/check.h"
#include "engine/folder_check.h"
#include "engine/output_naming.h"
#include "engine/pictures.h"
#include "engine/signature.h"
#include "folder_record/folder_record.h"
#include "notice/notice_parser.h"
#include "platform/platform.h"
#include "rating/rating.h"
#include "rule/presets.h"
#include "rule/rule_parser.h"
#include "sample/sample.h"
#include "settings/settings.h"
#include "settings/upload_sets.h"
#include "updater/updater.h"

namespace zorva {

using json::Json;

namespace {

// --- Taking arguments --------------------------------------------------------------------------

std::string invalid_args(std::string_view key, const Call& call, std::string_view reason) {
  return "invalid args `" + std::string(key) + "` for command `" + call.name +
         "`: " + std::string(reason);
}

// The key's value; nullptr when the payload is not an object or lacks the key.
Result<const Json*> look_up(const Call& call, std::string_view key) {
  if (std::holds_alternative<Bytes>(call.payload)) {
    return fail(invalid_args(key, call,
                             "command " + call.name + " expected a value for key " +
                                 std::string(key) + " but the IPC call used a bytes payload"));
  }
  const Json& payload = std::get<Json>(call.payload);
  if (!payload.is_object()) return nullptr;
  const auto found = payload.find(std::string(key));
  return found == payload.end() ? nullptr : &*found;
}

// A required argument: missing or malformed, it fails with the text that rejects the call.
template <class T>
Result<T> take(const Call& call, std::string_view key, Result<T> (*reader)(const Json&)) {
  Result<const Json*> value = look_up(call, key);
  if (!value) return fail(value.error());
  if (*value == nullptr) {
    return fail(invalid_args(key, call,
                             "command " + call.name + " missing required key " + std::string(key)));
  }
  Result<T> read = reader(**value);
  if (!read) return fail(invalid_args(key, call, read.error()));
  return read;
}

// An optional argument: a left-out key is no value, and so is null for readers that accept it.
template <class T>
Result<std::optional<T>> take_optional(const Call& call, std::string_view key,
                                       Result<std::optional<T>> (*reader)(const Json&)) {
  Result<const Json*> value = look_up(call, key);
  if (!value) return fail(value.error());
  if (*value == nullptr) return std::optional<T>{};
  Result<std::optional<T>> read = reader(**value);
  if (!read) return fail(invalid_args(key, call, read.error()));
  return read;
}

// --- Answers -----------------------------------------------------------------------------------

template <class T>
Answer reply(const T& value) {
  return Answer::json(reply_text(value));
}

// The value of work that can fail: written as JSON, or its error text as the rejection.
template <class T>
Answer reply(const Result<T>& outcome) {
  return outcome ? reply(*outcome) : Answer::rejection(outcome.error());
}

Answer reply_null(const Result<void>& outcome) {
  return outcome ? Answer::json("null") : Answer::rejection(outcome.error());
}

// The pictures answer the bytes of their file unchanged.
Answer reply_raw(Result<Bytes> outcome) {
  return outcome ? Answer::raw(std::move(*outcome)) : Answer::rejection(outcome.error());
}

// The side constants of the pictures: the crop dialog's preview and the column of the compare
// and signature dialogs.
constexpr std::uint32_t kPreviewSide = 900;
constexpr std::uint32_t kColumnWidth = 440;

// The answer of work that gives its reply as JSON text, or fails with its own string.
Answer settle(Result<std::string> work) {
  return work ? Answer::json(std::move(*work)) : Answer::rejection(work.error());
}

// --- The commands, in table order --------------------------------------------------------------

using SyncBody = Answer (*)(App&, const Call&);
using AsyncBody = asio::awaitable<Answer> (*)(App&, const Call&);

Answer parse_rule(App&, const Call& call) {
  Result<std::string> text = take(call, "text", json::read_string);
  if (!text) return Answer::rejection(text.error());
  Result<Rule> rule = parse_rule_text(*text);
  if (!rule) return Answer::rejection(rule.error());
  return Answer::json(json::write_compact(to_json(*rule)));
}

Answer parse_notice(App&, const Call& call) {
  Result<std::string> text = take(call, "text", json::read_string);
  if (!text) return Answer::rejection(text.error());
  Result<std::vector<NoticeSlot>> slots = parse_notice_text(*text);
  if (!slots) return Answer::rejection(slots.error());
  json::OrderedJson list = json::OrderedJson::array();
  for (const NoticeSlot& slot : *slots) list.push_back(to_json(slot));
  return Answer::json(json::write_compact(list));
}

Answer list_presets(App&, const Call&) {
  json::OrderedJson list = json::OrderedJson::array();
  for (const Preset& preset : builtin_presets()) list.push_back(to_json(preset));
  return Answer::json(json::write_compact(list));
}

Answer review_page(App&, const Call&) { return Answer::json(zorva::review_page()); }

Answer open_review_page(App& app, const Call&) {
  return settle(zorva::open_review_page(*app.state<UriOpener*>()));
}

Answer load_settings(App&, const Call&) { return Answer::json(zorva::load_settings()); }

Answer save_settings(App& app, const Call& call) {
  Result<Settings> value = take(call, "value", read_settings);
  if (!value) return Answer::rejection(value.error());
  return settle(zorva::save_settings(app.state<OutputGrant>(), *value));
}

Answer destination_state(App& app, const Call&) {
  return Answer::json(zorva::destination_state(app.state<OutputGrant>()));
}

Answer save_upload_set(App&, const Call& call) {
  Result<UploadSet> set = take(call, "set", read_upload_set);
  if (!set) return Answer::rejection(set.error());
  return settle(zorva::save_upload_set(*set));
}

Answer delete_upload_set(App&, const Call& call) {
  Result<std::string> name = take(call, "name", json::read_string);
  if (!name) return Answer::rejection(name.error());
  return settle(zorva::delete_upload_set(*name));
}

Answer print_record(App&, const Call& call) {
  if (call.caller == nullptr) {
    return Answer::rejection("the calling web view is not a window's web view");
  }
  return reply_null(zorva::print_record(*call.caller));
}

Answer stage_sample(App&, const Call&) {
  Result<std::string> path = zorva::stage_sample(platform::local_folder());
  if (!path) return Answer::rejection(path.error());
  return Answer::json(json::write_compact(json::OrderedJson(*path)));
}

Answer quick_action_take(App&, const Call&) { return reply(zorva::quick_action_take()); }

Answer update_supported(App&, const Call&) {
  return Answer::json(zorva::updates_itself() ? "true" : "false");
}

// Each asynchronous command below reads its arguments on the runtime worker, moves them into one
// blocking job and answers from the job's outcome; a job that throws rejects with the runtime's
// "task {n} panicked" text. Jobs are named locals: g++ 12 releases twice the captures of a lambda
// written as a temporary inside a co_await expression.

// The check of one file and of a folder take a path and a target.
template <class Work>
asio::awaitable<Answer> check(App& app, const Call& call, Work work) {
  Result<std::string> path = take(call, "path", json::read_string);
  if (!path) co_return Answer::rejection(path.error());
  Result<Target> target = take(call, "target", read_target);
  if (!target) co_return Answer::rejection(target.error());
  auto job = [work, path = std::move(*path), target = *target] { return work(path, target); };
  co_return reply(co_await app.runtime().blocking(std::move(job)));
}

asio::awaitable<Answer> check_file(App& app, const Call& call) {
  return check(app, call, check_against_target);
}

asio::awaitable<Answer> check_folder(App& app, const Call& call) {
  return check(app, call, check_folder_walk);
}

// A picture of one file takes its path.
template <class Work>
asio::awaitable<Answer> picture(App& app, const Call& call, Work work) {
  Result<std::string> path = take(call, "path", json::read_string);
  if (!path) co_return Answer::rejection(path.error());
  auto job = [work, path = std::move(*path)] { return work(path); };
  co_return reply_raw(co_await app.runtime().blocking(std::move(job)));
}

asio::awaitable<Answer> preview_image(App& app, const Call& call) {
  return picture(app, call,
                 [](const std::string& path) { return preview_thumbnail(path, kPreviewSide); });
}

asio::awaitable<Answer> signature_preview(App& app, const Call& call) {
  return picture(app, call, [](const std::string& path) {
    return signature_preview_image(path, kColumnWidth);
  });
}

asio::awaitable<Answer> compare_image(App& app, const Call& call) {
  Result<std::string> input = take(call, "input", json::read_string);
  if (!input) co_return Answer::rejection(input.error());
  Result<std::string> output = take(call, "output", json::read_string);
  if (!output) co_return Answer::rejection(output.error());
  Result<std::optional<Focus>> focus = take_optional(call, "focus", read_optional_focus);
  if (!focus) co_return Answer::rejection(focus.error());
  auto job = [input = std::move(*input), output = std::move(*output), focus = *focus] {
    return compare_images(input, output, focus, kColumnWidth);
  };
  co_return reply_raw(co_await app.runtime().blocking(std::move(job)));
}

// Compress calls go where outDir says (beside the sources without one, or with an empty one; a
// relative one is refused before any file is read); the output-folder grant
// is the page's business, not theirs. A file that fails travels inside its item, so only a fault
// of the job rejects the call. Each call ends by marking whether it was clean, for the rating
// prompt.
asio::awaitable<Answer> compress_slot(App& app, const Call& call) {
  Result<SlotArgs> args = take(call, "args", read_slot_args);
  if (!args) co_return Answer::rejection(args.error());
  if (Result<void> folder = check_output_folder(args->outDir); !folder)
    co_return Answer::rejection(folder.error());
  // One slot is one item, and sends no progress event.
  auto job = [&app, slot = std::move(*args)] {
    AbandonedOutputSweep().before_output(slot.file, slot.outDir);
    CompressItem item = process_batch_item(0, 1, slot.file, slot.outDir, slot.options);
    note_rating_moment(app.state<RatingPending>(), {item});
    return item;
  };
  co_return reply(co_await app.runtime().blocking(std::move(job)));
}

asio::awaitable<Answer> compress_batch(App& app, const Call& call) {
  Result<BatchArgs> args = take(call, "args", read_batch_args);
  if (!args) co_return Answer::rejection(args.error());
  if (Result<void> folder = check_output_folder(args->outDir); !folder)
    co_return Answer::rejection(folder.error());
  auto job = [&app, batch = std::move(*args)] {
    std::vector<CompressItem> items = run_batch_job(
        batch, [&app](const CompressItem& item) { app.emit(kProgressEvent, reply_text(item)); });
    note_rating_moment(app.state<RatingPending>(), items);
    return items;
  };
  co_return reply(co_await app.runtime().blocking(std::move(job)));
}

asio::awaitable<Answer> save_record(App& app, const Call& call) {
  Result<std::string> path = take(call, "path", json::read_string);
  if (!path) co_return Answer::rejection(path.error());
  Result<RecordCells> cells = take(call, "cells", read_cells);
  if (!cells) co_return Answer::rejection(cells.error());
  auto job = [path = std::move(*path), cells = std::move(*cells)] {
    return save_record_file(path, cells);
  };
  co_return reply_null(co_await app.runtime().blocking(std::move(job)));
}

// The picker is shown from the worker, its answer awaited as the one blocking job, and the pick
// stored once the task resumes.
asio::awaitable<Answer> choose_output_folder(App& app, const Call&) {
  Result<PendingPick> pending = open_output_folder_picker(*app.state<FolderPicker*>());
  if (!pending) co_return Answer::rejection(pending.error());
  auto wait = [pick = std::move(*pending)]() mutable {
    return wait_for_folder_pick(std::move(pick));
  };
  Result<PickerAnswer> waited = co_await app.runtime().blocking(std::move(wait));
  co_return settle(finish_output_folder_pick(app.state<OutputGrant>(), std::move(waited)));
}

// Always false: the job reads rating.json only when a clean compress call left a moment pending.
asio::awaitable<Answer> rating_moment(App& app, const Call&) {
  if (take_rating_moment(app.state<RatingPending>())) {
    auto job = [] { return load_rating_log(); };
    (void)co_await app.runtime().blocking(std::move(job));
  }
  co_return Answer::json("false");
}

asio::awaitable<Answer> update_check(App&, const Call&) { co_return reply(zorva::update_check()); }

asio::awaitable<Answer> update_install(App&, const Call&) {
  Result<void> installed = zorva::update_install();
  co_return installed ? Answer::json("null") : Answer::rejection(installed.error());
}

struct Command {
  std::string_view name;
  SyncBody sync = nullptr;    // run on the caller's thread
  AsyncBody async = nullptr;  // run as one task on the runtime
};

constexpr Command kCommands[] = {
    {"parse_rule", parse_rule},
    {"parse_notice", parse_notice},
    {"list_presets", list_presets},
    {"review_page", review_page},
    {"open_review_page", open_review_page},
    {"load_settings", load_settings},
    {"save_settings", save_settings},
    {"destination_state", destination_state},
    {"save_upload_set", save_upload_set},
    {"delete_upload_set", delete_upload_set},
    {"print_record", print_record},
    {"stage_sample", stage_sample},
    {"quick_action_take", quick_action_take},
    {"update_supported", update_supported},
    {"check_file", nullptr, check_file},
    {"check_folder", nullptr, check_folder},
    {"preview_image", nullptr, preview_image},
    {"compare_image", nullptr, compare_image},
    {"signature_preview", nullptr, signature_preview},
    {"compress_slot", nullptr, compress_slot},
    {"compress_batch", nullptr, compress_batch},
    {"save_record", nullptr, save_record},
    {"choose_output_folder", nullptr, choose_output_folder},
    {"rating_moment", nullptr, rating_moment},
    {"update_check", nullptr, update_check},
    {"update_install", nullptr, update_install},
};

// The task of an asynchronous call: it owns the call until it has answered.
asio::awaitable<void> run_task(App& app, AsyncBody body, Call call) {
  Answer answer = co_await body(app, call);
  call.answer(std::move(answer));
}

}  // namespace

bool dispatch_command(App& app, Call call) {
  // Exact, case-sensitive, whole-name match: no trimming, prefix or alias.
  for (const Command& command : kCommands) {
    if (command.name != call.name) continue;
    if (command.sync) {
      call.answer(command.sync(app, call));
    } else {
      app.runtime().spawn(run_task(app, command.async, std::move(call)));
    }
    return true;
  }
  return false;
}

std::string command_not_found(std::string_view name) {
  return "Command " + std::string(name) + " not found";
}

}  // namespace zorva
