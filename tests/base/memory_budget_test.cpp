/*
 * Tests a byte budget with a limit: takes that fit are granted, refused takes and checks record
 * how far over they were, a budget made with a parent also draws on the parent's room, and
 * deferred work runs with the budget that was in force where it was created.
 */
#include "base/memory_budget.h"

#include <gtest/gtest.h>

#include "base/spare_cores.h"

namespace zorva {
namespace {

TEST(MemoryBudget, TakesUpToItsLimitAndNotOneByteMore) {
  auto budget = MemoryBudget::make(100);
  EXPECT_TRUE(budget->take(60));
  EXPECT_TRUE(budget->fits(40));
  // A refused fits also counts toward the shortfall: 45 against the 40 left is 5 over, which beats
  // the 1 over from fits(41), so 5 is read next.
  EXPECT_FALSE(budget->fits(45));
  EXPECT_FALSE(budget->fits(41));
  EXPECT_EQ(budget->take_shortfall(), 5u);  // the worst since the last reading
  EXPECT_TRUE(budget->take(40));            // exactly at the limit
  EXPECT_FALSE(budget->take(1));
  EXPECT_EQ(budget->held(), 100u);
  EXPECT_EQ(budget->take_shortfall(), 1u);
  EXPECT_EQ(budget->take_shortfall(), 0u);  // read once
  budget->give_back(100);
  EXPECT_EQ(budget->available(), 100u);
  // The peak keeps the highest amount held even after everything is given back.
  EXPECT_EQ(budget->peak(), 100u);
  EXPECT_FALSE(budget->take(101));
}

TEST(MemoryBudget, PartDrawsOnItsParentAndIsRefusedAlone) {
  auto whole = MemoryBudget::make(100);
  auto part = MemoryBudget::make(100, whole);
  EXPECT_TRUE(whole->take(70));
  // The part's own limit is 100, but its room is capped by what the parent has left: 100 minus 70
  // is 30.
  EXPECT_EQ(part->available(), 30u);
  EXPECT_FALSE(part->take(31));
  EXPECT_EQ(part->take_shortfall(), 1u);
  EXPECT_EQ(whole->take_shortfall(), 0u);  // the parent's own takes were never refused
  EXPECT_TRUE(part->take(30));
  EXPECT_EQ(whole->held(), 100u);
  part->give_back(30);
  EXPECT_EQ(whole->held(), 70u);
  EXPECT_EQ(part->held(), 0u);
}

TEST(MemoryBudget, AheadWorkRunsWithTheBudgetInForceWhereItWasMade) {
  auto budget = MemoryBudget::make(10);
  SpareCores spare(1);
  std::optional<Ahead<MemoryBudget*>> ahead;
  {
    MemoryBudget::Use in_force(budget.get());
    ahead.emplace(spare, [] { return MemoryBudget::current(); });
  }
  // Leaving the Use scope clears the budget in force on this thread, yet the job still saw the
  // budget from where it was made.
  EXPECT_EQ(MemoryBudget::current(), nullptr);
  EXPECT_EQ(ahead->take(), budget.get());
}

}  // namespace
}  // namespace zorva
