// The test bridge: drives the real command handler from JSON lines, for tests that talk to the
// core without a window. One call per line on standard input; every answer and every event is one
// JSON line on standard output (the format is in README.md, "Test bridge"). At the end of input it
// waits for the calls still in flight, then exits.
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <string>

#include "app/dispatch.h"
#include "base64.h"
#include "destination/destination.h"
#include "json/json.h"
#include "rating/rating.h"
#include "startup/setup.h"

namespace zorva::bridge {
namespace {

using json::Json;

// Writes whole lines, one at a time, from whichever thread answers.
class Output : public EventSink {
 public:
  void line(const std::string& text) {
    std::lock_guard lock(mutex_);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

  void emit(std::string_view event, const std::string& payload) override {
    line(R"({"event":)" + json::write_compact(Json(std::string(event))) + R"(,"payload":)" +
         payload + "}");
  }

 private:
  std::mutex mutex_;
};

// The shell's services, answered from the environment: the folder picker answers the folder in
// ZORVA_BRIDGE_PICKED_FOLDER (cancelled when it is unset), and an opened address becomes a line.
class ScriptedShell : public FolderPicker, public UriOpener {
 public:
  explicit ScriptedShell(Output& output) : output_(output) {}

  void pick_folder(const std::string&, const std::optional<std::filesystem::path>&,
                   std::function<void(PickerAnswer)> answer) override {
    const char* folder = std::getenv("ZORVA_BRIDGE_PICKED_FOLDER");
    answer(folder ? PickerAnswer(LocalFolder{folder}) : std::nullopt);
  }

  Result<void> open_uri(const std::string& uri) override {
    output_.line(R"({"opened":)" + json::write_compact(Json(uri)) + "}");
    return {};
  }

 private:
  Output& output_;
};

// Counts the calls that have not been answered yet.
class InFlight {
 public:
  void started() {
    std::lock_guard lock(mutex_);
    ++count_;
  }
  void answered() {
    std::lock_guard lock(mutex_);
    --count_;
    none_.notify_all();
  }
  void wait_for_none() {
    std::unique_lock lock(mutex_);
    none_.wait(lock, [&] { return count_ == 0; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable none_;
  long count_ = 0;
};

std::string answer_line(const std::string& id, const Answer& answer) {
  switch (answer.kind) {
    case Answer::Kind::Json:
      return R"({"id":)" + id + R"(,"json":)" + answer.text + "}";
    case Answer::Kind::Bytes:
      return R"({"id":)" + id + R"(,"bytes":")" + base64_encode(answer.bytes) + "\"}";
    case Answer::Kind::Rejection:
      break;
  }
  return R"({"id":)" + id + R"(,"error":)" + json::write_compact(Json(answer.text)) + "}";
}

std::string bridge_error(const std::string& id, const std::string& text) {
  return R"({"id":)" + id + R"(,"bridge":)" + json::write_compact(Json(text)) + "}";
}

// One input line: a call to dispatch, or a line about why it is not one.
void handle_line(App& app, Output& output, InFlight& in_flight, const std::string& line) {
  Result<Json> parsed = json::parse_json(line);
  if (!parsed || !parsed->is_object()) {
    output.line(bridge_error("null", parsed ? "a call is a JSON object" : parsed.error()));
    return;
  }
  const Json& request = *parsed;
  const std::string id = json::write_compact(request.value("id", Json()));
  const auto cmd = request.find("cmd");
  if (cmd == request.end() || !cmd->is_string()) {
    output.line(bridge_error(id, "a call needs \"cmd\", a string"));
    return;
  }
  Payload payload = request.value("args", Json::object());
  if (const auto bytes = request.find("bytes"); bytes != request.end()) {
    const std::optional<Bytes> decoded =
        bytes->is_string() ? base64_decode(bytes->get<std::string>()) : std::nullopt;
    if (!decoded) {
      output.line(bridge_error(id, "\"bytes\" must be a base64 string"));
      return;
    }
    payload = *decoded;
  }
  const std::string name = cmd->get<std::string>();
  in_flight.started();
  auto answer = [&output, &in_flight, id](Answer answer) {
    output.line(answer_line(id, answer));
    in_flight.answered();
  };
  if (!dispatch_command(app, Call{name, std::move(payload), answer})) {
    answer(Answer::rejection(command_not_found(name)));
  }
}

}  // namespace
}  // namespace zorva::bridge

int main() {
  using namespace zorva::bridge;
  Output output;
  InFlight in_flight;
  ScriptedShell shell(output);
  zorva::App app(output);
  app.manage<zorva::FolderPicker*>(&shell);
  app.manage<zorva::UriOpener*>(&shell);
  zorva::setup_app(app);
  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    handle_line(app, output, in_flight, line);
  }
  in_flight.wait_for_none();
  return 0;
}
