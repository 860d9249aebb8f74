// The real services: GTK's native file choosers and message box, and the desktop's own handlers
// for addresses, the file manager, and printing.
#include <gio/gio.h>

#include <system_error>

#include "base/localized_message.h"
#include "shell/shell.h"

namespace zorva::shell {

namespace {

// Takes over the GError: its message is copied before the error is freed, and a null error gives
// "unknown error".
std::string take_error(GError* error) {
  std::string text = error ? error->message : "unknown error";
  if (error) g_error_free(error);
  return text;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& filter : filters) {
    GtkFileFilter* gtk_filter = gtk_file_filter_new();
    gtk_file_filter_set_name(gtk_filter, filter.name.c_str());
    for (const std::string& extension : filter.extensions) {
      // Patterns are matched with letter case, so give both forms of each extension.
      for (gchar* cased :
           {g_ascii_strdown(extension.c_str(), -1), g_ascii_strup(extension.c_str(), -1)}) {
        // For the extension "Png" this adds "*.png" and then "*.PNG". Each string made by
        // g_ascii_strdown or g_ascii_strup is freed once its pattern has been added.
        const std::string pattern = std::string("*.") + cased;
        gtk_file_filter_add_pattern(gtk_filter, pattern.c_str());
        g_free(cased);
      }
    }
    // The chooser takes over the new filter, so it is not released here.
    gtk_file_chooser_add_filter(chooser, gtk_filter);
  }
}

// The answer of a native chooser, given once its response arrives.
template <class Answer>
void on_response(GtkFileChooserNative* chooser, Answer answer) {
  // The answer is moved to the heap so that it outlives this call. The closure's destroy function
  // deletes it once the handler goes away together with the chooser.
  auto* held = new Answer(std::move(answer));
  g_signal_connect_data(
      chooser, "response", G_CALLBACK(+[](GtkNativeDialog* dialog, gint response, gpointer data) {
        auto* answer = static_cast<Answer*>(data);
        (*answer)(GTK_FILE_CHOOSER(dialog), response == GTK_RESPONSE_ACCEPT);
        // Drops the reference from gtk_file_chooser_native_new, so the chooser is let go after its
        // first response.
        g_object_unref(dialog);
      }),
      held, +[](gpointer data, GClosure*) { delete static_cast<Answer*>(data); }, GConnectFlags(0));
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(chooser));
}

// A local path when the file has one, otherwise its URI. The shell's folder picker reads an answer
// that does not start with "/" as a location other than a local folder.
std::string chosen_path(GFile* file) {
  gchar* path = g_file_get_path(file);
  std::string text = path ? path : "";
  if (!path) {
    gchar* uri = g_file_get_uri(file);
    text = uri ? uri : "";
    g_free(uri);
  }
  g_free(path);
  return text;
}

