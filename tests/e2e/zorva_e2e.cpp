// The test window: the real shell and core, with the native dialogs, the opener and printing
// answered from a script, so that WebDriver can drive a whole session. Never installed.
//
//   zorva_e2e [--automation] [--dialog-script=FILE] [--languages=fr-CA,en] [--refuse=a,b]
//   [--hold=c]
//             [--quit-after=COMMAND] [--allow-foreign-pages]
//
// --quit-after ends the process as soon as the first call of COMMAND has been answered; the
// start-up benchmark uses it. --allow-foreign-pages lets the window show pages of other origins,
// so that the security tests can show that the checks of the calls hold by themselves.
// The script is a JSON object of answer queues, read afresh at each request, its first answer
// taken and the rest written back:
//   {"open": [["/a.jpg", "/b.png"], null], "save": ["/tmp/record.csv"], "message": [true],
//    "print": [{"file": "/tmp/page.pdf"}]}
// A missing or empty queue answers as a cancel (a message box as Cancel). Every request is also
// appended to FILE.log as one JSON line, and so is every address opened and file revealed,
// which are never handed to the desktop. The window writes its process id to FILE.pid, so that
// the test can see it end. The extra service "e2e|drag" {events: [{type, paths, x,
// y}]} delivers drag events (enter, over, drop, leave) to the window, exactly as a desktop drag
// does. Each context menu the window shows is logged with its entries, as {"contextMenu": [...]}.
//
// The page's every command call is noted in window.__e2eCalls, so that tests can see which calls
// it made and in what order; the commands named by --refuse are rejected there, before they reach
// the program, as the channel rejects a failed call, and those named by --hold wait there until
// the test calls window.__e2eRelease().
#include <sys/prctl.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fstream>
#include <string_view>

#include "json/json.h"
#include "platform/platform.h"
#include "startup/run.h"

namespace zorva::e2e {
namespace {

using json::Json;

class Script {
 public:
  static constexpr std::size_t kLargestScript = std::size_t{64} << 20;

  explicit Script(std::string path) : path_(std::move(path)) {}

  // The next answer of a queue; null when there is none (or no script at all).
  Json take(const std::string& queue) {
    if (path_.empty()) return nullptr;
    Result<platform::WholeFile> text = platform::read_whole_file(path_, kLargestScript);
    if (!text || !text->bytes) return nullptr;
    Result<Json> script = json::parse_json(*text->bytes);
    if (!script || !script->is_object()) return nullptr;
    auto found = script->find(queue);
    if (found == script->end() || !found->is_array() || found->empty()) return nullptr;
    Json answer = found->front();
    found->erase(found->begin());
    std::ofstream(path_) << json::write_compact(*script);
    return answer;
  }

  void log(Json entry) {
    if (!path_.empty())
      std::ofstream(path_ + ".log", std::ios::app) << json::write_compact(entry) << '\n';
  }

 private:
  std::string path_;
};

Json filters_json(const std::vector<shell::FileFilter>& filters) {
  Json list = Json::array();
  for (const auto& filter : filters)
    list.push_back({{"name", filter.name}, {"extensions", filter.extensions}});
  return list;
}

class ScriptedDialogs final : public shell::Dialogs {
 public:
  explicit ScriptedDialogs(Script& script) : script_(script) {}

  void open(GtkWindow*, const shell::OpenRequest& request,
            std::function<void(std::optional<std::vector<std::string>>)> answer) override {
    script_.log({{"dialog", "open"},
                 {"title", request.title},
                 {"multiple", request.multiple},
                 {"directory", request.directory},
                 {"defaultPath", request.default_path.value_or("")},
                 {"filters", filters_json(request.filters)}});
    const Json chosen = script_.take("open");
    if (chosen.is_string()) return answer(std::vector<std::string>{chosen.get<std::string>()});
    if (!chosen.is_array()) return answer(std::nullopt);
    std::vector<std::string> paths;
    for (const Json& path : chosen) paths.push_back(path.get<std::string>());
    answer(std::move(paths));
  }

