/*
 * Fixed answers to the update and quick-action questions; none of them does any work.
 */
#include "updater/updater.h"

namespace zorva {

bool updates_itself() { return false; }

std::optional<UpdateInfo> update_check() { return std::nullopt; }

Result<void> update_install() { return fail("this copy is updated by its store"); }

std::vector<std::string> quick_action_take() { return {}; }

}  // namespace zorva
