/*
 * Checks that setup_app builds the output-folder grant from the stored settings, writes nothing,
 * and leaves no rating moment pending. Each check gives settings.json a different shape and reads
 * the grant back through a fresh App.
 */
#include "startup/setup.h"

#include <gtest/gtest.h>

#include "../support/temp_home.h"
#include "destination/destination.h"
#include "rating/rating.h"

namespace zorva {
namespace {

using testing::read_file;
using testing::TempHome;
using testing::write_file;

class NoEvents : public EventSink {
 public:
  void emit(std::string_view, const std::string&) override {}
};

// What the grant holds: "none", or the failure text read_grant gives.
std::string grant_after_setup() {
  NoEvents events;
  App app(events, 1);
  setup_app(app);
  EXPECT_FALSE(app.state<RatingPending>().take());
  Result<void> read = read_grant(app.state<OutputGrant>());
  return read ? "none" : read.error();
}

TEST(SetupApp, GrantFromTheStoredSettingsAndNoRatingMoment) {
  TempHome home;
  EXPECT_EQ(grant_after_setup(), "none");
  EXPECT_FALSE(std::filesystem::exists(home.settings_file())) << "start-up writes nothing";

  // "QUJ" must be reported as unreadable, while " QUJD " with surrounding spaces reads without
  // error.
  write_file(home.settings_file(), R"({"outDirBookmark":"QUJ"})");
  EXPECT_EQ(grant_after_setup(), "the stored folder permission is not readable");

  write_file(home.settings_file(), R"({"outDirBookmark":" QUJD "})");
  EXPECT_EQ(grant_after_setup(), "none");

  // Content that is not JSON falls back to the defaults, and the file is left byte for byte as it
  // was.
  write_file(home.settings_file(), "{\"outDirBookmark\":\"QUJ\"");  // not JSON: the defaults
  EXPECT_EQ(grant_after_setup(), "none");
  EXPECT_EQ(read_file(home.settings_file()), "{\"outDirBookmark\":\"QUJ\"");

  // With no config folder at all, setup still ends with no grant error.
  home.set("XDG_CONFIG_HOME", std::nullopt);
  home.set("HOME", std::nullopt);
  EXPECT_EQ(grant_after_setup(), "none");
}

}  // namespace
}  // namespace zorva
