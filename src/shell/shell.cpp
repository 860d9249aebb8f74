#include "shell/shell.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <set>
#include <unistd.h>

#include "base/unicode.h"
#include "destination/destination.h"
#include "json/json.h"
#include "platform/platform.h"
#include "product/product.h"
#include "rating/rating.h"

namespace zorva::shell {

using json::Json;

namespace {

// Work handed to the UI thread from any thread, run in the order it was handed over.
class UiQueue {
 public:
  void post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    const bool was_empty = pending_.empty();
    pending_.push_back(std::move(work));
    if (was_empty) g_idle_add_full(G_PRIORITY_DEFAULT, &UiQueue::drain, this, nullptr);
  }

 private:
  static gboolean drain(gpointer self_pointer) {
    auto* self = static_cast<UiQueue*>(self_pointer);
    std::deque<std::function<void()>> batch;
    {
      std::lock_guard lock(self->mutex_);
      batch.swap(self->pending_);
    }
    for (auto& work : batch) work();
    return G_SOURCE_REMOVE;
  }

  std::mutex mutex_;
  std::deque<std::function<void()>> pending_;
};

std::string json_text(const std::string& text) { return json::write_compact(Json(text)); }

// The system's languages, most wanted first, as GLib reads them from LANGUAGE, LC_ALL, LC_MESSAGES
// and LANG; a test window's own languages stand for them. The web view tells the page only the
// first, and "follow the system" walks the whole list. A name is a locale name or a language tag;
// anything else is left out rather than handed to the page.
std::string system_languages_script(const std::vector<std::string>& window_languages) {
  std::vector<std::string> names = window_languages;
  if (names.empty()) {
    for (const gchar* const* name = g_get_language_names(); *name; ++name)
      names.emplace_back(*name);
  }
  std::erase_if(names, [](const std::string& name) {
    return name.empty() || name.size() > 64 || !std::ranges::all_of(name, [](char c) {
             return g_ascii_isalnum(c) || c == '_' || c == '-' || c == '.' || c == '@';
           });
  });
  return "window.__zorvaSystemLanguages = Object.freeze(" + json::write_compact(Json(names)) + ");";
}

// The largest call body taken, and the size up to which a body is read and parsed on the UI thread
// (every call the page makes in normal use), so that such calls keep their order. A larger body is
// read and parsed on a worker while the window goes on; its call runs when that is done.
constexpr std::size_t kLargestBody = std::size_t{64} << 20;
constexpr std::size_t kBodyReadHere = std::size_t{256} << 10;

// The most characters (code points) of one text that the window announces.
constexpr std::size_t kLongestAnnouncement = 1000;

// A call's body, read so far, and how the reading ended.
struct Body {
  enum class State { Partial, Whole, Failed };
  State state = State::Partial;
  Bytes bytes;  // handed on whole as a raw payload, so that a large body is never held twice
  std::string error;
};

// Reads on until the body has ended or holds more than `limit` bytes (Partial then).
void read_body(GInputStream* stream, Body& body, std::size_t limit) {
  constexpr std::size_t kChunk = std::size_t{64} << 10;
  while (body.bytes.size() <= limit) {
    const std::size_t at = body.bytes.size();
    const std::size_t wanted = std::min(kChunk, limit + 1 - at);
    body.bytes.resize(at + wanted);
    gsize read = 0;
    GError* error = nullptr;
    const bool ok =
        g_input_stream_read_all(stream, body.bytes.data() + at, wanted, &read, nullptr, &error);
    body.bytes.resize(at + read);
    if (!ok) {
      body.state = Body::State::Failed;
      body.error = error ? error->message : "unknown error";
      g_clear_error(&error);
      return;
    }
    if (read < wanted) {
      body.state = Body::State::Whole;
      return;
    }
  }
}

// What the call's arguments are: raw bytes, or the body read as JSON ({} when empty). A body
// that could not be taken gives the rejection's status and text instead.
struct Arguments {
  std::optional<Payload> payload;
  int status = 400;
  std::string error;
};

Arguments arguments(Body body, bool raw) {
  switch (body.state) {
    case Body::State::Failed:
      return {std::nullopt, 400, "the call's body could not be read: " + body.error};
    case Body::State::Partial:  // read up to the largest body, and more was left
      return {std::nullopt, 413,
              "the call's body is larger than " + std::to_string(kLargestBody) + " bytes"};
    case Body::State::Whole:
      break;
  }
  if (raw) return {Payload(std::move(body.bytes)), 200, {}};
  const std::string_view text(reinterpret_cast<const char*>(body.bytes.data()), body.bytes.size());
  Result<Json> parsed = json::parse_json(text.empty() ? std::string_view("{}") : text);
  if (!parsed) return {std::nullopt, 400, "the call's arguments are not JSON: " + parsed.error()};
  return {Payload(std::move(*parsed)), 200, {}};
}

// Reads the rest of a large body and takes its arguments on one of GLib's worker threads, then
// hands them over on the UI thread. The stream is let go on the UI thread, where it was made.
void take_arguments_on_worker(GInputStream* stream, Body body, bool raw,
                              std::function<void(Arguments)> done) {
  struct Job {
    GInputStream* stream;
    Body body;
    bool raw;
    std::function<void(Arguments)> done;
    Arguments taken;
  };
  auto* job = new Job{stream, std::move(body), raw, std::move(done), {}};
  GTask* task = g_task_new(
      nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        auto* job = static_cast<Job*>(data);
        g_object_unref(job->stream);
        job->done(std::move(job->taken));
        delete job;
        (void)result;
      },
      job);
  g_task_set_task_data(task, job, nullptr);
  g_task_run_in_thread(
      task, +[](GTask* task, gpointer, gpointer data, GCancellable*) {
        auto* job = static_cast<Job*>(data);
        read_body(job->stream, job->body, kLargestBody);
        job->taken = arguments(std::move(job->body), job->raw);
        g_task_return_boolean(task, TRUE);
      });
  g_object_unref(task);
}

