#include "engine/sampled_search.h"

#include <algorithm>
#include <cmath>

#include "base/memory_budget.h"
#include "imaging/resize.h"

namespace zorva {
namespace {

using imaging::Image;

constexpr std::uint32_t kSampleTiles = 64;  // about a megapixel
// Up to this many pixels a picture is its own sample: tiles would save little.
constexpr std::uint64_t kWholeSample = 2ull * kSampleTiles * kTile * kTile;
// Rounds of guesses from the estimate: the first from the sample alone, the second corrected by
// the real lengths of the first.
constexpr int kGuessingRounds = 2;

// Tiles from a grid of the picture's proportions, each from the middle of its cell, side by side.
Result<Image> tiles_of(const Image& rgb) {
  const double aspect = static_cast<double>(rgb.width) / rgb.height;
  const auto across = std::clamp<std::uint32_t>(
      static_cast<std::uint32_t>(std::lround(std::sqrt(kSampleTiles * aspect))), 1,
      rgb.width / kTile);
  const auto down = std::clamp<std::uint32_t>(
      static_cast<std::uint32_t>(std::lround(static_cast<double>(kSampleTiles) / across)), 1,
      rgb.height / kTile);
  auto mosaic = imaging::allocate_image(across * kTile, down * kTile, rgb.layout);
  if (!mosaic) return fail(mosaic.error());
  const auto start = [](std::uint32_t cell, std::uint32_t cells, std::uint32_t side) {
    const double middle = (cell + 0.5) * side / cells;
    return static_cast<std::uint32_t>(
        std::clamp(std::lround(middle - kTile / 2.0), 0l, static_cast<long>(side - kTile)));
  };
  for (std::uint32_t j = 0; j < down; ++j) {
    for (std::uint32_t i = 0; i < across; ++i) {
      imaging::copy_onto(
          *mosaic,
          imaging::crop(rgb, start(i, across, rgb.width), start(j, down, rgb.height), kTile, kTile),
          i * kTile, j * kTile);
    }
  }
  return mosaic;
}

// Every 5 from hi down to 60 (where every size window starts), lo, and two more evenly between lo
// and 60 when lo is lower.
std::vector<int> sampled_qualities(int lo, int hi) {
  constexpr int kStep = 5, kUsualLow = 60;
  std::vector<int> qualities;
  for (int q = hi; q >= std::max(lo, kUsualLow); q -= kStep) qualities.push_back(q);
  if (lo < kUsualLow) {
    for (int i = 1; i < 3; ++i) qualities.push_back(lo + (kUsualLow - lo) * i / 3);
  }
  qualities.push_back(lo);
  std::ranges::sort(qualities);
  qualities.erase(std::unique(qualities.begin(), qualities.end()), qualities.end());
  return qualities;
}

}  // namespace

unsigned encodings_at_once(OutFormat format, std::uint32_t width, std::uint32_t height,
                           std::uint64_t length, std::uint64_t held) {
  // The call's budget knows of every picture it holds, the source and canvases included.
  if (const MemoryBudget* budget = MemoryBudget::current()) held = std::max(held, budget->held());
  const std::uint64_t left =
      imaging::kMaxAllocationBytes - std::min(held, imaging::kMaxAllocationBytes);
  const std::uint64_t each =
      std::max<std::uint64_t>(1, encoding_bytes(format, width, height, length));
  return static_cast<unsigned>(std::clamp<std::uint64_t>(left / each, 1, 1u << 16));
}

LengthEstimate::LengthEstimate(std::vector<std::pair<int, std::uint64_t>> sample, double area)
    : sample_(std::move(sample)), area_(area) {}

void LengthEstimate::add(int q, std::uint64_t length) {
  const std::pair point{q, length};
  sample_.insert(std::ranges::upper_bound(sample_, point), point);
}

std::uint64_t LengthEstimate::at(int q) const {
  double length = static_cast<double>(sample_.front().second);
  if (sample_.size() > 1) {
    // The segment of sampled qualities around q, or the nearest one beyond either end.
    const auto after =
        std::ranges::upper_bound(sample_, q, {}, &std::pair<int, std::uint64_t>::first);
    const std::size_t right = std::clamp<std::size_t>(
        static_cast<std::size_t>(after - sample_.begin()), 1, sample_.size() - 1);
    const auto& [q0, l0] = sample_[right - 1];
    const auto& [q1, l1] = sample_[right];
    const double t = static_cast<double>(q - q0) / (q1 - q0);
    const double log0 = std::log(std::max<double>(1, l0)), log1 = std::log(std::max<double>(1, l1));
    length = std::exp(log0 + t * (log1 - log0));
  }
  return static_cast<std::uint64_t>(std::llround(length * area_ * correction_));
}

int LengthEstimate::highest_within(std::uint64_t limit, int lo, int hi) const {
  int q = hi;
  while (q >= lo && at(q) > limit) --q;
  return q;
}

void LengthEstimate::correct(int q, std::uint64_t length) {
  const double estimated = static_cast<double>(at(q)) / correction_;
  if (estimated > 0) correction_ = static_cast<double>(length) / estimated;
}

SampledSearch::SampledSearch(const Image& rgb, OutFormat format, std::uint64_t limit, int lo,
                             int hi, const Encoders& encoders, SpareCores& spare,
                             std::uint64_t held, std::optional<Image> tiles)
    : rgb_(rgb),
      format_(format),
      limit_(limit),
      lo_(lo),
      hi_(hi),
      encoders_(encoders),
      spare_(spare),
      held_(held + rgb.data.size() + (tiles ? tiles->data.size() : 0)),
      tiles_(std::move(tiles)),
      estimate_({}, static_cast<double>(rgb.width) * rgb.height /
                        (static_cast<double>(sample_picture().width) * sample_picture().height *
                         (tiles_ ? kTileEdgeCost : 1.0))),
      fits_(lo - 1),
      over_(hi + 1) {}

Result<SampledSearch> SampledSearch::sample(const Image& rgb, OutFormat format, std::uint64_t limit,
                                            int lo, int hi, const Encoders& encoders,
                                            SpareCores& spare, std::uint64_t held) {
  const std::uint64_t pixels = std::uint64_t{rgb.width} * rgb.height;
  std::optional<Image> tiles;
  if (pixels > kWholeSample && rgb.width >= kTile && rgb.height >= kTile) {
    auto made = tiles_of(rgb);
    if (!made) return fail(made.error());
    tiles = std::move(*made);
  }
  SampledSearch search(rgb, format, limit, lo, hi, encoders, spare, held, std::move(tiles));
  auto first = search.encode_sample({lo});
  if (!first) return fail(first.error());
  return search;
}

Result<void> SampledSearch::encode_sample(const std::vector<int>& qualities) {
  const Image& sample = sample_picture();
  // The lengths are all needed, over the limit or not: no encoding is cut short.
  const unsigned at_once =
      encodings_at_once(format_, sample.width, sample.height, imaging::kNoStop, held_);
  for (std::size_t from = 0; from < qualities.size(); from += at_once) {
    std::vector<Ahead<Result<Bytes>>> batch;
    const std::size_t to = std::min(qualities.size(), from + at_once);
    batch.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
      batch.emplace_back(spare_, [this, &sample, q = qualities[i]] {
        return encoders_.at_quality(sample, format_, static_cast<std::uint8_t>(q),
                                    imaging::kNoStop);
      });
    }
    for (std::size_t i = from; i < to; ++i) {
      auto bytes = batch[i - from].take();
      if (!bytes) return fail(bytes.error());
      estimate_.add(qualities[i], bytes->size());
      if (!tiles_) take(qualities[i], std::move(*bytes));
    }
  }
  return {};
}