  void save(GtkWindow*, const shell::SaveRequest& request,
            std::function<void(std::optional<std::string>)> answer) override {
    script_.log({{"dialog", "save"},
                 {"title", request.title},
                 {"defaultPath", request.default_path.value_or("")},
                 {"filters", filters_json(request.filters)}});
    const Json chosen = script_.take("save");
    answer(chosen.is_string() ? std::optional(chosen.get<std::string>()) : std::nullopt);
  }

  void message(GtkWindow*, const shell::MessageRequest& request,
               std::function<void(bool)> answer) override {
    script_.log({{"dialog", "message"},
                 {"title", request.title},
                 {"text", request.text},
                 {"kind", request.kind},
                 {"okCancel", request.ok_cancel}});
    const Json ok = script_.take("message");
    answer(ok.is_boolean() && ok.get<bool>());
  }

 private:
  Script& script_;
};

class ScriptedDesktop final : public shell::Desktop {
 public:
  explicit ScriptedDesktop(Script& script) : script_(script) {}

  Result<void> open_url(const std::string& url) override {
    script_.log({{"opened", url}});
    return {};
  }

  Result<void> reveal(const std::filesystem::path& file) override {
    script_.log({{"revealed", file.string()}});
    return {};
  }

  // Prints to the PDF file the script names, without a dialog; no answer cancels.
  void print(GtkWindow*, WebKitWebView* view) override {
    const Json answer = script_.take("print");
    const std::string file = answer.is_object() ? answer.value("file", "") : "";
    script_.log({{"print", file}});
    if (file.empty()) return;
    GtkPrintSettings* settings = gtk_print_settings_new();
    gtk_print_settings_set_printer(settings, "Print to File");
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_FILE_FORMAT, "pdf");
    gchar* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
    gtk_print_settings_set(settings, GTK_PRINT_SETTINGS_OUTPUT_URI, uri);
    g_free(uri);
    WebKitPrintOperation* operation = webkit_print_operation_new(view);
    webkit_print_operation_set_print_settings(operation, settings);
    webkit_print_operation_print(operation);
    g_object_unref(operation);
    g_object_unref(settings);
  }

 private:
  Script& script_;
};

// "e2e|drag" {events: [{type, paths, x, y}], delay}: drag events, delivered in order.
Answer scripted_drag(const Json& args) {
  static const std::pair<std::string_view, shell::DragEvent::Type> kTypes[] = {
      {"enter", shell::DragEvent::Type::Enter},
      {"over", shell::DragEvent::Type::Over},
      {"drop", shell::DragEvent::Type::Drop},
      {"leave", shell::DragEvent::Type::Leave},
  };
  const auto events = args.find("events");
  if (events == args.end() || !events->is_array())
    return Answer::rejection("e2e|drag takes a list of events");
  auto drags = std::make_unique<std::vector<shell::DragEvent>>();
  for (const Json& entry : *events) {
    const std::string type = entry.is_object() ? entry.value("type", "") : "";
    const auto known = std::ranges::find(
        kTypes, type, &std::pair<std::string_view, shell::DragEvent::Type>::first);
    if (known == std::end(kTypes))
      return Answer::rejection("e2e|drag: no drag event is called " + type);
    shell::DragEvent event{known->second, {}, entry.value("x", 0.0), entry.value("y", 0.0)};
    for (const Json& path : entry.value("paths", Json::array())) {
      if (path.is_string()) event.paths.push_back(path.get<std::string>());
    }
    drags->push_back(std::move(event));
  }
  constexpr auto deliver = +[](gpointer data) -> gboolean {
    for (const shell::DragEvent& event : *static_cast<std::vector<shell::DragEvent>*>(data))
      shell::deliver_drag(event);
    return G_SOURCE_REMOVE;
  };
  constexpr auto forget =
      +[](gpointer data) { delete static_cast<std::vector<shell::DragEvent>*>(data); };
  const unsigned delay = args.value("delay", 0u);
  if (delay == 0) {
    deliver(drags.get());
  } else {
    g_timeout_add_full(G_PRIORITY_DEFAULT, delay, deliver, drags.release(), forget);
  }
  return Answer::json("null");
}

// Runs before the page's own script: notes each command call with the steps at which it started
// and settled, answers the refused ones with the channel's rejection, and keeps the held ones
// back until released.
std::string call_recorder(const std::vector<std::string>& refused,
                          const std::vector<std::string>& held) {
  return R"((() => {
  const refused = new Set()" +
         json::write_compact(Json(refused)) + R"();
  const held = new Set()" +
         json::write_compact(Json(held)) + R"();
  const waiting = [];
  window.__e2eRelease = () => waiting.splice(0).forEach((release) => release());
  const calls = (window.__e2eCalls = []);
  let step = 0;
  const send = window.fetch.bind(window);
  window.fetch = (resource, init) => {
    const url = String(resource instanceof Request ? resource.url : resource);
    if (!url.startsWith('ipc://localhost/')) return send(resource, init);
    const name = decodeURIComponent(url.slice('ipc://localhost/'.length));
    // Only JSON texts of a usual size are noted: parsing a huge body here would hold up the page.
    let args = null;
    if (typeof init?.body === 'string' && init.body.length <= 1 << 20) try { args = JSON.parse(init.body); } catch {}
    const call = { name, args, started: ++step, settled: null };
    calls.push(call);
    const answer = refused.has(name)
      ? Promise.resolve(new Response(name + ' refused by the test window', { status: 400 }))
      : held.has(name)
        ? new Promise((release) => waiting.push(release)).then(() => send(resource, init))
        : send(resource, init);
    return answer.finally(() => { call.settled = ++step; });
  };
})();)";
}

