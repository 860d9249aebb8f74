// One memory budget per call and one failure per image. Every engine call that holds pixels runs
// inside a budget of kMaxAllocationBytes for all its pixel buffers at once, and whatever it
// throws fails that call (or that one item of a batch), never the process or the batch: an
// allocation the budget refused gives the cap's text, anything else (the system itself running
// out of memory first) "engine.outOfMemory".
#pragma once

#include <memory>
#include <utility>

#include "base/localized_message.h"
#include "base/memory_budget.h"
#include "base/result.h"
#include "imaging/image.h"

namespace zorva {

// Runs work with the budget in force on this thread (a batch's), or with a fresh one.
template <class Work>
auto within_call_budget(Work&& work) -> decltype(work()) {
  std::shared_ptr<MemoryBudget> fresh;
  if (MemoryBudget::current() == nullptr) fresh = MemoryBudget::make(imaging::kMaxAllocationBytes);
  MemoryBudget::Use in_force(fresh ? fresh.get() : MemoryBudget::current());
  try {
    return std::forward<Work>(work)();
  } catch (const BudgetExceeded& refused) {
    return fail(refused.what());
  } catch (...) {
    return fail(localized_message("engine.outOfMemory"));
  }
}

}  // namespace zorva