void respond(WebKitURISchemeRequest* request, int status, const char* content_type,
             std::string body, const std::map<std::string, std::string>& headers) {
  auto* copy = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(
      copy->data(), copy->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      copy);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, content_type);
  SoupMessageHeaders* soup_headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  for (const auto& [name, value] : headers)
    soup_message_headers_append(soup_headers, name.c_str(), value.c_str());
  // The header list replaces what the response had, so it carries the content type as well.
  soup_message_headers_set_content_type(soup_headers, content_type, nullptr);
  webkit_uri_scheme_response_set_http_headers(response, soup_headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Calls may come from the page only: the same origin rule that every answer states.
const std::map<std::string, std::string>& cors_headers() {
  static const std::map<std::string, std::string> headers{
      {"Access-Control-Allow-Origin", std::string(kPageOrigin)},
      {"Access-Control-Allow-Methods", "POST"},
      {"Access-Control-Allow-Headers", "Content-Type"},
  };
  return headers;
}

void send_answer(WebKitURISchemeRequest* request, const Answer& answer) {
  switch (answer.kind) {
    case Answer::Kind::Json:
      respond(request, 200, "application/json", answer.text, cors_headers());
      return;
    case Answer::Kind::Bytes:
      respond(request, 200, "application/octet-stream",
              std::string(answer.bytes.begin(), answer.bytes.end()), cors_headers());
      return;
    case Answer::Kind::Rejection:
      respond(request, 400, "text/plain; charset=utf-8", answer.text, cors_headers());
      return;
  }
}

// --- Reading the arguments of the shell's own services ---------------------------------------

std::optional<std::string> optional_string(const Json& args, const char* key) {
  const auto found = args.find(key);
  if (found == args.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

bool flag(const Json& args, const char* key) {
  const auto found = args.find(key);
  return found != args.end() && found->is_boolean() && found->get<bool>();
}

std::vector<FileFilter> filters(const Json& args) {
  std::vector<FileFilter> out;
  const auto found = args.find("filters");
  if (found == args.end() || !found->is_array()) return out;
  for (const Json& entry : *found) {
    if (!entry.is_object()) continue;
    FileFilter filter{optional_string(entry, "name").value_or(""), {}};
    if (const auto extensions = entry.find("extensions");
        extensions != entry.end() && extensions->is_array()) {
      for (const Json& extension : *extensions) {
        if (extension.is_string()) filter.extensions.push_back(extension.get<std::string>());
      }
    }
    out.push_back(std::move(filter));
  }
  return out;
}

}  // namespace

std::string drag_event_json(const DragEvent& event) {
  json::OrderedJson object = json::OrderedJson::object();
  static constexpr const char* kTypes[] = {"enter", "over", "drop", "leave"};
  object["type"] = kTypes[static_cast<int>(event.type)];
  if (event.type == DragEvent::Type::Enter || event.type == DragEvent::Type::Drop)
    object["paths"] = event.paths;
  if (event.type != DragEvent::Type::Leave) object["position"] = {{"x", event.x}, {"y", event.y}};
  return json::write_compact(object);
}

// --- The running shell -----------------------------------------------------------------------

// The accessible that carries one of the page's status texts (see Shell::announce). A screen reader
// ignores an object whose state set is empty, so it says it is visible and shown.
struct Notice {
  AtkObject parent;
};
struct NoticeClass {
  AtkObjectClass parent_class;
};
G_DEFINE_TYPE(Notice, notice, ATK_TYPE_OBJECT)

AtkStateSet* notice_states(AtkObject*) {
  AtkStateSet* states = atk_state_set_new();
  atk_state_set_add_state(states, ATK_STATE_VISIBLE);
  atk_state_set_add_state(states, ATK_STATE_SHOWING);
  return states;
}
void notice_class_init(NoticeClass* type) { ATK_OBJECT_CLASS(type)->ref_state_set = notice_states; }
void notice_init(Notice*) {}

class Shell final : public EventSink, public FolderPicker, public UriOpener, public PrintService {
 public:
  Shell(ShellBuilder builder, AppContext context)
      : builder_(std::move(builder)), context_(std::move(context)), app_(*this) {
    app_.manage<FolderPicker*>(this);
    app_.manage<UriOpener*>(this);
  }

  Result<void> run();
  void deliver_drag(const DragEvent& event);

  // EventSink: any thread.
  void emit(std::string_view event, const std::string& payload) override {
    ui_.post([this, event = std::string(event), payload] { deliver(event, payload); });
  }

  // FolderPicker: called from a runtime worker; the picker itself runs on the UI thread.
  void pick_folder(const std::string& title, const std::optional<std::filesystem::path>& start,
                   std::function<void(PickerAnswer)> answer) override {
    OpenRequest request{title, false, true, std::nullopt, {}};
    if (start) request.default_path = start->string();
    ui_.post([this, request, answer = std::move(answer)]() mutable {
      builder_.dialogs->open(window_, request, [answer = std::move(answer)](auto chosen) {
        if (!chosen || chosen->empty()) return answer(std::nullopt);
        const std::string& folder = chosen->front();
        if (folder.starts_with("/")) return answer(PickedLocation(LocalFolder{folder}));
        answer(PickedLocation(OtherLocation{folder}));
      });
    });
  }

  // UriOpener: the review page of the store (UI thread).
  Result<void> open_uri(const std::string& uri) override { return open_url(uri); }

  // PrintService: print_record runs on the UI thread.
  Result<std::string> calling_window() override { return context_.window.label; }
  Result<void> print_page(const std::string& window) override {
    if (window != context_.window.label) return fail("window not found: " + window);
    // The dialog runs after the call has been answered, so that the page is not held up by it.
    ui_.post([this] { builder_.desktop->print(window_, web_view_); });
    return {};
  }

 private:
  Result<void> open_url(const std::string& url) {
    if (!opener_allows(url)) {
      return fail("the opener may not open " + url +
                  ": it opens only http and https addresses with a host, without spaces or "
                  "control characters");
    }
    return builder_.desktop->open_url(url);
  }

  static gboolean on_context_menu(WebKitWebView*, WebKitContextMenu* menu, GdkEvent*,
                                  WebKitHitTestResult* hit, Shell* self) {
    const bool editable = webkit_hit_test_result_context_is_editable(hit);
    const bool selection = webkit_hit_test_result_context_is_selection(hit);
    const bool none_left = keep_editing_entries(menu, editable, selection);
    if (self->builder_.context_menu_shown) self->builder_.context_menu_shown(menu_actions(menu));
    return none_left;
  }

  static void on_page_request(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<Shell*>(self)->serve_page(request);
  }
  static void on_ipc_request(WebKitURISchemeRequest* request, gpointer self) {
    static_cast<Shell*>(self)->serve_call(request);
  }

  void serve_page(WebKitURISchemeRequest* request) {
    const std::map<std::string, std::string> origin{
        {"Access-Control-Allow-Origin", std::string(kPageOrigin)}};
    Result<ServedFile> served =
        serve_asset(context_.assets, kPageOrigin, webkit_uri_scheme_request_get_uri(request),
                    context_.content_security_policy);
    if (!served) return respond(request, 500, "text/plain", served.error(), origin);
    std::map<std::string, std::string> headers = origin;
    if (served->content_security_policy)
      headers["Content-Security-Policy"] = *served->content_security_policy;
    respond(request, 200, served->content_type.c_str(), std::move(served->body), headers);
  }

  // The window stays on its page: the main frame and every frame may show only addresses of the
  // page's origin, and no page opens a window (links leave through the opener). Every refusal is
  // written once to standard error.
  static void refused(const char* what, WebKitNavigationAction* action) {
    // A data: address can be long: its start says enough.
    const std::string_view uri =
        webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    const std::string shown =
        uri.size() > 200 ? std::string(uri.substr(0, 200)) + "…" : std::string(uri);
    std::fprintf(stderr, "zorva: refused %s %s\n", what, shown.c_str());
  }
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
        type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      return FALSE;  // the web view's own decision
    }
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
        WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      refused("a new window for", action);
    } else if (!is_page_address(
                   webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))) {
      refused(webkit_navigation_action_is_redirect(action) ? "a redirect to" : "going to", action);
    } else {
      return FALSE;
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // window.open asks for a new web view without a policy decision.
  static GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction* action, gpointer) {
    refused("a new window for", action);
    return nullptr;
  }

  void serve_call(WebKitURISchemeRequest* request);
  void run_call(WebKitURISchemeRequest* request, std::string name, Arguments taken);
  Answer run_service(const std::string& name, const Json& args, WebKitURISchemeRequest* request,
                     bool& deferred);
  void deliver(const std::string& event, const std::string& payload);
  void announce(const std::string& text);
  void attach_drag_routing();

  ShellBuilder builder_;
  AppContext context_;
  UiQueue ui_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* web_view_ = nullptr;
  std::deque<std::unique_ptr<AtkObject, void (*)(gpointer)>> notices_;  // the last status texts
  std::map<std::string, std::set<long long>, std::less<>> listeners_;   // UI thread only
  App app_;  // last: its tasks end before the shell's parts they use
};

