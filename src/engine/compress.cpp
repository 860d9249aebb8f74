#include "engine/compress.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>

#include "base/localized_message.h"
#include "engine/sampled_search.h"
#include "engine/signature.h"
#include "imaging/convert.h"
#include "imaging/resize.h"
#include "pdf/pdf.h"

namespace zorva {
namespace {

using imaging::Filter;
using imaging::Image;
using imaging::Size;

constexpr std::uint8_t kConvertQuality = 92;
constexpr std::uint8_t kNoMaximumQuality = 90;
constexpr std::uint8_t kFirstQuality = 60;   // every size-window encoding starts here
constexpr std::uint8_t kTopQuality = 95;     // the search after a fit goes no higher...
constexpr std::uint8_t kLowestQuality = 5;   // ...and the one after giving up no lower
constexpr std::uint32_t kSmallestSide = 64;  // the downscale loop stops before a side passes this
constexpr int kMostDownscaleSteps = 8;

// Every encoder works on 8-bit RGB except PNG's, which keeps alpha; converting once up front
// spares a conversion per encoding, and resampling per channel gives the same pixels either way.
Image to_encoder_layout(Image image, OutFormat format) {
  if (format == OutFormat::Png) return imaging::to_rgba8(std::move(image));
  return imaging::to_rgb8(std::move(image));
}

std::string size_note(std::string_view key, Size now, Size before) {
  return localized_message(
      key,
      {{"w", now.width}, {"h", now.height}, {"fromw", before.width}, {"fromh", before.height}});
}

// Whether fitting an image of this size to the pixel target leaves it as it is.
bool fit_keeps(Size size, const Options& options) {
  const auto& tw = options.width;
  const auto& th = options.height;
  if (tw && th) return options.fit == Fit::Within && size.width <= *tw && size.height <= *th;
  return (!tw || size.width <= *tw) && (!th || size.height <= *th);
}

// Brings the image to the asked pixel size as the fit and focus say.
Result<Image> fit_to_target(Image image, const Options& options) {
  const Size size{image.width, image.height};
  if (fit_keeps(size, options)) return image;
  const auto& tw = options.width;
  const auto& th = options.height;
  if (tw && !th) {
    const auto h =
        std::max(1u, imaging::round_side(static_cast<double>(size.height) * *tw / size.width));
    return imaging::resize_exact(image, *tw, h, Filter::Lanczos3);
  }
  if (!tw && th) {
    const auto w =
        std::max(1u, imaging::round_side(static_cast<double>(size.width) * *th / size.height));
    return imaging::resize_exact(image, w, *th, Filter::Lanczos3);
  }
  if (options.fit == Fit::Within) return imaging::fit_within(image, {*tw, *th}, Filter::Lanczos3);
  if (!options.focus) return imaging::fill_and_crop(image, {*tw, *th}, Filter::Lanczos3);
  return imaging::cover_and_crop(image, {*tw, *th}, options.focus->x, options.focus->y,
                                 Filter::Lanczos3);
}

// Whether the size window's minimum is too close to its maximum to hold under both counts of a
// KB: the maximum is then counted at 1,024 bytes, so that a file at the minimum stays possible.
bool window_narrow(const Options& options) {
  return options.minKb &&
         std::uint64_t{*options.minKb} * 1024 > std::uint64_t{*options.maxKb} * 1000;
}

// The longest file the size window takes, in bytes.
std::uint64_t window_limit(const Options& options) {
  return std::uint64_t{*options.maxKb} * (window_narrow(options) ? 1024 : 1000);
}

// From this length on the downscale loop's next scale is its smallest step, 0.3, whatever the
// exact length (0.97 × √(1 ÷ 10.46) < 0.3), so a first encoding may stop as soon as it gets this
// long.
std::uint64_t pinned_length(std::uint64_t limit) {
  return static_cast<std::uint64_t>(static_cast<double>(limit) * 10.46);
}

// How many levels of a bisection are encoded at once, the one being taken and those below it: as
// many as the workers and the caller can run side by side (1, 3, 7, 15 encodings), and the pixel
// budget holds.
int levels_ahead(const SpareCores& spare, unsigned at_once) {
  int levels = 1;
  while ((2u << levels) - 1 <= std::min(spare.workers() + 1, at_once)) ++levels;
  return levels;
}

// The bisection of search_quality. Before each step the qualities of the levels below it are
// handed to the spare cores; one the bisection can no longer reach is dropped. With no workers
// only the quality being taken is encoded, as a plain bisection would.
class QualitySearch {
 public:
  QualitySearch(const Image& rgb, OutFormat format, std::uint64_t limit, int lo, int hi,
                const Encoders& encoders, SpareCores& spare)
      : rgb_(rgb),
        format_(format),
        limit_(limit),
        lo_(lo),
        hi_(hi),
        encoders_(encoders),
        spare_(spare),
        // JPEG's encodings stop just past the limit; WebP's run to any length before they are
        // dropped.
        levels_(levels_ahead(
            spare, encodings_at_once(format, rgb.width, rgb.height,
                                     format == OutFormat::Webp ? imaging::kNoStop : limit + 1,
                                     rgb.data.size()))) {
    look_ahead(lo, hi);
  }
  QualitySearch(const QualitySearch&) = delete;
  QualitySearch& operator=(const QualitySearch&) = delete;

