#include "app/runtime.h"

#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

namespace zorva {

namespace {

std::string hex(unsigned value) {
  char digits[8];
  std::snprintf(digits, sizeof digits, "%x", value);
  return digits;
}

// The message in double quotes, with quotes, backslashes and control characters escaped.
std::string quoted(std::string_view message) {
  std::string text = "\"";
  for (std::size_t i = 0; i < message.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(message[i]);
    const unsigned char next = i + 1 < message.size() ? message[i + 1] : 0;
    if (c == 0xC2 && next >= 0x80 && next <= 0x9F) {  // U+0080 to U+009F, C1 controls
      text += "\\u{" + hex(next) + "}";
      ++i;
    } else if (c == '"' || c == '\\') {
      text += '\\';
      text += static_cast<char>(c);
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else if (c == '\t') {
      text += "\\t";
    } else if (c == 0) {
      text += "\\0";
    } else if (c < 0x20 || c == 0x7F) {
      text += "\\u{" + hex(c) + "}";
    } else {
      text += static_cast<char>(c);
    }
  }
  return text + "\"";
}

}  // namespace

std::string panic_text(std::uint64_t task, std::optional<std::string_view> message) {
  std::string text = "task " + std::to_string(task) + " panicked";
  if (message) text += " with message " + quoted(*message);
  return text;
}

// Held by the pool and by every one of its threads, so that a thread can finish its last steps
// after the pool itself is gone.
struct BlockingPool::Shared {
  std::mutex mutex;
  std::condition_variable all_ended;
  std::deque<std::unique_ptr<Job>> queue;
  std::size_t threads = 0;
  std::size_t limit = 0;
};

BlockingPool::BlockingPool(std::size_t limit) : shared_(std::make_shared<Shared>()) {
  shared_->limit = limit;
}

BlockingPool::~BlockingPool() {
  std::unique_lock lock(shared_->mutex);
  shared_->all_ended.wait(lock, [&] { return shared_->threads == 0; });
}

void BlockingPool::submit(std::unique_ptr<Job> job) {
  std::lock_guard lock(shared_->mutex);
  shared_->queue.push_back(std::move(job));
  if (shared_->threads == shared_->limit) return;
  ++shared_->threads;
  try {
    std::thread(&BlockingPool::thread_main, shared_).detach();
  } catch (const std::system_error&) {
    // The system refused another thread: a running thread takes the job when it is free.
    if (--shared_->threads > 0) return;
    shared_->queue.pop_back();
    throw;
  }
}

void BlockingPool::thread_main(std::shared_ptr<Shared> shared) {
  for (;;) {
    std::unique_ptr<Job> job;
    {
      std::lock_guard lock(shared->mutex);
      if (shared->queue.empty()) {
        --shared->threads;
        shared->all_ended.notify_all();
        return;
      }
      job = std::move(shared->queue.front());
      shared->queue.pop_front();
    }
    job->run();
  }  // the job and its inputs are released before the next one starts
}

Runtime::Runtime(std::size_t workers) : workers_(workers) {}

Runtime::~Runtime() { workers_.join(); }

void Runtime::spawn(asio::awaitable<void> task) {
  next_task_number();
  asio::co_spawn(workers_, std::move(task), asio::detached);
}

}  // namespace zorva