// The one shell of this process, for the test window's drags.
Shell* running_shell = nullptr;

void Shell::serve_call(WebKitURISchemeRequest* request) {
  const char* method = webkit_uri_scheme_request_get_http_method(request);
  const std::string_view method_name = method ? method : "";
  // A preflight only asks which calls would be taken; it runs nothing.
  if (method_name == "OPTIONS") return respond(request, 204, "text/plain", {}, cors_headers());
  SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request);
  const char* origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  const char* shown = webkit_web_view_get_uri(web_view_);
  std::optional<std::string> refused = ipc_refusal(method_name, origin, shown ? shown : "");
  if (!refused && webkit_uri_scheme_request_get_web_view(request) != web_view_)
    refused = "refused: not our window";
  if (refused) return respond(request, 403, "text/plain; charset=utf-8", *refused, cors_headers());

  // The command's name is the path after the ipc origin, percent-decoded.
  const std::string uri = webkit_uri_scheme_request_get_uri(request);
  std::string path(after_origin(kIpcOrigin, uri).value_or(""));
  path = path.substr(0, path.find_first_of("?#"));
  if (path.starts_with("/")) path.erase(0, 1);
  gchar* unescaped = g_uri_unescape_string(path.c_str(), nullptr);
  std::string name = unescaped ? unescaped : "";
  g_free(unescaped);

  const char* type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;
  const bool raw = type != nullptr && g_ascii_strcasecmp(type, "application/octet-stream") == 0;
  GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
  Body body;
  if (stream == nullptr)
    body.state = Body::State::Whole;
  else
    read_body(stream, body, kBodyReadHere);
  if (body.state != Body::State::Partial) {
    if (stream != nullptr) g_object_unref(stream);
    return run_call(request, std::move(name), arguments(std::move(body), raw));
  }
  g_object_ref(request);
  take_arguments_on_worker(stream, std::move(body), raw,
                           [this, request, name = std::move(name)](Arguments taken) mutable {
                             run_call(request, std::move(name), std::move(taken));
                             g_object_unref(request);
                           });
}

