// The program's start: assembles the window shell (its dialogs and opener with their page
// scripts, the setup step, the command handler, the page's files and the application context)
// and hands the process to the shell's event loop. It does not come back: closing the window ends
// the process with status 0, and every failure here ends it with status 101.
#pragma once

#include <memory>

#include "shell/shell.h"

namespace zorva {

[[noreturn]] void run_app();

// run_app with other dialogs and opener, and with the test options already set in `builder`;
// for the test window only.
[[noreturn]] void run_app_with(shell::ShellBuilder builder, std::unique_ptr<shell::Dialogs> dialogs,
                               std::unique_ptr<shell::Desktop> desktop);

}  // namespace zorva
