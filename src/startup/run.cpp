/*
 * Assembles the shell's configuration and hands the process to its event loop: dialogs and opener
 * are registered, the setup step and command handler are set, and the application context is built
 * from the page's asset table on a thread of its own before run_shell takes over. No path comes
 * back; a failed context build and any return from run_shell both end the process through fatal.
 */
#include "startup/run.h"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/dispatch.h"
#include "startup/setup.h"

namespace zorva {

namespace {

// Every start-up failure ends here, with status 101, after the message is written to standard
// error.
[[noreturn]] void fatal(const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::fflush(stderr);
  std::exit(101);
}

// Builds the application context on a thread of its own with an 8 MiB stack, and waits for it.
Result<AppContext> build_context_on_startup_thread(AssetTable assets) {
  // Job sits on this thread's stack and the worker reaches it through the pointer; the join below
  // makes sure the worker is done with it before built is read.
  struct Job {
    AssetTable assets;
    std::optional<Result<AppContext>> built;
  } job{std::move(assets), std::nullopt};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, 8 * 1024 * 1024);
  pthread_t thread;
  const int started = pthread_create(
      &thread, &attributes,
      [](void* data) -> void* {
        auto* job = static_cast<Job*>(data);
        job->built.emplace(build_app_context(std::move(job->assets)));
        return nullptr;
      },
      &job);
  pthread_attr_destroy(&attributes);
  if (started != 0) fatal("unable to create thread with 8MiB stack");
  pthread_join(thread, nullptr);
  return std::move(*job.built);
}

}  // namespace

void run_app_with(shell::ShellBuilder builder, std::unique_ptr<shell::Dialogs> dialogs,
                  std::unique_ptr<shell::Desktop> desktop) {
  shell::register_dialogs(builder, std::move(dialogs));
  shell::register_opener(builder, std::move(desktop));
  builder.setup = setup_app;
  builder.command_handler = dispatch_command;
  AssetTable assets = page_asset_table();
  Result<AppContext> context = build_context_on_startup_thread(std::move(assets));
  if (!context) fatal("building the application context failed: " + context.error());
  Result<void> ran = shell::run_shell(std::move(builder), std::move(*context));
  // Any return from run_shell is a failure, since closing the window ends the process with status
  // 0 inside it; an Ok return is reported as the loop having ended.
  fatal("the shell could not be run: " + (ran ? std::string("its event loop ended") : ran.error()));
}

void run_app() {
  run_app_with(shell::ShellBuilder{}, shell::native_dialogs(), shell::system_desktop());
}

}  // namespace zorva
