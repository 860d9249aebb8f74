// The rows of an image handed from the thread that decodes it to a thread that reads them while
// the decode goes on, so that an encoder can start on the top of a photo before its bottom is
// decoded.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>

#include "imaging/image.h"

namespace zorva::imaging {

// The decoder begins the feed once the image's buffer exists and publishes rows top to bottom as
// they become final; the feed's owner closes it when the decode has ended, however it ended. A
// reader waits for each row it needs and learns when it will never come. The buffer must stay
// where it is while anyone reads it: moving the Image that holds it does not move it.
class RowFeed {
 public:
  // Called once on the decoding thread by begin(), with the feed ready to read from: the place to
  // start a reader. It must not wait for rows.
  using Begun = std::function<void(const RowFeed&)>;
  explicit RowFeed(Begun begun) : begun_(std::move(begun)) {}
  RowFeed(const RowFeed&) = delete;
  RowFeed& operator=(const RowFeed&) = delete;

  // Decoder side. begin() at most once, before the first publish; image's rows are then written
  // in place. publish(rows): rows 0..rows-1 are final.
  void begin(const Image& image);
  void publish(std::uint32_t rows);
  // Owner side: no more rows will be published. Wakes every reader still waiting.
  void close();

  // Reader side, once begun.
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  PixelLayout layout() const { return layout_; }
  const std::uint8_t* data() const { return data_; }
  // The start of row y once it is final; nullptr when the feed closed without it.
  const std::uint8_t* row(std::uint32_t y) const;

 private:
  Begun begun_;
  const std::uint8_t* data_ = nullptr;
  std::size_t row_bytes_ = 0;
  std::uint32_t width_ = 0, height_ = 0;
  PixelLayout layout_ = PixelLayout::Rgb8;
  std::atomic<std::uint32_t> ready_{0};
  mutable std::mutex mutex_;
  mutable std::condition_variable published_;
  bool closed_ = false;  // under mutex_
  // The row count the last waiting reader needs before it is woken; under mutex_.
  mutable std::uint32_t wanted_ = std::numeric_limits<std::uint32_t>::max();
};

}  // namespace zorva::imaging