  // Call once. Holds only the best encoding so far besides those computed ahead.
  Result<std::optional<QualityFind>> run() {
    std::optional<QualityFind> best;
    int low = lo_, high = hi_;
    while (low <= high) {
      look_ahead(low, high);
      const int mid = low + (high - low) / 2;
      auto bytes = ahead_.extract(mid).mapped().take();
      if (!bytes) return fail(bytes.error());
      if (bytes->size() > limit_) {
        high = mid - 1;
      } else {
        best = QualityFind{std::move(*bytes), static_cast<std::uint8_t>(mid)};
        low = mid + 1;
      }
      for (auto& [quality, encoding] : ahead_) {
        if (quality < low || quality > high) encoding.drop();
      }
    }
    return best;
  }

 private:
  // Makes sure the middles of low..high and of the intervals below it are being encoded, level
  // by level, so that the workers start with the nearest.
  void look_ahead(int low, int high) {
    std::vector<std::pair<int, int>> level{{low, high}};
    for (int depth = 0; depth < levels_; ++depth) {
      std::vector<std::pair<int, int>> below;
      for (const auto& [l, h] : level) {
        if (l > h) continue;
        const int mid = l + (h - l) / 2;
        if (!ahead_.contains(mid)) {
          // An encoding over the limit is dropped unread, so it may stop as soon as it passes it.
          ahead_.try_emplace(mid, spare_, [this, mid] {
            return encoders_.at_quality(rgb_, format_, static_cast<std::uint8_t>(mid), limit_);
          });
        }
        below.emplace_back(l, mid - 1);
        below.emplace_back(mid + 1, h);
      }
      level = std::move(below);
    }
  }

  const Image& rgb_;
  const OutFormat format_;
  const std::uint64_t limit_;
  const int lo_, hi_;
  const Encoders& encoders_;
  SpareCores& spare_;
  const int levels_;
  std::map<int, Ahead<Result<Bytes>>> ahead_;  // last: its encodings end before the rest goes
};

// The first encoding of a size window begun on a spare core from the decoder's rows, while the
// decode goes on: when the window starts from the decoded image itself, that image is the first
// candidate, and its encoding can read each row as soon as the row is decoded.
class FirstFromRows {
 public:
  FirstFromRows(const Options& options, SpareCores& spare)
      : feed_([this, &options, &spare](const imaging::RowFeed& rows) {
          if (starts_from(rows, options)) {
            encoding_.emplace(spare, [&rows, format = options.format,
                                      stop = pinned_length(window_limit(options))] {
              return encode_rows_at_quality(rows, format, kFirstQuality, stop);
            });
          }
        }) {}

  imaging::RowFeed& feed() { return feed_; }

