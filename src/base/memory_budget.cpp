/*
 * Counts the bytes a call holds against a limit, chained to parents so that a take must fit at
 * every level and give_back releases at every level. The counters are atomics moved by
 * compare-exchange loops and need no lock. A thread-local pointer, set and restored by Use, names
 * the budget in force.
 */
#include "base/memory_budget.h"

namespace zorva {

namespace {
thread_local MemoryBudget* in_force = nullptr;
}

std::shared_ptr<MemoryBudget> MemoryBudget::make(std::uint64_t limit,
                                                 std::shared_ptr<MemoryBudget> parent) {
  return std::make_shared<MemoryBudget>(limit, std::move(parent));
}

bool MemoryBudget::take_here_and_above(std::uint64_t bytes) {
  std::uint64_t held = held_.load();
  do {
    // The test is held > limit - bytes so that the sum cannot overflow: limit 100, held 70 and
    // bytes 40 give 70 > 60, so the take is refused.
    if (bytes > limit_ || held > limit_ - bytes) return false;
  } while (!held_.compare_exchange_weak(held, held + bytes));
  // The parent is asked only after this level has taken its share, and a refusal from the parent
  // undoes this level's take.
  if (parent_ && !parent_->take_here_and_above(bytes)) {
    held_.fetch_sub(bytes);
    return false;
  }
  // held is the count before this take, so the new peak is held + bytes.
  for (std::uint64_t peak = peak_.load(); peak < held + bytes;)
    if (peak_.compare_exchange_weak(peak, held + bytes)) break;
  return true;
}

void MemoryBudget::refuse(std::uint64_t bytes) {
  const std::uint64_t available_now = available();
  // The value is 1 when the bytes now fit, so a refusal seen after others gave bytes back still
  // records a nonzero shortfall.
  const std::uint64_t short_by = bytes > available_now ? bytes - available_now : 1;
  for (std::uint64_t worst = shortfall_.load(); worst < short_by;)
    if (shortfall_.compare_exchange_weak(worst, short_by)) break;
}

bool MemoryBudget::take(std::uint64_t bytes) {
  if (take_here_and_above(bytes)) return true;
  refuse(bytes);
  return false;
}

bool MemoryBudget::fits(std::uint64_t bytes) {
  if (bytes <= available()) return true;
  refuse(bytes);
  return false;
}

void MemoryBudget::give_back(std::uint64_t bytes) {
  held_.fetch_sub(bytes);
  if (parent_) parent_->give_back(bytes);
}

std::uint64_t MemoryBudget::available() const {
  const std::uint64_t held = held_.load();
  const std::uint64_t here = held < limit_ ? limit_ - held : 0;
  return parent_ ? std::min(here, parent_->available()) : here;
}

MemoryBudget* MemoryBudget::current() { return in_force; }
std::shared_ptr<MemoryBudget> MemoryBudget::shared_current() {
  return in_force != nullptr ? in_force->shared_from_this() : nullptr;
}

MemoryBudget::Use::Use(MemoryBudget* budget) : previous_(in_force) { in_force = budget; }
MemoryBudget::Use::~Use() { in_force = previous_; }

std::string over_budget_text(std::uint64_t bytes, std::uint64_t held, std::uint64_t limit) {
  return "a buffer of " + std::to_string(bytes) + " bytes" +
         (held != 0 ? " beside the " + std::to_string(held) + " bytes already held" : "") +
         " passes the limit of " + std::to_string(limit);
}

BudgetExceeded::BudgetExceeded(std::uint64_t bytes, std::uint64_t held, std::uint64_t limit)
    : text_(over_budget_text(bytes, held, limit)) {}

}  // namespace zorva