Result<Bytes> SampledSearch::encode(int quality) const {
  return encoders_.at_quality(rgb_, format_, static_cast<std::uint8_t>(quality), limit_);
}

void SampledSearch::take(int quality, Bytes bytes) {
  if (bytes.size() > limit_) {
    over_ = std::min(over_, quality);
  } else if (quality > fits_) {
    fits_ = quality;
    best_ = QualityFind{std::move(bytes), static_cast<std::uint8_t>(quality)};
  }
}

Result<std::optional<QualityFind>> SampledSearch::run() {
  std::vector<int> rest = sampled_qualities(lo_, hi_);
  std::erase(rest, lo_);
  auto sampled = encode_sample(rest);
  if (!sampled) return fail(sampled.error());
  for (int round = 0; over_ - fits_ > 1; ++round) {
    // After the guesses a fit found is kept; only while none is, the search goes on downward.
    if (round >= kGuessingRounds && fits_ >= lo_) break;
    const int guess =
        round < kGuessingRounds
            ? std::clamp(estimate_.highest_within(limit_, lo_, hi_), fits_ + 1, over_ - 1)
            : fits_ + (over_ - fits_) / 2;
    // A guess expected to fit is settled by the quality above it too, so both are encoded
    // together where memory allows. Whether they are depends on the estimate alone, so that the
    // outcome is the same with any number of workers.
    const bool pair = guess + 1 < over_ && estimate_.at(guess) <= limit_;
    std::optional<Ahead<Result<Bytes>>> above;
    const std::uint64_t expected = 2 * std::max(limit_, estimate_.at(guess + 1));
    if (pair && encodings_at_once(format_, rgb_.width, rgb_.height, expected, held_) >= 2) {
      above.emplace(spare_, [this, guess] { return encode(guess + 1); });
    }
    auto bytes = encode(guess);
    if (!bytes) return fail(bytes.error());
    estimate_.correct(guess, bytes->size());
    const bool fits = bytes->size() <= limit_;
    take(guess, std::move(*bytes));
    if (!fits || !pair) continue;
    auto upper = above ? above->take() : encode(guess + 1);
    if (!upper) return fail(upper.error());
    estimate_.correct(guess + 1, upper->size());
    take(guess + 1, std::move(*upper));
  }
  return std::move(best_);
}

}  // namespace zorva
