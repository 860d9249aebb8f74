// A quality search that estimates before it encodes at full size, for encoders whose every
// encoding is costly (WebP). A small sample of the picture, tiles from all over it laid side by
// side, is encoded at a spread of qualities; its lengths, scaled by the picture's area, say which
// quality should just fit. That quality and the one above it are encoded in full, the real
// lengths correct the estimate, and a second guess is tried when the first was off: two to four
// full-size encodings where bisection takes six.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "base/result.h"
#include "base/spare_cores.h"
#include "engine/compress.h"
#include "imaging/image.h"

namespace zorva {

// The sample's tiles are kTile pixels square, whole macroblocks (16 × 16), so that each is encoded
// much as it is inside the picture. Where two meet, the encoder pays for an edge the picture does
// not have: measured on photos, tiles of 128 come out about 6 % longer than the same pixels inside
// the picture.
inline constexpr std::uint32_t kTile = 128;
inline constexpr double kTileEdgeCost = 1.06;

// How many encodings of a width × height picture, whose files are at most `length` bytes long,
// fit at once in the pixel budget beside `held` bytes of pictures (or what the call's budget
// holds, when that is more); at least 1.
unsigned encodings_at_once(OutFormat format, std::uint32_t width, std::uint32_t height,
                           std::uint64_t length, std::uint64_t held);

// A picture's file lengths estimated from those of its sample.
class LengthEstimate {
 public:
  // sample: (quality, the sample's length) by ascending quality; area: the picture's pixels over
  // the sample's.
  LengthEstimate(std::vector<std::pair<int, std::uint64_t>> sample, double area);

  // Adds the sample's length at quality q.
  void add(int q, std::uint64_t length);
  // The estimated length at quality q, read between the sampled qualities on a log scale.
  std::uint64_t at(int q) const;
  // The highest quality in lo..hi whose estimate is at most limit; lo − 1 when there is none.
  int highest_within(std::uint64_t limit, int lo, int hi) const;
  // Scales every estimate by how far off the one at q was from the real length there.
  void correct(int q, std::uint64_t length);

 private:
  std::vector<std::pair<int, std::uint64_t>> sample_;
  double area_;
  double correction_ = 1.0;
};

class SampledSearch {
 public:
  // Takes rgb's sample and encodes it at lo, enough to estimate the length there. The search
  // holds rgb's pixel budget beside `held` further bytes the caller keeps. A picture of up to about
  // two megapixels is its own sample: its lengths are then exact and its encodings are kept.
  static Result<SampledSearch> sample(const imaging::Image& rgb, OutFormat format,
                                      std::uint64_t limit, int lo, int hi, const Encoders& encoders,
                                      SpareCores& spare, std::uint64_t held);

  // The estimated length of rgb's file at quality q: before run, only q = lo is sampled; after
  // it, every estimate is corrected by the full-size encodings made.
  std::uint64_t estimate(int q) const { return estimate_.at(q); }

  // Encodes the sample at the other qualities (on spare's workers, as far as the pixel budget
  // allows), then rgb itself: the highest quality in lo..hi whose encoding is at most limit bytes
  // when the estimate holds within a quality step, or after two rounds of guesses the highest
  // that fits among those tried; nothing when lo is over. The first encoder error of the search's
  // own course ends it. The encodings made depend on the lengths only, not on the workers. Call
  // once.
  Result<std::optional<QualityFind>> run();

 private:
  SampledSearch(const imaging::Image& rgb, OutFormat format, std::uint64_t limit, int lo, int hi,
                const Encoders& encoders, SpareCores& spare, std::uint64_t held,
                std::optional<imaging::Image> tiles);
  const imaging::Image& sample_picture() const { return tiles_ ? *tiles_ : rgb_; }
  Result<void> encode_sample(const std::vector<int>& qualities);
  Result<Bytes> encode(int quality) const;
  void take(int quality, Bytes bytes);

  const imaging::Image& rgb_;
  OutFormat format_;
  std::uint64_t limit_;
  int lo_, hi_;
  const Encoders& encoders_;
  SpareCores& spare_;
  std::uint64_t held_;                   // rgb, its tiles and what the caller keeps beside them
  std::optional<imaging::Image> tiles_;  // none when rgb is its own sample
  LengthEstimate estimate_;
  // The qualities settled so far: the highest that fits (lo − 1: none yet) with its encoding, and
  // the lowest over the limit (hi + 1: none yet).
  int fits_, over_;
  std::optional<QualityFind> best_;
};

}  // namespace zorva
