/*
 * Asks the shell which window made the call, then has that window's web view print its page.
 */
#include "folder_record/folder_record.h"

namespace zorva {

Result<void> print_record(PrintService& shell) {
  const Result<std::string> window = shell.calling_window();
  // Without a calling window there is no page to print, so the shell's error text is passed on
  // unchanged.
  if (!window) return fail(window.error());
  return shell.print_page(*window);
}

}  // namespace zorva
