/*
 * Tests App's registry of shared state and its forwarding of events, using a sink that records
 * every emitted event with its payload. The sink's emit takes a mutex, so it would accept events
 * from several threads; these tests emit from one.
 */
#include "app/app.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace zorva {
namespace {

class RecordedEvents : public EventSink {
 public:
  void emit(std::string_view event, const std::string& payload) override {
    std::lock_guard lock(mutex);
    events.emplace_back(event, payload);
  }
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;
};

struct Flag {
  bool value = false;
};
struct Counter {
  int value = 0;
};

// manage reports true for the first value of a type and false for any later one, leaving the first
// in place.
TEST(App, SharedStateIsRegisteredOncePerType) {
  RecordedEvents events;
  App app(events);
  EXPECT_TRUE(app.manage(Flag{true}));
  EXPECT_TRUE(app.manage(Counter{3}));
  EXPECT_FALSE(app.manage(Flag{false}));  // the first registration stays
  EXPECT_TRUE(app.state<Flag>().value);
  app.state<Counter>().value = 4;
  // Writing through state<Counter>() and reading again shows that both calls reach the same stored
  // value.
  EXPECT_EQ(app.state<Counter>().value, 4);  // one value for the whole run, not a copy
}

TEST(App, EventsGoToTheSink) {
  RecordedEvents events;
  App app(events);
  app.emit("zorva://progress", R"({"index":0})");
  ASSERT_EQ(events.events.size(), 1u);
  EXPECT_EQ(events.events[0].first, "zorva://progress");
  EXPECT_EQ(events.events[0].second, R"({"index":0})");
}

}  // namespace
}  // namespace zorva
