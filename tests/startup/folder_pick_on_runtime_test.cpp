// The folder pick as the command channel runs it: the picker opens on a worker, the wait is the
// one blocking job, and the single worker stays free for other calls while the picker is open.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "../support/temp_home.h"
#include "destination/destination.h"
#include "startup/setup.h"

namespace zorva {
namespace {

using testing::TempHome;

class NoEvents : public EventSink {
 public:
  void emit(std::string_view, const std::string&) override {}
};

// Answers with `folder` once the test opens the gate.
class GatedPicker : public FolderPicker {
 public:
  explicit GatedPicker(std::filesystem::path folder) : folder_(std::move(folder)) {}
  ~GatedPicker() override {
    if (answering_.joinable()) answering_.join();
  }
  void pick_folder(const std::string&, const std::optional<std::filesystem::path>&,
                   std::function<void(PickerAnswer)> answer) override {
    answering_ = std::thread([this, answer] {
      gate_.get_future().wait();
      answer(LocalFolder{folder_});
    });
  }
  void open_gate() { gate_.set_value(); }

 private:
  std::filesystem::path folder_;
  std::promise<void> gate_;
  std::thread answering_;
};

asio::awaitable<void> choose_output_folder(
    App& app, FolderPicker& picker, std::shared_ptr<std::promise<Result<std::string>>> done) {
  Result<PendingPick> pending = open_output_folder_picker(picker);
  if (!pending) {
    done->set_value(fail(pending.error()));
    co_return;
  }
  // A named job: g++ 12 releases twice the captures of a lambda written as a temporary inside a
  // co_await expression.
  auto wait = [pick = std::move(*pending)]() mutable {
    return wait_for_folder_pick(std::move(pick));
  };
  Result<PickerAnswer> waited = co_await app.runtime().blocking(std::move(wait));
  done->set_value(finish_output_folder_pick(app.state<OutputGrant>(), std::move(waited)));
}

asio::awaitable<void> other_call(std::shared_ptr<std::promise<void>> done) {
  done->set_value();
  co_return;
}

TEST(FolderPickOnRuntime, WorkerStaysFreeWhileThePickerIsOpen) {
  TempHome home;
  const std::filesystem::path picked = home.root() / "results";
  NoEvents events;
  App app(events, 1);
  setup_app(app);
  GatedPicker picker(picked);

  auto chosen = std::make_shared<std::promise<Result<std::string>>>();
  auto chosen_future = chosen->get_future();
  app.runtime().spawn(choose_output_folder(app, picker, chosen));

  auto other = std::make_shared<std::promise<void>>();
  auto other_future = other->get_future();
  app.runtime().spawn(other_call(other));
  EXPECT_EQ(other_future.wait_for(std::chrono::seconds(10)), std::future_status::ready)
      << "the only worker was held by the open picker";
  EXPECT_EQ(chosen_future.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  picker.open_gate();
  Result<std::string> answer = chosen_future.get();
  ASSERT_TRUE(answer) << answer.error();
  EXPECT_EQ(*answer, "\"" + picked.string() + "\"");
  EXPECT_EQ(load_settings_file(home.config()).lastOutDir, picked.string());
}

}  // namespace
}  // namespace zorva
