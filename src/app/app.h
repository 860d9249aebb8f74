// The application handle that commands receive: the async runtime, the shared state that start-up
// registers before the first command runs, and the channel for events to the page.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <typeindex>
#include <unordered_map>

#include "app/runtime.h"

namespace zorva {

// Implemented by the shell: delivers an event with its compact JSON payload to the page. It may be
// called from any thread; the caller neither waits for delivery nor hears of a failure.
class EventSink {
 public:
  virtual ~EventSink() = default;
  virtual void emit(std::string_view event, const std::string& payload) = 0;
};

class App {
 public:
  explicit App(EventSink& events,
               std::size_t workers = std::max(1u, std::thread::hardware_concurrency()))
      : events_(events), runtime_(workers) {}

  Runtime& runtime() { return runtime_; }

  // Sends an event to the page; a failed delivery is ignored.
  void emit(std::string_view event, const std::string& payload) { events_.emit(event, payload); }

  // Registers one value of type T for the whole run. A second registration of the same type
  // changes nothing and gives false.
  template <class T>
  bool manage(T value) {
    std::lock_guard lock(states_mutex_);
    return states_.try_emplace(typeid(T), std::make_shared<T>(std::move(value))).second;
  }

  // The registered value of type T. Start-up registers every state before any command runs, so a
  // missing one is a fault in the program itself.
  template <class T>
  T& state() {
    std::lock_guard lock(states_mutex_);
    const auto found = states_.find(typeid(T));
    if (found == states_.end()) std::abort();
    return *static_cast<T*>(found->second.get());
  }

 private:
  EventSink& events_;
  std::mutex states_mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
  Runtime runtime_;  // declared last: its tasks end before the states they use go away
};

}  // namespace zorva