void Shell::run_call(WebKitURISchemeRequest* request, std::string name, Arguments taken) {
  if (!taken.payload)
    return respond(request, taken.status, "text/plain; charset=utf-8", taken.error, cors_headers());
  Payload payload = std::move(*taken.payload);

  // The shell's own services have names with a "|"; everything else goes to the command handler.
  if (name.find('|') != std::string::npos) {
    const Json* args = std::get_if<Json>(&payload);
    if (!args || !args->is_object()) {
      return send_answer(request,
                         Answer::rejection("the arguments of " + name + " must be a JSON object"));
    }
    bool deferred = false;
    Answer answer = run_service(name, *args, request, deferred);
    if (!deferred) send_answer(request, answer);
    return;
  }

  g_object_ref(request);
  Call call{name, std::move(payload), nullptr, this};
  const bool quit_after = name == builder_.quit_after_answer;
  call.answer = [this, request, quit_after](Answer answer) {
    ui_.post([request, answer = std::move(answer), quit_after] {
      send_answer(request, answer);
      g_object_unref(request);
      if (quit_after) {
        std::fflush(nullptr);
        _exit(0);
      }
    });
  };
  if (!builder_.command_handler(app_, std::move(call))) {
    send_answer(request, Answer::rejection(command_not_found(name)));
    g_object_unref(request);
  }
}

