// The desktop window shell on GTK 3 and WebKitGTK: one window with one web view, the page served
// from the program's own table of files, page calls carried to the command handler or answered by
// the shell's own services, and events carried back to the page.
//
// Everything GTK or WebKit is touched on the UI thread only. Answers of asynchronous commands and
// events sent from workers are queued to the UI thread first, in the order they were sent.
#pragma once

#include <webkit2/webkit2.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dispatch.h"
#include "base/result.h"
#include "context/context.h"

namespace zorva::shell {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the point
};

struct OpenRequest {
  std::string title;
  bool multiple = false;
  bool directory = false;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
};

struct SaveRequest {
  std::string title;
  std::optional<std::string> default_path;
  std::vector<FileFilter> filters;
};

struct MessageRequest {
  std::string title;
  std::string text;
  std::string kind;  // "info", "warning" or "error"
  bool ok_cancel = false;
};

// The native dialogs. Called on the UI thread; each calls its answer once, on the UI thread.
class Dialogs {
 public:
  virtual ~Dialogs() = default;
  // The chosen paths; nothing when cancelled.
  virtual void open(GtkWindow* parent, const OpenRequest& request,
                    std::function<void(std::optional<std::vector<std::string>>)> answer) = 0;
  virtual void save(GtkWindow* parent, const SaveRequest& request,
                    std::function<void(std::optional<std::string>)> answer) = 0;
  // True when the user chose OK.
  virtual void message(GtkWindow* parent, const MessageRequest& request,
                       std::function<void(bool)> answer) = 0;
};

// What the shell hands to the rest of the desktop. Called on the UI thread.
class Desktop {
 public:
  virtual ~Desktop() = default;
  // Opens an address (already checked against the opener's scope) with the system's handler.
  virtual Result<void> open_url(const std::string& url) = 0;
  // Shows the file selected in its folder (an absolute path of an existing file, checked before).
  virtual Result<void> reveal(const std::filesystem::path& file) = 0;
  // Starts printing the web view's page (normally through the print dialog).
  virtual void print(GtkWindow* window, WebKitWebView* view) = 0;
};

// The shell's configuration, assembled by start-up in a fixed order.
struct ShellBuilder {
  std::unique_ptr<Dialogs> dialogs;
  std::unique_ptr<Desktop> desktop;
  // Scripts run in every page before the page's own, in this order.
  std::vector<std::string> init_scripts;
  // Runs once on the UI thread after the window exists and before any page request is served.
  std::function<void(App&)> setup;
  // Takes every page call that is not a shell service; false when it does not know the name.
  std::function<bool(App&, Call)> command_handler;

  // For test windows only (the shipped program sets none of these): let WebDriver drive the
  // window, set the web view's preferred languages, take calls of one extra service, end the
  // process once the first call of a command has been answered (to time start-up), and let the
  // window show pages of other origins (so that a test can show the call checks hold by
  // themselves), and see the context menus shown.
  bool automation = false;
  bool allow_foreign_pages = false;
  std::string quit_after_answer;
  std::vector<std::string> languages;
  std::string extra_service_name;
  std::function<Answer(const json::Json& args)> extra_service;
  // Told the stock actions of each context menu the window shows, after they were cut down.
  std::function<void(const std::vector<WebKitContextMenuAction>&)> context_menu_shown;
};

// Cuts WebKit's context menu down to the entries for editing text: cut, copy, paste and select
// all where text can be edited, copy alone over selected text elsewhere, nothing else (no Back,
// Forward, Stop or Reload). True when no entry is left, so that no menu is shown.
bool keep_editing_entries(WebKitContextMenu* menu, bool editable, bool selection);
// The stock actions of the menu's entries, in order.
std::vector<WebKitContextMenuAction> menu_actions(WebKitContextMenu* menu);

// Registers the native dialogs together with the script that routes window.alert and
// window.confirm (which becomes asynchronous) to the message box.
void register_dialogs(ShellBuilder& builder, std::unique_ptr<Dialogs> dialogs);
// Registers the desktop opener together with the link-click script that hands http(s) links
// opened in a new window to it.
void register_opener(ShellBuilder& builder, std::unique_ptr<Desktop> desktop);

// The real services: GTK's native dialogs, and the desktop's handlers, file manager and printing.
std::unique_ptr<Dialogs> native_dialogs();
std::unique_ptr<Desktop> system_desktop();

// Builds the window and runs the event loop until the window is closed, then ends the process
// with status 0. Gives the shell's error when it cannot start (no display, for one).
Result<void> run_shell(ShellBuilder builder, AppContext context);

// What the shell delivers to the page when files are dragged over the window, as the event
// "zorva://drag-drop". Positions are physical pixels from the page's top-left corner.
struct DragEvent {
  enum class Type { Enter, Over, Drop, Leave };
  Type type;
  std::vector<std::string> paths;  // enter and drop
  double x = 0, y = 0;             // all but leave
};
inline constexpr std::string_view kDragEvent = "zorva://drag-drop";
std::string drag_event_json(const DragEvent& event);

}  // namespace zorva::shell

namespace zorva::shell {

// Delivers a drag event to the page of the running window, exactly as a drag of the desktop
// does. UI thread only.
void deliver_drag(const DragEvent& event);

}  // namespace zorva::shell
