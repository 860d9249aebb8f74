// The command channel: the table of the program's 25 commands and the one handler that the shell
// calls for every page call of them. The handler matches the name, takes the arguments, and either
// runs a synchronous command to its answer on the caller's thread or hands an asynchronous one to
// a task on the runtime. Every handled call is answered exactly once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/app.h"
#include "folder_record/folder_record.h"
#include "json/json.h"

namespace zorva {

using Bytes = std::vector<std::uint8_t>;

// How a call is answered: a JSON text, the raw bytes of an image, or a rejection with one string.
struct Answer {
  enum class Kind { Json, Bytes, Rejection };
  Kind kind = Kind::Json;
  std::string text;  // the JSON text or the rejection's string
  Bytes bytes;

  static Answer json(std::string text) { return {Kind::Json, std::move(text), {}}; }
  static Answer raw(Bytes bytes) { return {Kind::Bytes, {}, std::move(bytes)}; }
  static Answer rejection(std::string text) { return {Kind::Rejection, std::move(text), {}}; }
};

// The arguments as the shell hands them over: parsed JSON (normally an object), or raw bytes.
using Payload = std::variant<json::Json, Bytes>;

struct Call {
  std::string name;
  Payload payload;
  // Called exactly once for a call that the table handles, from whichever thread finishes it.
  std::function<void(Answer)> answer;
  // The web view that made the call, as the shell gives it for printing its page; it must outlive
  // the call. Null when the call did not come from a window's web view.
  PrintService* caller = nullptr;
};

// True when the name is a command of the table: its answer then comes through call.answer, at once
// for a synchronous command, later for an asynchronous one. False otherwise, and the call is left
// for the shell to reject with command_not_found.
bool dispatch_command(App& app, Call call);

// The event a batch sends after each file, its CompressItem as the payload.
inline constexpr std::string_view kProgressEvent = "zorva://progress";

// "Command {name} not found".
std::string command_not_found(std::string_view name);

}  // namespace zorva
