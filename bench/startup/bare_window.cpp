// The yardstick of the start-up benchmark: a bare WebKitGTK window that loads an almost empty page
// from a custom scheme; the page's script makes one call back to the scheme, whose answer ends the
// process. Zorva's start-up is timed to the same point: the answer of the page's first
// load_settings call. With --idle it stays open after the call, for the idle memory beside
// Zorva's.
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace {

bool stay_open = false;

constexpr const char* kPage =
    "<!doctype html><html><body><script>fetch('bare://localhost/call', {method: "
    "'POST'})</script></body></html>";

void answer(WebKitURISchemeRequest* request, gpointer) {
  const bool is_call = std::strcmp(webkit_uri_scheme_request_get_path(request), "/call") == 0;
  const char* body = is_call ? "null" : kPage;
  GInputStream* stream =
      g_memory_input_stream_new_from_data(body, static_cast<gssize>(std::strlen(body)), nullptr);
  webkit_uri_scheme_request_finish(request, stream, static_cast<gint64>(std::strlen(body)),
                                   is_call ? "application/json" : "text/html");
  g_object_unref(stream);
  if (is_call && !stay_open) {
    std::fflush(nullptr);
    _exit(0);
  }
}

}  // namespace

int main(int argc, char** argv) {
  stay_open = argc > 1 && std::strcmp(argv[1], "--idle") == 0;
  if (!gtk_init_check(nullptr, nullptr)) return 101;
  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "bare", answer, nullptr, nullptr);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 960, 720);
  GtkWidget* view = webkit_web_view_new_with_context(context);
  gtk_container_add(GTK_CONTAINER(window), view);
  gtk_widget_show_all(window);
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "bare://localhost/");
  gtk_main();
}
