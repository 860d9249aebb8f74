// The memory one call may hold in pixel buffers at once. A call (a check, one compress run, a
// batch, a preview) puts its budget in force on its thread; every pixel buffer made while it is in
// force, on that thread or on a spare core working for it, takes its bytes from the budget before
// it is allocated and gives them back when it is freed, so the decoded image, its conversions and
// turned copies, a decoder's own copy, a resized canvas, a second image and a file read ahead are
// all counted together.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>

namespace zorva {

class MemoryBudget : public std::enable_shared_from_this<MemoryBudget> {
 public:
  // Use make(); a part draws on its parent as well, so that it can be told apart while the
  // parent still counts everything.
  static std::shared_ptr<MemoryBudget> make(std::uint64_t limit,
                                            std::shared_ptr<MemoryBudget> parent = nullptr);

  // Takes the bytes when they fit beside what this budget and its parents hold; otherwise takes
  // nothing and remembers the refusal.
  bool take(std::uint64_t bytes);
  void give_back(std::uint64_t bytes);
  // Whether a take of the bytes would succeed now; a no is remembered as a refusal.
  bool fits(std::uint64_t bytes);

  std::uint64_t limit() const { return limit_; }
  std::uint64_t held() const { return held_.load(); }
  // The most this budget has held at once.
  std::uint64_t peak() const { return peak_.load(); }
  // What a take may still get here and in every parent.
  std::uint64_t available() const;
  // By how much the worst take refused since the last call fell short of what was available;
  // 0 when none was refused.
  std::uint64_t take_shortfall() { return shortfall_.exchange(0); }

  // The budget in force on this thread, or null outside any call.
  static MemoryBudget* current();
  static std::shared_ptr<MemoryBudget> shared_current();

  // Puts a budget in force on this thread for the scope's life.
  class Use {
   public:
    explicit Use(MemoryBudget* budget);
    ~Use();
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    MemoryBudget* previous_;
  };

  MemoryBudget(std::uint64_t limit, std::shared_ptr<MemoryBudget> parent)
      : limit_(limit), parent_(std::move(parent)) {}

 private:
  bool take_here_and_above(std::uint64_t bytes);
  void refuse(std::uint64_t bytes);

  const std::uint64_t limit_;
  const std::shared_ptr<MemoryBudget> parent_;
  std::atomic<std::uint64_t> held_{0};
  std::atomic<std::uint64_t> peak_{0};
  std::atomic<std::uint64_t> shortfall_{0};
};

// Thrown by an allocation the budget in force refuses; a bad_alloc, so that code prepared for
// running out of memory copes with it too.
class BudgetExceeded : public std::bad_alloc {
 public:
  BudgetExceeded(std::uint64_t bytes, std::uint64_t held, std::uint64_t limit);
  const char* what() const noexcept override { return text_.c_str(); }

 private:
  std::string text_;
};

// The text of every refusal: the bytes asked for, those the call holds already, and the limit.
std::string over_budget_text(std::uint64_t bytes, std::uint64_t held, std::uint64_t limit);

}  // namespace zorva