// The context menu's entries as the log names them.
std::string action_name(WebKitContextMenuAction action) {
  switch (action) {
    case WEBKIT_CONTEXT_MENU_ACTION_CUT:
      return "cut";
    case WEBKIT_CONTEXT_MENU_ACTION_COPY:
      return "copy";
    case WEBKIT_CONTEXT_MENU_ACTION_PASTE:
      return "paste";
    case WEBKIT_CONTEXT_MENU_ACTION_SELECT_ALL:
      return "select all";
    case WEBKIT_CONTEXT_MENU_ACTION_RELOAD:
      return "reload";
    default:
      return "action " + std::to_string(static_cast<int>(action));
  }
}

std::vector<std::string> split_commas(std::string_view text) {
  std::vector<std::string> parts;
  while (!text.empty()) {
    const std::size_t comma = text.find(',');
    parts.emplace_back(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  }
  return parts;
}

}  // namespace
}  // namespace zorva::e2e

int main(int argc, char** argv) {
  using namespace zorva;
  // The window ends with the driver that started it, even when the driver is killed.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  shell::ShellBuilder builder;
  std::string script_path;
  std::vector<std::string> refused, held;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--automation") builder.automation = true;
    if (arg == "--allow-foreign-pages") builder.allow_foreign_pages = true;
    if (arg.starts_with("--dialog-script="))
      script_path = arg.substr(std::strlen("--dialog-script="));
    if (arg.starts_with("--languages="))
      builder.languages = e2e::split_commas(arg.substr(std::strlen("--languages=")));
    if (arg.starts_with("--quit-after="))
      builder.quit_after_answer = arg.substr(std::strlen("--quit-after="));
    if (arg.starts_with("--refuse="))
      refused = e2e::split_commas(arg.substr(std::strlen("--refuse=")));
    if (arg.starts_with("--hold=")) held = e2e::split_commas(arg.substr(std::strlen("--hold=")));
  }
  if (!script_path.empty()) std::ofstream(script_path + ".pid") << getpid();
  static e2e::Script script(script_path);
  builder.init_scripts.push_back(e2e::call_recorder(refused, held));
  builder.context_menu_shown = [](const std::vector<WebKitContextMenuAction>& actions) {
    json::Json shown = json::Json::array();
    for (WebKitContextMenuAction action : actions) shown.push_back(e2e::action_name(action));
    script.log({{"contextMenu", shown}});
  };
  builder.extra_service_name = "e2e|drag";
  builder.extra_service = e2e::scripted_drag;
  run_app_with(std::move(builder), std::make_unique<e2e::ScriptedDialogs>(script),
               std::make_unique<e2e::ScriptedDesktop>(script));
}