  // The encoding, when one was begun on image's own pixels; nothing otherwise.
  std::optional<Result<Bytes>> take_for(const Image& image) {
    if (!encoding_) return std::nullopt;
    if (image.data.data() != feed_.data() || image.width != feed_.width() ||
        image.height != feed_.height() || image.layout != feed_.layout()) {
      encoding_.reset();
      return std::nullopt;
    }
    auto bytes = encoding_->take();
    encoding_.reset();
    return bytes;
  }

 private:
  // Whether the size window's first candidate is an image decoded into these rows as it stands:
  // no signature clean-up, no conversion for the encoder, no fit that changes it, and an encoder
  // that takes rows.
  static bool starts_from(const imaging::RowFeed& rows, const Options& options) {
    return options.maxKb && !options.convertOnly && !options.signature &&
           encodes_rows(options.format) && rows.layout() == imaging::PixelLayout::Rgb8 &&
           rows.width() > 0 && rows.height() > 0 &&
           fit_keeps({rows.width(), rows.height()}, options);
  }

  imaging::RowFeed feed_;
  std::optional<Ahead<Result<Bytes>>> encoding_;  // after the feed it reads, so it ends first
};

// One encoding of the size window and the image it was made from.
struct Candidate {
  const Image* fitted = nullptr;
  std::unique_ptr<Image> scaled;  // only when downscaled; the fitted image is not copied
  Bytes bytes;
  // Set when bytes already come from a search: below the first quality at the exact pixel size,
  // or a WebP's sampled search.
  std::optional<std::uint8_t> quality;
  // The search upward from the first quality over this image, begun while it was first encoded
  // (lossy formats only). Last, so that its encodings end before the image goes.
  std::unique_ptr<QualitySearch> upward;