// The shell's own services. A dialog answers later: `deferred` is set and the request is kept
// until the user has answered.
Answer Shell::run_service(const std::string& name, const Json& args,
                          WebKitURISchemeRequest* request, bool& deferred) {
  if (name == builder_.extra_service_name && builder_.extra_service)
    return builder_.extra_service(args);
  if (!context_.granted_services.contains(name)) return Answer::rejection(name + " is not allowed");

  const auto later = [&](auto start) {
    deferred = true;
    g_object_ref(request);
    start([request](Answer answer) {
      send_answer(request, answer);
      g_object_unref(request);
    });
    return Answer::json("null");
  };

  if (name == "event|listen" || name == "event|unlisten") {
    const std::optional<std::string> event = optional_string(args, "event");
    const auto handler = args.find("handler");
    if (!event || handler == args.end() || !handler->is_number_integer()) {
      return Answer::rejection("invalid args for " + name + ": expected event and handler");
    }
    if (name == "event|listen") {
      listeners_[*event].insert(handler->get<long long>());
    } else if (const auto found = listeners_.find(*event); found != listeners_.end()) {
      found->second.erase(handler->get<long long>());
    }
    return Answer::json("null");
  }
  if (name == "dialog|open") {
    OpenRequest open{optional_string(args, "title").value_or(""), flag(args, "multiple"),
                     flag(args, "directory"), optional_string(args, "defaultPath"), filters(args)};
    return later([&](auto answer) {
      builder_.dialogs->open(window_, open, [answer, multiple = open.multiple](auto chosen) {
        if (!chosen || chosen->empty()) return answer(Answer::json("null"));
        answer(Answer::json(multiple ? json::write_compact(Json(*chosen))
                                     : json_text(chosen->front())));
      });
    });
  }
  if (name == "dialog|save") {
    SaveRequest save{optional_string(args, "title").value_or(""),
                     optional_string(args, "defaultPath"), filters(args)};
    return later([&](auto answer) {
      builder_.dialogs->save(window_, save, [answer](auto chosen) {
        answer(Answer::json(chosen ? json_text(*chosen) : "null"));
      });
    });
  }
  if (name == "dialog|message") {
    MessageRequest message{optional_string(args, "title").value_or(context_.identity.product_name),
                           optional_string(args, "message").value_or(""),
                           optional_string(args, "kind").value_or("info"),
                           optional_string(args, "buttons") == "OkCancel"};
    return later([&](auto answer) {
      builder_.dialogs->message(window_, message, [answer](bool ok) {
        answer(Answer::json(ok ? "\"Ok\"" : "\"Cancel\""));
      });
    });
  }
  if (name == "opener|open_url") {
    const std::optional<std::string> url = optional_string(args, "url");
    if (!url) return Answer::rejection("invalid args for " + name + ": expected url");
    Result<void> opened = open_url(*url);
    return opened ? Answer::json("null") : Answer::rejection(opened.error());
  }
  if (name == "a11y|announce") {
    const std::optional<std::string> text = optional_string(args, "text");
    if (!text || text->empty()) {
      return Answer::rejection("invalid args for " + name + ": expected text");
    }
    // A screen reader reads out a status line, not a book: a longer text is cut, so that no page
    // can flood the accessibility bus.
    announce(std::string(unicode::first_characters(*text, kLongestAnnouncement)));
    return Answer::json("null");
  }
  if (name == "opener|reveal_item_in_dir") {
    const std::optional<std::string> path = optional_string(args, "path");
    if (!path) return Answer::rejection("invalid args for " + name + ": expected path");
    if (const std::optional<std::string> refused = reveal_refusal(*path))
      return Answer::rejection(*refused);
    Result<void> revealed = builder_.desktop->reveal(*path);
    return revealed ? Answer::json("null") : Answer::rejection(revealed.error());
  }
  return Answer::rejection(name + " is not allowed");
}

