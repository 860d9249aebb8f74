#include "app/dispatch.h"

#include <optional>

#include "app/arguments.h"
#include "app/replies.h"
#include "destination/destination.h"
#include "notice/notice_parser.h"
#include "rating/rating.h"
#include "rule/presets.h"
#include "rule/rule_parser.h"
#include "settings/settings.h"
#include "settings/upload_sets.h"
#include "updater/updater.h"

namespace zorva {

using records::Json;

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

// The rejection of a command whose work this build does not have yet. It never pretends to have
// done the work.
Answer missing_work(const Call& call) {
  return Answer::rejection("the work of " + call.name + " is not built yet");
}

// The answer of work that gives its reply as JSON text, or fails with its own string.
Answer settle(Result<std::string> work) {
  return work ? Answer::json(std::move(*work)) : Answer::rejection(work.error());
}

// --- The commands, in table order --------------------------------------------------------------

using SyncBody = Answer (*)(App&, const Call&);
using AsyncBody = asio::awaitable<Answer> (*)(App&, const Call&);

Answer parse_rule(App&, const Call& call) {
  Result<std::string> text = take(call, "text", records::read_string);
  if (!text) return Answer::rejection(text.error());
  Result<Rule> rule = parse_rule_text(*text);
  if (!rule) return Answer::rejection(rule.error());
  return Answer::json(records::write_compact(serialize_rule(*rule)));
}

Answer parse_notice(App&, const Call& call) {
  Result<std::string> text = take(call, "text", records::read_string);
  if (!text) return Answer::rejection(text.error());
  Result<std::vector<NoticeSlot>> slots = parse_notice_text(*text);
  if (!slots) return Answer::rejection(slots.error());
  records::OrderedJson list = records::OrderedJson::array();
  for (const NoticeSlot& slot : *slots) list.push_back(serialize_notice_slot(slot));
  return Answer::json(records::write_compact(list));
}

Answer list_presets(App&, const Call&) {
  records::OrderedJson list = records::OrderedJson::array();
  for (const Preset& preset : builtin_presets()) list.push_back(serialize_preset(preset));
  return Answer::json(records::write_compact(list));
}

// Commands whose arguments and work both belong to parts not built yet.
Answer not_built(App&, const Call& call) { return missing_work(call); }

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
  Result<std::string> name = take(call, "name", records::read_string);
  if (!name) return Answer::rejection(name.error());
  return settle(zorva::delete_upload_set(*name));
}

Answer quick_action_take(App&, const Call&) { return reply(zorva::quick_action_take()); }

// Checks take a path and a target.
asio::awaitable<Answer> check(App&, const Call& call) {
  Result<std::string> path = take(call, "path", records::read_string);
  if (!path) co_return Answer::rejection(path.error());
  Result<Target> target = take(call, "target", read_target);
  if (!target) co_return Answer::rejection(target.error());
  co_return missing_work(call);
}

// Pictures of one file take its path.
asio::awaitable<Answer> picture(App&, const Call& call) {
  Result<std::string> path = take(call, "path", records::read_string);
  if (!path) co_return Answer::rejection(path.error());
  co_return missing_work(call);
}

asio::awaitable<Answer> compare_image(App&, const Call& call) {
  Result<std::string> input = take(call, "input", records::read_string);
  if (!input) co_return Answer::rejection(input.error());
  Result<std::string> output = take(call, "output", records::read_string);
  if (!output) co_return Answer::rejection(output.error());
  Result<std::optional<Focus>> focus = take_optional(call, "focus", read_optional_focus);
  if (!focus) co_return Answer::rejection(focus.error());
  co_return missing_work(call);
}

asio::awaitable<Answer> compress_slot(App&, const Call& call) {
  Result<SlotArgs> args = take(call, "args", read_slot_args);
  if (!args) co_return Answer::rejection(args.error());
  co_return missing_work(call);
}

asio::awaitable<Answer> compress_batch(App&, const Call& call) {
  Result<BatchArgs> args = take(call, "args", read_batch_args);
  if (!args) co_return Answer::rejection(args.error());
  co_return missing_work(call);
}

asio::awaitable<Answer> save_record(App&, const Call& call) {
  Result<std::string> path = take(call, "path", records::read_string);
  if (!path) co_return Answer::rejection(path.error());
  Result<std::vector<std::vector<std::string>>> cells = take(call, "cells", read_cells);
  if (!cells) co_return Answer::rejection(cells.error());
  co_return missing_work(call);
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
    {"print_record", not_built},
    {"stage_sample", not_built},
    {"quick_action_take", quick_action_take},
    {"check_file", nullptr, check},
    {"check_folder", nullptr, check},
    {"preview_image", nullptr, picture},
    {"compare_image", nullptr, compare_image},
    {"signature_preview", nullptr, picture},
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