  bool downscaled() const { return scaled != nullptr; }
  const Image& image() const { return scaled ? *scaled : *fitted; }
  // A search's find becomes the candidate's encoding.
  void take(QualityFind found) {
    bytes = std::move(found.bytes);
    quality = found.quality;
  }
};

// Whether z of the fitted image's size would make a side shorter than the downscale loop allows.
bool too_small(const Image& fitted, double z) {
  return z * fitted.width < kSmallestSide || z * fitted.height < kSmallestSide;
}

// The downscale loop's next scale over its current one, from the length of its current encoding.
double step_factor(std::uint64_t limit, std::uint64_t length) {
  return std::min(0.92, std::max(0.3, 0.97 * std::sqrt(static_cast<double>(limit) / length)));
}

// The fitted image brought to z of its size.
Result<std::unique_ptr<Image>> scale_by(const Image& fitted, double z) {
  auto scaled =
      imaging::resize_exact(fitted, std::max(1u, imaging::round_side(z * fitted.width)),
                            std::max(1u, imaging::round_side(z * fitted.height)), Filter::Lanczos3);
  if (!scaled) return fail(scaled.error());
  return std::make_unique<Image>(std::move(*scaled));
}

// A candidate made and encoded ahead: its image and its first encoding.
struct ScaledAhead {
  std::unique_ptr<Image> image;
  Bytes bytes;
};

// Making the next candidate ahead takes a resize, which runs on several threads of its own, so it
// is only worth it with at least this many workers.
constexpr unsigned kWorkersToScaleAhead = 3;

// Encodes the fitted image, then smaller copies of it, until one fits the limit or the loop gives
// up; either way the last candidate is returned with whether it fits. With keep_size (an exact
// pixel target, which a form refuses at any other size) nothing is downscaled: a lossy format
// searches the qualities below the first at the fitted size, and that is all.
// The first candidate's encoding is taken from from_rows when it was begun on the fitted image.
Result<std::pair<Candidate, bool>> downscale_loop(const Image& fitted, OutFormat format,
                                                  std::uint64_t limit, bool keep_size,
                                                  const Encoders& encoders, SpareCores& spare,
                                                  FirstFromRows* from_rows) {
  const bool lossy = !is_lossless(format);
  const std::uint64_t pinned = pinned_length(limit);
  const auto first_encoding = [&](const Image& image) {
    return lossy ? encoders.at_quality(image, format, kFirstQuality, pinned)
                 : encoders.in_format(image, format, 0);
  };
  // A large photo is often that far over, and then again after its first step, so while such a
  // candidate is encoded the next one, at 0.3 of its scale, is made and encoded ahead. Kept to the
  // end: one not taken may still be running, and it reads the fitted image.
  std::vector<std::pair<double, Ahead<Result<ScaledAhead>>>>
      scaled_ahead;  // with the scale of each
  bool last_pinned = true;
  double z = 1.0;
  for (int k = 0;; ++k) {
    Candidate candidate{&fitted, nullptr, {}, std::nullopt, nullptr};
    std::optional<Result<Bytes>> bytes;
    if (z < 1.0) {
      if (!scaled_ahead.empty() && scaled_ahead.back().first == z) {
        auto made = scaled_ahead.back().second.take();
        scaled_ahead.pop_back();
        if (!made) return fail(made.error());
        candidate.scaled = std::move(made->image);
        bytes.emplace(std::move(made->bytes));
      } else {
        auto scaled = scale_by(fitted, z);
        if (!scaled) return fail(scaled.error());
        candidate.scaled = std::move(*scaled);
      }
    } else if (from_rows) {
      bytes = from_rows->take_for(fitted);
    }
    if (bytes && !*bytes) return fail(bytes->error());
    // What is begun ahead below guesses at this candidate's first encoding. One made already is no
    // guess: the next candidate can be made at once, and the search upward is needed only when it
    // fits.
    const bool known = bytes.has_value();
    const double pinned_next = z * 0.3;
    if (!known && lossy && last_pinned && spare.workers() >= kWorkersToScaleAhead &&
        k < kMostDownscaleSteps && !keep_size && !too_small(fitted, pinned_next)) {
      scaled_ahead.emplace_back(
          std::piecewise_construct, std::forward_as_tuple(pinned_next),
          std::forward_as_tuple(spare, [&, pinned_next]() -> Result<ScaledAhead> {
            auto scaled = scale_by(fitted, pinned_next);
            if (!scaled) return fail(scaled.error());
            auto first = first_encoding(**scaled);
            if (!first) return fail(first.error());
            return ScaledAhead{std::move(*scaled), std::move(*first)};
          }));
    }
    if (lossy && (!known || (*bytes)->size() <= limit)) {
      candidate.upward = std::make_unique<QualitySearch>(
          candidate.image(), format, limit, kFirstQuality, kTopQuality, encoders, spare);
    }
    if (!bytes) bytes.emplace(first_encoding(candidate.image()));
    if (!*bytes) return fail(bytes->error());
    candidate.bytes = std::move(**bytes);
    const std::uint64_t length = candidate.bytes.size();
    if (length <= limit) return std::pair{std::move(candidate), true};
    if (keep_size) {
      candidate.upward.reset();  // the first quality is already over: nothing above it can fit
      if (!lossy) return std::pair{std::move(candidate), false};
      auto found =
          search_quality(fitted, format, limit, kLowestQuality, kFirstQuality, encoders, spare);
      if (!found) return fail(found.error());
      const bool fits = found->has_value();
      if (fits) candidate.take(std::move(**found));
      return std::pair{std::move(candidate), fits};
    }
    if (k == kMostDownscaleSteps) return std::pair{std::move(candidate), false};
    const double f = step_factor(limit, length);
    const double next = z * f;
    if (too_small(fitted, next)) return std::pair{std::move(candidate), false};
    last_pinned = f == 0.3;
    z = next;
  }
}

// The downscale loop of a WebP output, whose encodings take several times as long as JPEG's and
// hold several bytes a pixel. Each candidate's lengths are estimated from a sample of it first
// (see SampledSearch): one whose estimate at the first quality is over the limit is stepped past
// as downscale_loop steps past an encoding that long, with no full-size encoding, and the first
// whose estimate fits is searched with a few. With keep_size the qualities below the first are
// searched with the others at the fitted size, and nothing is downscaled. On giving up the last
// candidate is returned unsearched, as from downscale_loop.
Result<std::pair<Candidate, bool>> sampled_loop(const Image& fitted, OutFormat format,
                                                std::uint64_t limit, bool keep_size,
                                                const Encoders& encoders, SpareCores& spare) {
  // A picture the encoder refuses fails as its first encoding would, not after a smaller copy fit.
  if (fitted.width > imaging::kWebpMaxSide || fitted.height > imaging::kWebpMaxSide) {
    auto first = encoders.at_quality(fitted, format, kFirstQuality, limit);
    if (!first) return fail(first.error());
  }
  double z = 1.0;
  for (int k = 0;; ++k) {
    Candidate candidate{&fitted, nullptr, {}, std::nullopt, nullptr};
    if (z < 1.0) {
      auto scaled = scale_by(fitted, z);
      if (!scaled) return fail(scaled.error());
      candidate.scaled = std::move(*scaled);
    }
    const int lo = keep_size && k == 0 ? kLowestQuality : kFirstQuality;
    auto search = SampledSearch::sample(candidate.image(), format, limit, lo, kTopQuality, encoders,
                                        spare, candidate.downscaled() ? fitted.data.size() : 0);
    if (!search) return fail(search.error());
    if (lo < kFirstQuality || search->estimate(kFirstQuality) <= limit) {
      auto found = search->run();
      if (!found) return fail(found.error());
      if (*found) {
        candidate.take(std::move(**found));
        return std::pair{std::move(candidate), true};
      }
    }
    // An exact size is never shrunk to fit.
    if (keep_size || k == kMostDownscaleSteps) return std::pair{std::move(candidate), false};
    const double next = z * step_factor(limit, search->estimate(kFirstQuality));
    if (too_small(fitted, next)) return std::pair{std::move(candidate), false};
    z = next;
  }
}

}  // namespace

Result<std::optional<QualityFind>> search_quality(const Image& rgb, OutFormat format,
                                                  std::uint64_t limit, std::uint8_t lo,
                                                  std::uint8_t hi, const Encoders& encoders,
                                                  SpareCores& spare) {
  return QualitySearch(rgb, format, limit, lo, hi, encoders, spare).run();
}

namespace {

// The length of the source file, when it caps the run: the source is already in the output format
// and meets the size target (convert-only has none), and its pixels go out as they came in.
// Re-encoding such a file at a higher quality than it was made with adds bytes, not detail.
std::optional<std::uint64_t> source_ceiling(std::optional<std::uint64_t> same_format_source,
                                            const Options& options, bool pixels_kept) {
  if (!same_format_source || !pixels_kept) return std::nullopt;
  const std::uint64_t length = *same_format_source;
  if (!options.convertOnly) {
    if (options.minKb && length < std::uint64_t{*options.minKb} * 1024) return std::nullopt;
    if (options.maxKb && length > window_limit(options)) return std::nullopt;
  }
  return length;
}

// The highest quality below `over` whose encoding is no longer than the ceiling, noted as
// "row.alreadyWithin" when there is one. One under the minimum is no find: the form would refuse
// that file, where it takes one a few bytes longer than the source.
Result<std::optional<QualityFind>> find_under_ceiling(const Image& rgb, const Options& options,
                                                      std::uint64_t ceiling, std::uint8_t over,
                                                      const Encoders& encoders, SpareCores& spare,
                                                      CompressOutcome& out) {
  std::optional<QualityFind> none;
  if (over <= kLowestQuality) return none;
  auto found = search_quality(rgb, options.format, ceiling, kLowestQuality,
                              static_cast<std::uint8_t>(over - 1), encoders, spare);
  if (!found || !*found) return found;
  if (options.minKb && !options.convertOnly &&
      (*found)->bytes.size() < std::uint64_t{*options.minKb} * 1024) {
    return none;
  }
  out.notes.push_back(
      localized_message("row.alreadyWithin", {{"kb", std::max<std::uint64_t>(1, ceiling / 1024)}}));
  return found;
}

// A minimum with no maximum: an encoding under it is made again at the lowest higher quality that
// reaches it, or at the top quality when none does.
Result<void> raise_to_minimum(const Image& rgb, OutFormat format, std::uint64_t minimum,
                              const Encoders& encoders, SpareCores& spare, CompressOutcome& out) {
  if (out.bytes.size() >= minimum || !out.quality || *out.quality >= 100) return {};
  const auto from = static_cast<std::uint8_t>(*out.quality + 1);
  // The highest quality that stays under the minimum; the next one up reaches it.
  auto under = search_quality(rgb, format, minimum - 1, from, 100, encoders, spare);
  if (!under) return fail(under.error());
  const int reach = *under ? (*under)->quality + 1 : from;
  if (reach > 100) {
    out.bytes = std::move((*under)->bytes);
    out.quality = 100;
    return {};
  }
  auto bytes = encoders.at_quality(rgb, format, static_cast<std::uint8_t>(reach), imaging::kNoStop);
  if (!bytes) return fail(bytes.error());
  out.bytes = std::move(*bytes);
  out.quality = static_cast<std::uint8_t>(reach);
  return {};
}

// The no-maximum path's verdict on a minimum given alone.
void judge_lone_minimum(std::uint32_t min_kb, CompressOutcome& out) {
  const std::uint64_t length = out.bytes.size();
  const std::vector<MessageArg> args = {{"out", std::max<std::uint64_t>(1, length / 1024)},
                                        {"min", min_kb}};
  out.floorMissed = length < std::uint64_t{min_kb} * 1024;
  if (out.floorMissed) {
    out.warning = localized_message("row.minimumMissed", args);
  } else {
    out.verdict = localized_message("row.minimumMet", args);
  }
}

// A whole-image encoding longer than the ceiling is made again at the highest lower quality that
// is not.
Result<void> cap_to_source(const Image& rgb, const Options& options,
                           std::optional<std::uint64_t> ceiling, const Encoders& encoders,
                           SpareCores& spare, CompressOutcome& out) {
  if (!ceiling || !out.quality || out.bytes.size() <= *ceiling) return {};
  auto found = find_under_ceiling(rgb, options, *ceiling, *out.quality, encoders, spare, out);
  if (!found) return fail(found.error());
  if (*found) {
    out.bytes = std::move((*found)->bytes);
    out.quality = (*found)->quality;
  }
  return {};
}

// One encoding of the whole image: the convert-only and no-maximum paths.
Result<void> encode_whole(const Image& image, OutFormat format, std::uint8_t lossy_quality,
                          const Encoders& encoders, CompressOutcome& out) {
  const bool lossy = !is_lossless(format);
  auto bytes = encoders.in_format(image, format, lossy ? lossy_quality : 0);
  if (!bytes) return fail(bytes.error());
  out.bytes = std::move(*bytes);
  out.width = image.width;
  out.height = image.height;
  if (lossy) out.quality = lossy_quality;
  return {};
}

// The no-maximum path: one encoding, raised to a minimum given alone, capped by the source.
Result<void> encode_without_maximum(const Image& fitted, const Options& options,
                                    std::optional<std::uint64_t> ceiling, const Encoders& encoders,
                                    SpareCores& spare, CompressOutcome& out) {
  auto done = encode_whole(fitted, options.format, kNoMaximumQuality, encoders, out);
  if (done && options.minKb) {
    done = raise_to_minimum(fitted, options.format, std::uint64_t{*options.minKb} * 1024, encoders,
                            spare, out);
  }
  if (done) done = cap_to_source(fitted, options, ceiling, encoders, spare, out);
  if (!done) return fail(done.error());
  if (options.minKb) judge_lone_minimum(*options.minKb, out);
  return {};
}

// The size window: the downscale loop, the quality search, then the minimum's verdict or warning.
Result<void> meet_size_window(const Image& fitted, const Options& options,
                              std::optional<std::uint64_t> ceiling, const Encoders& encoders,
                              SpareCores& spare, FirstFromRows* from_rows, CompressOutcome& out) {
  const OutFormat format = options.format;
  const bool lossy = !is_lossless(format);
  const std::uint32_t max_kb = *options.maxKb;
  const auto& min_kb = options.minKb;
  const std::uint64_t limit = window_limit(options);
  if (window_narrow(options) && max_kb != 0) {
    out.notes.push_back(
        localized_message("row.rangeNarrow", {{"max", max_kb}, {"bytes", std::uint32_t{1024}}}));
  }

  const bool keep_size = options.width && options.height && options.fit == Fit::Exact;
  auto loop = format == OutFormat::Webp
                  ? sampled_loop(fitted, format, limit, keep_size, encoders, spare)
                  : downscale_loop(fitted, format, limit, keep_size, encoders, spare, from_rows);
  if (!loop) return fail(loop.error());
  auto& [candidate, fits] = *loop;
  if (keep_size && !fits) {
    return fail(localized_message(lossy ? "engine.exactMissed" : "engine.exactLosslessMissed",
                                  {{"kb", max_kb},
                                   {"w", fitted.width},
                                   {"h", fitted.height},
                                   {"format", out_format_display_name(format)}}));
  }
  const std::vector<MessageArg> missed_args = {{"kb", max_kb}, {"side", kSmallestSide}};
  if (!lossy) {
    if (!fits) return fail(localized_message("engine.losslessMissed", missed_args));
  } else if (candidate.quality) {
    out.quality = candidate.quality;
  } else {
    auto found = fits ? candidate.upward->run()
                      : search_quality(candidate.image(), format, limit, kLowestQuality,
                                       kFirstQuality, encoders, spare);
    if (!found) return fail(found.error());
    if (*found) {
      candidate.bytes = std::move((*found)->bytes);
      out.quality = (*found)->quality;
    } else if (fits) {
      out.quality = kFirstQuality;
    } else {
      return fail(localized_message("engine.targetMissed", missed_args));
    }
  }
  // Within the ceiling the source met the target at its own size, so nothing is downscaled for it.
  if (ceiling && lossy && (candidate.downscaled() || candidate.bytes.size() > *ceiling)) {
    // A downscaled result means the first quality was already over at the fitted size.
    const std::uint8_t over = candidate.downscaled() ? kFirstQuality : *out.quality;
    auto found = find_under_ceiling(fitted, options, *ceiling, over, encoders, spare, out);
    if (!found) return fail(found.error());
    if (*found) {
      candidate.upward.reset();
      candidate.scaled.reset();
      candidate.bytes = std::move((*found)->bytes);
      out.quality = (*found)->quality;
    }
  }
  const Size result_size{candidate.image().width, candidate.image().height};
  if (candidate.downscaled()) {
    out.notes.push_back(localized_message("row.resized", {{"w", result_size.width},
                                                          {"h", result_size.height},
                                                          {"fromw", fitted.width},
                                                          {"fromh", fitted.height},
                                                          {"kb", max_kb}}));
  }

  if (min_kb) {
    const std::uint64_t minimum = std::uint64_t{*min_kb} * 1024;
    if (candidate.bytes.size() < minimum && lossy) {
      auto climb =
          search_quality(candidate.image(), format, limit, *out.quality, 100, encoders, spare);
      if (!climb) return fail(climb.error());
      if (*climb) {
        candidate.bytes = std::move((*climb)->bytes);
        out.quality = (*climb)->quality;
      }
    }
    const std::uint64_t length = candidate.bytes.size();
    // Whole KB at 1,024 bytes, never under 1: the figure the page's size column and the size
    // counts show for the same file, so that one row never reads two sizes.
    const std::vector<MessageArg> window_args = {
        {"out", std::max<std::uint64_t>(1, length / 1024)}, {"min", *min_kb}, {"max", max_kb}};
    if (length >= minimum) {
      out.verdict = localized_message("row.withinRange", window_args);
    } else if (candidate.downscaled()) {
      out.warning = localized_message("row.windowMissed", window_args);
    } else if (!lossy) {
      out.warning = localized_message("row.belowMinimum", window_args);
    } else {
      // Could this image reach the minimum at all? Its best quality tells which advice fits.
      auto top = encoders.in_format(candidate.image(), format, 100);
      if (!top) return fail(top.error());
      out.warning = localized_message(
          top->size() >= minimum ? "row.windowMissed" : "row.belowMinimum", window_args);
    }
    out.floorMissed = length < minimum;
  }
  out.bytes = std::move(candidate.bytes);
  out.width = result_size.width;
  out.height = result_size.height;
  return {};
}

// Writes the asked resolution into a JPEG's JFIF segment or a PDF's page size; neither changes
// the file's length, and the other formats carry no resolution.
void stamp_resolution(CompressOutcome& out, OutFormat format, std::uint32_t dpi) {
  if (format == OutFormat::Jpeg) {
    stamp_jfif_density(out.bytes, dpi);
  } else if (format == OutFormat::Pdf) {
    if (auto jpeg = pdf::pdf_image_stream(out.bytes)) {
      const Bytes inner(jpeg->begin(), jpeg->end());
      out.bytes = pdf::write_image_pdf(inner, out.width, out.height, dpi);
    }
  }
}

// compress_to_target, with the size window's first encoding perhaps begun already.
Result<CompressOutcome> compress_decoded(Image image, const Options& options,
                                         std::optional<std::uint64_t> same_format_source,
                                         const Encoders& encoders, SpareCores& spare,
                                         FirstFromRows* from_rows) {
  CompressOutcome out;
  const OutFormat format = options.format;

  if (options.signature && !options.convertOnly) {
    const Size decoded{image.width, image.height};
    image = clean_signature(std::move(image));
    const Size cleaned{image.width, image.height};
    out.notes.push_back(cleaned == decoded ? localized_message("row.signatureUncropped")
                                           : size_note("row.signature", cleaned, decoded));
  }
  image = to_encoder_layout(std::move(image), format);

  if (options.convertOnly) {
    auto done = encode_whole(image, format, kConvertQuality, encoders, out);
    if (done) {
      done = cap_to_source(image, options, source_ceiling(same_format_source, options, true),
                           encoders, spare, out);
    }
    if (!done) return fail(done.error());
    out.notes.push_back(
        localized_message("row.converted", {{"w", image.width}, {"h", image.height}}));
  } else {
    const Size before{image.width, image.height};
    auto fitted = fit_to_target(std::move(image), options);
    if (!fitted) return fail(fitted.error());
    const Size after{fitted->width, fitted->height};
    if (after.width > before.width || after.height > before.height) {
      out.notes.push_back(size_note("row.enlarged", after, before));
    }
    const auto ceiling =
        source_ceiling(same_format_source, options, !options.signature && after == before);
    auto done = options.maxKb
                    ? meet_size_window(*fitted, options, ceiling, encoders, spare, from_rows, out)
                    : encode_without_maximum(*fitted, options, ceiling, encoders, spare, out);
    if (!done) return fail(done.error());
  }

  if (options.dpi) stamp_resolution(out, format, *options.dpi);

  const std::uint64_t length = out.bytes.size();
  out.sizeCounts =
      localized_message("row.bothCounts", {{"binary", std::max<std::uint64_t>(1, length / 1024)},
                                           {"binaryBytes", std::uint32_t{1024}},
                                           {"decimal", std::max<std::uint64_t>(1, length / 1000)},
                                           {"decimalBytes", std::uint32_t{1000}}});
  return out;
}

}  // namespace

Result<CompressOutcome> compress_to_target(Image image, const Options& options,
                                           const Encoders& encoders, SpareCores& spare,
                                           std::optional<std::uint64_t> same_format_source) {
  return compress_decoded(std::move(image), options, same_format_source, encoders, spare, nullptr);
}

Result<CompressOutcome> decode_and_compress(
    const std::function<Result<Image>(imaging::RowFeed&)>& decode, const Options& options,
    SpareCores& spare, std::optional<std::uint64_t> same_format_source) {
  FirstFromRows first(options, spare);
  Result<Image> image = [&] {
    // However the decode ends, an encoding waiting for a row that will not come is let go.
    struct CloseFeed {
      imaging::RowFeed& feed;
      ~CloseFeed() { feed.close(); }
    } closing{first.feed()};
    return decode(first.feed());
  }();
  if (!image) return fail(image.error());
  return compress_decoded(std::move(*image), options, same_format_source, {}, spare, &first);
}

}  // namespace zorva