void Shell::deliver(const std::string& event, const std::string& payload) {
  const auto found = listeners_.find(event);
  if (web_view_ == nullptr || found == listeners_.end() || found->second.empty()) return;
  // Events carry the user's file paths: only our page may have them.
  const char* shown = webkit_web_view_get_uri(web_view_);
  if (shown == nullptr || !is_page_address(shown)) return;
  const std::string script = "window.__zorvaDeliver(" + json_text(event) + "," + payload + ")";
  webkit_web_view_evaluate_javascript(web_view_, script.c_str(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

// The web view raises no accessibility event that screen readers present when a status line's text
// changes, so the page hands its status texts here. Each becomes an accessible of the window's that
// is never drawn, with the notification role and the text as its name, and that accessible is said
// to be shown: every screen reader presents a notification that appears. A reader asks for the name
// after the event, so each text has an accessible of its own: "Checking…" is not read as the
// verdict that replaced it. The text takes this one road only, so that a reader which would also
// present ATK's announcements never hears it twice.
void Shell::announce(const std::string& text) {
  // A reader asks soon after the event; the last few are kept for one that is slow to ask.
  constexpr std::size_t kKept = 8;
  AtkObject* notice = ATK_OBJECT(g_object_new(notice_get_type(), nullptr));
  atk_object_set_role(notice, ATK_ROLE_NOTIFICATION);
  atk_object_set_name(notice, text.c_str());
  atk_object_set_parent(notice, gtk_widget_get_accessible(GTK_WIDGET(window_)));
  notices_.emplace_back(notice, g_object_unref);
  if (notices_.size() > kKept) notices_.pop_front();
  atk_object_notify_state_change(notice, ATK_STATE_SHOWING, TRUE);
}

void Shell::deliver_drag(const DragEvent& event) {
  deliver(std::string(kDragEvent), drag_event_json(event));
}

// --- Dragging files onto the window ----------------------------------------------------------
//
// The web view itself takes no drops (it would navigate to a dropped file); the window does, and
// hands the page enter (with the paths), over, drop (with the paths) and leave.

namespace {

struct DragState {
  Shell* shell = nullptr;
  GtkWidget* view = nullptr;
  bool inside = false;      // an enter was delivered and no leave yet
  bool fetching = false;    // the paths of the drag are being asked for
  bool dropping = false;    // the data asked for is the drop's
  guint pending_leave = 0;  // GTK sends a leave just before a drop: hold it back a moment
  double x = 0, y = 0;
};

std::vector<std::string> dropped_paths(GtkSelectionData* data) {
  std::vector<std::string> paths;
  gchar** uris = gtk_selection_data_get_uris(data);
  if (uris == nullptr) return paths;
  for (gchar** uri = uris; *uri != nullptr; ++uri) {
    gchar* file = g_filename_from_uri(*uri, nullptr, nullptr);  // only file: addresses give a path
    if (file != nullptr) paths.emplace_back(file);
    g_free(file);
  }
  g_strfreev(uris);
  return paths;
}

// The pointer is over the window: a leave held back was not a real one, and the position is new.
void pointer_at(DragState& state, GtkWidget* widget, gint x, gint y) {
  if (state.pending_leave) {
    g_source_remove(state.pending_leave);
    state.pending_leave = 0;
  }
  gint view_x = x, view_y = y;
  gtk_widget_translate_coordinates(widget, state.view, x, y, &view_x, &view_y);
  const int scale = gtk_widget_get_scale_factor(state.view);
  state.x = static_cast<double>(view_x) * scale;
  state.y = static_cast<double>(view_y) * scale;
}

}  // namespace

void Shell::attach_drag_routing() {
  static const GtkTargetEntry kUriList = {const_cast<gchar*>("text/uri-list"), 0, 0};
  auto* state = new DragState{this, GTK_WIDGET(web_view_)};  // lives as long as the window
  gtk_drag_dest_unset(GTK_WIDGET(web_view_));
  gtk_drag_dest_set(GTK_WIDGET(window_), GtkDestDefaults(0), &kUriList, 1, GDK_ACTION_COPY);

  g_signal_connect(
      window_, "drag-motion",
      G_CALLBACK(
          +[](GtkWidget* widget, GdkDragContext* drag, gint x, gint y, guint time, DragState* s) {
            pointer_at(*s, widget, x, y);
            if (!s->inside && !s->fetching) {
              s->fetching = true;
              s->dropping = false;
              gtk_drag_get_data(widget, drag, gdk_atom_intern_static_string("text/uri-list"), time);
            } else if (s->inside) {
              s->shell->deliver_drag({DragEvent::Type::Over, {}, s->x, s->y});
            }
            gdk_drag_status(drag, GDK_ACTION_COPY, time);
            return TRUE;
          }),
      state);
  g_signal_connect(window_, "drag-leave",
                   G_CALLBACK(+[](GtkWidget*, GdkDragContext*, guint, DragState* s) {
                     if (!s->inside || s->pending_leave) return;
                     s->pending_leave = g_timeout_add(
                         50,
                         +[](gpointer data) -> gboolean {
                           auto* s = static_cast<DragState*>(data);
                           s->pending_leave = 0;
                           s->inside = false;
                           s->fetching = false;
                           s->shell->deliver_drag({DragEvent::Type::Leave, {}, 0, 0});
                           return G_SOURCE_REMOVE;
                         },
                         s);
                   }),
                   state);
  g_signal_connect(
      window_, "drag-drop",
      G_CALLBACK(
          +[](GtkWidget* widget, GdkDragContext* drag, gint x, gint y, guint time, DragState* s) {
            pointer_at(*s, widget, x, y);
            s->dropping = true;
            gtk_drag_get_data(widget, drag, gdk_atom_intern_static_string("text/uri-list"), time);
            return TRUE;
          }),
      state);
  g_signal_connect(
      window_, "drag-data-received",
      G_CALLBACK(+[](GtkWidget*, GdkDragContext* drag, gint, gint, GtkSelectionData* data, guint,
                     guint time, DragState* s) {
        std::vector<std::string> paths = dropped_paths(data);
        if (s->dropping) {
          if (!s->inside) s->shell->deliver_drag({DragEvent::Type::Enter, paths, s->x, s->y});
          s->shell->deliver_drag({DragEvent::Type::Drop, std::move(paths), s->x, s->y});
          s->inside = s->fetching = s->dropping = false;
          gtk_drag_finish(drag, TRUE, FALSE, time);
          return;
        }
        if (s->fetching && !s->inside) {
          s->inside = true;
          s->fetching = false;
          s->shell->deliver_drag({DragEvent::Type::Enter, std::move(paths), s->x, s->y});
        }
      }),
      state);
}

// --- Building the window ---------------------------------------------------------------------

Result<void> Shell::run() {
  if (!gtk_init_check(nullptr, nullptr))
    return fail("cannot open a display (no desktop session, or DISPLAY unset)");

  // The web view keeps its profile, caches and storage in the program's local folder.
  Result<std::filesystem::path> local = platform::local_folder();
  if (!local) return fail("the local folder could not be found: " + local.error());
  const std::string data_dir = (*local / "webview" / "data").string();
  const std::string cache_dir = (*local / "webview" / "cache").string();
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
  WebKitWebContext* web = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  const std::string page_scheme(kPageScheme), ipc_scheme(kIpcScheme);
  webkit_web_context_register_uri_scheme(web, page_scheme.c_str(), &Shell::on_page_request, this,
                                         nullptr);
  webkit_web_context_register_uri_scheme(web, ipc_scheme.c_str(), &Shell::on_ipc_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web);
  for (const std::string& scheme : {page_scheme, ipc_scheme}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
  }
  if (!builder_.languages.empty()) {
    std::vector<const gchar*> languages;
    for (const std::string& language : builder_.languages) languages.push_back(language.c_str());
    languages.push_back(nullptr);
    webkit_web_context_set_preferred_languages(web, languages.data());
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  std::vector<std::string> scripts = {system_languages_script(builder_.languages)};
  scripts.insert(scripts.end(), builder_.init_scripts.begin(), builder_.init_scripts.end());
  for (const std::string& source : scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }

  web_view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web, "user-content-manager", content,
                   "is-controlled-by-automation", builder_.automation, nullptr));
  g_object_unref(content);
  if (builder_.automation) {
    // WebDriver drives this window's own web view rather than a new one.
    webkit_web_context_set_automation_allowed(web, TRUE);
    g_signal_connect(
        web, "automation-started",
        G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, Shell* self) {
          g_signal_connect(session, "create-web-view",
                           G_CALLBACK(+[](WebKitAutomationSession*, Shell* self) {
                             return GTK_WIDGET(self->web_view_);
                           }),
                           self);
        }),
        this);
    // Ending the session closes the web view, and with it the test window.
    g_signal_connect_swapped(
        web_view_, "close",
        G_CALLBACK(+[](Shell* self) { gtk_widget_destroy(GTK_WIDGET(self->window_)); }), this);
  }

  g_signal_connect(web_view_, "context-menu", G_CALLBACK(on_context_menu), this);
  if (!builder_.allow_foreign_pages) {
    g_signal_connect(web_view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(web_view_, "create", G_CALLBACK(on_create), nullptr);
  }

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, context_.window.title.c_str());
  gtk_window_set_default_size(window_, context_.window.width, context_.window.height);
  gtk_window_set_resizable(window_, context_.window.resizable);
  gtk_widget_set_size_request(GTK_WIDGET(web_view_), context_.window.min_width,
                              context_.window.min_height);
  if (GdkPixbuf* icon = gdk_pixbuf_new_from_resource(
          (std::string(product::kResourcePath) + "/icons/32x32.png").c_str(), nullptr)) {
    gtk_window_set_icon(window_, icon);
    g_object_unref(icon);
  }
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(web_view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  attach_drag_routing();
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_widget_grab_focus(GTK_WIDGET(web_view_));

  builder_.setup(app_);
  const std::string page = std::string(kPageOrigin) + "/" + context_.window.page;
  webkit_web_view_load_uri(web_view_, page.c_str());
  gtk_main();

  // The window is closed: end here, without waiting for work still running on the workers.
  std::fflush(nullptr);
  _exit(0);
}

Result<void> run_shell(ShellBuilder builder, AppContext context) {
  // The web process paints the page's tiles on the processor. Painting them with the GPU gives
  // each painting thread a GL context and caches of its own: about 75 MiB more for a page of forms
  // and tables, and no smoother scrolling (compositing stays on the GPU either way). The web
  // process reads this when it starts; a value already set is left for whoever set it. Set here,
  // while this is the process's only thread.
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  // Either of these makes WebKit open its remote inspector on a local port, where any process of
  // any user could connect without a password and run script in the page, and through it every
  // command. Only a test window keeps WEBKIT_INSPECTOR_SERVER: WebDriver drives it through that.
  g_unsetenv("WEBKIT_INSPECTOR_HTTP_SERVER");
  if (!builder.automation) g_unsetenv("WEBKIT_INSPECTOR_SERVER");
  // Never deleted: the process ends inside run() once the window has closed.
  running_shell = new Shell(std::move(builder), std::move(context));
  return running_shell->run();
}

void deliver_drag(const DragEvent& event) {
  if (running_shell != nullptr) running_shell->deliver_drag(event);
}

}  // namespace zorva::shell