class NativeDialogs final : public Dialogs {
 public:
  void open(GtkWindow* parent, const OpenRequest& request,
            std::function<void(std::optional<std::vector<std::string>>)> answer) override {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        request.title.c_str(), parent,
        request.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN,
        nullptr, nullptr);
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), request.multiple);
    if (request.default_path)
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), request.default_path->c_str());
    add_filters(GTK_FILE_CHOOSER(chooser), request.filters);
    on_response(chooser, [answer = std::move(answer)](GtkFileChooser* dialog, bool accepted) {
      // A cancelled or closed chooser answers nullopt. An accepted one answers the chosen paths in
      // the chooser's order.
      if (!accepted) return answer(std::nullopt);
      std::vector<std::string> paths;
      GSList* files = gtk_file_chooser_get_files(dialog);
      for (GSList* at = files; at != nullptr; at = at->next)
        paths.push_back(chosen_path(G_FILE(at->data)));
      g_slist_free_full(files, g_object_unref);
      answer(std::move(paths));
    });
  }

  void save(GtkWindow* parent, const SaveRequest& request,
            std::function<void(std::optional<std::string>)> answer) override {
    GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
        request.title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
    // The chooser asks before replacing an existing file, so an accepted answer includes the
    // user's consent to overwrite.
    gtk_file_chooser_set_do_overwrite_confirmation(GTK_FILE_CHOOSER(chooser), TRUE);
    // In a save chooser the default path is set as the proposed file name, not as the start
    // folder.
    if (request.default_path)
      gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), request.default_path->c_str());
    add_filters(GTK_FILE_CHOOSER(chooser), request.filters);
    on_response(chooser, [answer = std::move(answer)](GtkFileChooser* dialog, bool accepted) {
      if (!accepted) return answer(std::nullopt);
      GFile* file = gtk_file_chooser_get_file(dialog);
      std::string path = file ? chosen_path(file) : "";
      if (file) g_object_unref(file);
      // An accepted chooser with no file, or a file with neither a path nor a URI, is answered
      // like a cancel.
      answer(path.empty() ? std::nullopt : std::optional(path));
    });
  }

  void message(GtkWindow* parent, const MessageRequest& request,
               std::function<void(bool)> answer) override {
    // Any kind other than "error" or "warning", including a missing one, gives an information box.
    const GtkMessageType type = request.kind == "error"     ? GTK_MESSAGE_ERROR
                                : request.kind == "warning" ? GTK_MESSAGE_WARNING
                                                            : GTK_MESSAGE_INFO;
    GtkWidget* dialog = gtk_message_dialog_new(
        parent, GTK_DIALOG_MODAL, type, request.ok_cancel ? GTK_BUTTONS_OK_CANCEL : GTK_BUTTONS_OK,
        "%s", request.text.c_str());
    gtk_window_set_title(GTK_WINDOW(dialog), request.title.c_str());
    auto* held = new std::function<void(bool)>(std::move(answer));
    g_signal_connect_data(
        dialog, "response", G_CALLBACK(+[](GtkDialog* dialog, gint response, gpointer data) {
          (*static_cast<std::function<void(bool)>*>(data))(response == GTK_RESPONSE_OK);
          gtk_widget_destroy(GTK_WIDGET(dialog));
        }),
        held,
        +[](gpointer data, GClosure*) { delete static_cast<std::function<void(bool)>*>(data); },
        GConnectFlags(0));
    gtk_widget_show(dialog);
  }
};

class SystemDesktop final : public Desktop {
 public:
  Result<void> open_url(const std::string& url) override {
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error))
      return fail(take_error(error));
    return {};
  }

  // Asks the file manager to show the file selected; when no file manager answers, opens the
  // folder that holds it.
  Result<void> reveal(const std::filesystem::path& file) override {
    std::error_code code;
    if (!std::filesystem::exists(file, code)) {
      // exists can answer false without setting a code. A no-such-file code is supplied then, so
      // the failure carries a system text.
      if (!code) code = std::make_error_code(std::errc::no_such_file_or_directory);
      return fail(system_error_text(code).text);
    }
    GFile* target = g_file_new_for_path(file.c_str());
    gchar* uri = g_file_get_uri(target);
    g_object_unref(target);
    const gchar* uris[] = {uri, nullptr};
    GError* error = nullptr;
    GVariant* reply = nullptr;
    // Asks the session bus's FileManager1 service to show the item and waits at most 3000 ms. When
    // there is no bus, or no service answers, reply stays null and the folder is opened instead.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
      reply = g_dbus_connection_call_sync(
          bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
          "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
          G_DBUS_CALL_FLAGS_NONE, 3000, nullptr, &error);
      g_object_unref(bus);
    }
    g_free(uri);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return {};
    }
    // The D-Bus error is dropped: the fallback's own outcome is what the caller gets.
    if (error) g_error_free(error);
    GFile* folder = g_file_new_for_path(file.parent_path().c_str());
    gchar* folder_uri = g_file_get_uri(folder);
    g_object_unref(folder);
    Result<void> opened = open_url(folder_uri);
    g_free(folder_uri);
    return opened;
  }

  void print(GtkWindow* window, WebKitWebView* view) override {
    WebKitPrintOperation* operation = webkit_print_operation_new(view);
    // Runs the print dialog for the whole page of the view; the operation's reference is dropped
    // once that call returns.
    webkit_print_operation_run_dialog(operation, window);
    g_object_unref(operation);
  }
};

}  // namespace

std::unique_ptr<Dialogs> native_dialogs() { return std::make_unique<NativeDialogs>(); }
std::unique_ptr<Desktop> system_desktop() { return std::make_unique<SystemDesktop>(); }

}  // namespace zorva::shell
