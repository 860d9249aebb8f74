#include "imaging/rows.h"

#include <algorithm>

namespace zorva::imaging {

namespace {

// A waiting reader is woken for this many rows at a time, not for each one.
constexpr std::uint32_t kWakeRows = 16;

}  // namespace

void RowFeed::begin(const Image& image) {
  data_ = image.data.data();
  row_bytes_ = image.row_bytes();
  width_ = image.width;
  height_ = image.height;
  layout_ = image.layout;
  if (begun_) begun_(*this);
}

void RowFeed::publish(std::uint32_t rows) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    ready_.store(rows, std::memory_order_release);
    wake = rows >= wanted_;
  }
  // A reader is woken only once the rows it waits for are there; with none waiting, never.
  if (wake) published_.notify_all();
}

void RowFeed::close() {
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
  }
  published_.notify_all();
}

const std::uint8_t* RowFeed::row(std::uint32_t y) const {
  if (y >= height_) return nullptr;
  if (ready_.load(std::memory_order_acquire) <= y) {
    const std::uint32_t wanted = std::min(height_, y + kWakeRows);
    std::unique_lock lock(mutex_);
    while (!closed_ && ready_.load(std::memory_order_relaxed) < wanted) {
      wanted_ = wanted;  // again after each wake: another reader may have set its own
      published_.wait(lock);
    }
    if (ready_.load(std::memory_order_relaxed) <= y) return nullptr;
  }
  return data_ + y * row_bytes_;
}

}  // namespace zorva::imaging
