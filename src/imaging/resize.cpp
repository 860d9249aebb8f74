#include "imaging/resize.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "base/spare_cores.h"
#include "imaging/convert.h"
#include "imaging/resample_columns.h"

namespace zorva::imaging {
namespace {

// Weights are fixed-point numbers with kWeightBits fraction bits.
using detail::kRoundingBias;
using detail::kWeightBits;
constexpr std::int32_t kWeightOne = 1 << kWeightBits;

double sinc(double x) {
  if (x == 0.0) return 1.0;
  const double a = x * std::numbers::pi;
  return std::sin(a) / a;
}

double filter_support(Filter filter) { return filter == Filter::Lanczos3 ? 3.0 : 1.0; }

double filter_value(Filter filter, double x) {
  x = std::abs(x);
  if (filter == Filter::Lanczos3) return x < 3.0 ? sinc(x) * sinc(x / 3.0) : 0.0;
  return x < 1.0 ? 1.0 - x : 0.0;
}

// For every output position along one axis: the first source position it reads and the weights
// of the source positions from there on.
struct AxisWeights {
  std::vector<std::uint32_t> first;
  std::vector<std::uint32_t> count;
  std::vector<std::int16_t> weights;  // `taps` entries per output position
  std::uint32_t taps = 0;             // even, so pairs of weights can be read as one 32-bit value
};

// Weights per output position: enough for the filter's support, widened by the scale when
// shrinking, and even.
std::uint64_t axis_taps(std::uint32_t in, std::uint32_t out, Filter filter) {
  const double support = filter_support(filter) * std::max(static_cast<double>(in) / out, 1.0);
  return static_cast<std::uint64_t>(std::ceil(support)) * 2 + 2;
}

// What axis_weights allocates at most at once: the table, or one position's weights in double.
std::uint64_t axis_weight_bytes(std::uint32_t in, std::uint32_t out, Filter filter) {
  const std::uint64_t taps = axis_taps(in, out, filter);
  return std::max(taps * out * sizeof(std::int16_t), taps * sizeof(double));
}

// The weights of output positions from..from + count of a resize from `in` to `out` positions: a
// crop of the resized image is made by resampling just the part that is kept, every sample the
// same as in the whole, and a small crop of a huge enlargement costs only what it keeps.
AxisWeights axis_weights(std::uint32_t in, std::uint32_t out, Filter filter, std::uint32_t from,
                         std::uint32_t count) {
  const double scale = static_cast<double>(in) / out;
  const double widen = std::max(scale, 1.0);
  const double support = filter_support(filter) * widen;
  AxisWeights axis;
  axis.taps = static_cast<std::uint32_t>(axis_taps(in, out, filter));
  axis.first.resize(count);
  axis.count.resize(count);
  axis.weights.assign(static_cast<std::size_t>(count) * axis.taps, 0);
  std::vector<double> real(axis.taps);
  for (std::uint32_t i = 0; i < count; ++i) {
    const double centre = (from + i + 0.5) * scale;
    auto lo = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - support + 0.5)));
    const auto hi =
        static_cast<std::int64_t>(std::min<double>(in, std::floor(centre + support + 0.5)));
    std::uint32_t n =
        static_cast<std::uint32_t>(std::clamp<std::int64_t>(hi - lo, 1, axis.taps - 1));
    double total = 0.0;
    for (std::uint32_t t = 0; t < n; ++t) {
      real[t] = filter_value(filter, (lo + t + 0.5 - centre) / widen);
      total += real[t];
    }
    std::int16_t* w = &axis.weights[static_cast<std::size_t>(i) * axis.taps];
    if (total == 0.0) {  // can only happen at a border: take the nearest pixel
      w[0] = kWeightOne;
    } else {
      // Round each weight, then give the rounding remainder to the largest one so the weights
      // sum to exactly one and flat areas keep their exact value.
      std::int32_t sum = 0;
      std::uint32_t largest = 0;
      for (std::uint32_t t = 0; t < n; ++t) {
        w[t] = static_cast<std::int16_t>(std::lround(real[t] / total * kWeightOne));
        sum += w[t];
        if (w[t] > w[largest]) largest = t;
      }
      w[largest] = static_cast<std::int16_t>(w[largest] + (kWeightOne - sum));
    }
    // An even count lets the passes take the taps two at a time: add a tap of weight zero on
    // whichever side has a pixel left (a row of odd width covered whole stays odd).
    if (n % 2 == 1 && lo + n < in) {
      ++n;
    } else if (n % 2 == 1 && lo > 0) {
      std::copy_backward(w, w + n, w + n + 1);
      w[0] = 0;
      --lo;
      ++n;
    }
    axis.first[i] = static_cast<std::uint32_t>(lo);
    axis.count[i] = n;
  }
  return axis;
}

std::uint8_t clamp_to_byte(std::int32_t fixed) {
  return static_cast<std::uint8_t>(std::clamp(fixed >> kWeightBits, 0, 255));
}

// Two weights as the 32-bit value the SSE2 multiply-add pairs with two 16-bit samples.
__m128i weight_pair(const std::int16_t* w) {
  std::int32_t pair;
  std::memcpy(&pair, w, 4);
  return _mm_set1_epi32(pair);
}

// Rows of output are made in bands of this many; bands are shared out among the spare cores. Each
// output row depends only on the source, so the pixels are the same however the bands are run.
constexpr std::uint32_t kBandRows = 16;
constexpr unsigned kMostThreads = 8;

// Calls band(first, end, scratch) for every band of output rows [first, end) in 0..rows, here and
// on up to kMostThreads - 1 spare cores. Each has its own scratch buffer of scratch_bytes,
// allocated here, on the calling thread, so that running out of memory is met where it can be
// handled.
template <class Band>
void for_each_band(std::uint32_t rows, std::size_t scratch_bytes, Band band) {
  SpareCores& spare = SpareCores::shared();
  const std::uint32_t bands = (rows + kBandRows - 1) / kBandRows;
  const unsigned threads = std::min({kMostThreads, spare.workers() + 1, bands});
  std::vector<std::vector<std::uint8_t>> scratch(threads, std::vector<std::uint8_t>(scratch_bytes));
  std::atomic<std::uint32_t> next{0};
  auto work = [&](unsigned t) {
    for (std::uint32_t b; (b = next.fetch_add(1)) < bands;) {
      band(b * kBandRows, std::min(rows, (b + 1) * kBandRows), scratch[t].data());
    }
  };
  std::vector<Ahead<bool>> helpers;
  helpers.reserve(threads);
  for (unsigned t = 1; t < threads; ++t)
    helpers.emplace_back(spare, [&work, t] { return work(t), true; });
  work(0);
  for (Ahead<bool>& helper : helpers) helper.take();
}

// Resamples `rows` rows to a new width; C channels per pixel. Four bytes are loaded per pixel even
// when it has three, so the caller keeps four readable bytes after the last source row. Colour
// pixels are summed with SSE2, two taps per step: the channels of both source pixels interleaved
// as 16-bit pairs and multiplied and added with both weights at once.
template <int C>
void resample_rows(const std::uint8_t* src, std::size_t src_row, std::uint32_t rows,
                   std::uint8_t* dst, std::size_t dst_row, const AxisWeights& axis) {
  const std::uint32_t width = static_cast<std::uint32_t>(axis.first.size());
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi32(kRoundingBias);
  auto load_pixel = [](const std::uint8_t* p) {
    std::int32_t v;
    std::memcpy(&v, p, 4);
    return _mm_cvtsi32_si128(v);
  };
  for (std::uint32_t y = 0; y < rows; ++y, src += src_row, dst += dst_row) {
    for (std::uint32_t x = 0; x < width; ++x) {
      const std::int16_t* w = &axis.weights[static_cast<std::size_t>(x) * axis.taps];
      const std::uint8_t* s = src + static_cast<std::size_t>(axis.first[x]) * C;
      const std::uint32_t n = axis.count[x];
      if (C >= 3 && n % 2 == 0) {
        __m128i acc = bias;
        for (std::uint32_t t = 0; t < n; t += 2) {
          const __m128i both =
              _mm_unpacklo_epi8(load_pixel(s + t * C), load_pixel(s + (t + 1) * C));
          acc =
              _mm_add_epi32(acc, _mm_madd_epi16(_mm_unpacklo_epi8(both, zero), weight_pair(w + t)));
        }
        acc = _mm_srai_epi32(acc, kWeightBits);
        const std::int32_t packed =
            _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(acc, zero), zero));
        std::memcpy(dst + static_cast<std::size_t>(x) * C, &packed, C);
      } else {
        std::int32_t acc[C];
        for (int c = 0; c < C; ++c) acc[c] = kRoundingBias;
        for (std::uint32_t t = 0; t < n; ++t) {
          for (int c = 0; c < C; ++c) acc[c] += w[t] * s[t * C + c];
        }
        for (int c = 0; c < C; ++c) dst[x * C + c] = clamp_to_byte(acc[c]);
      }
    }
  }
}

void resample_rows(int channels, const std::uint8_t* src, std::size_t src_row, std::uint32_t rows,
                   std::uint8_t* dst, std::size_t dst_row, const AxisWeights& axis) {
  switch (channels) {
    case 1:
      return resample_rows<1>(src, src_row, rows, dst, dst_row, axis);
    case 2:
      return resample_rows<2>(src, src_row, rows, dst, dst_row, axis);
    case 3:
      return resample_rows<3>(src, src_row, rows, dst, dst_row, axis);
    default:
      return resample_rows<4>(src, src_row, rows, dst, dst_row, axis);
  }
}

// Resamples every column to a new height, for output rows first..end, written from dst on. Each
// output row is a weighted sum of whole source rows, so the work runs along rows, a vector at a
// time (resample_columns.h), with AVX2 where the processor has it.
void resample_columns(const Image& in, const AxisWeights& axis, std::uint32_t first_row,
                      std::uint32_t end_row, std::uint8_t* dst) {
  static const bool avx2 = __builtin_cpu_supports("avx2");
  const std::size_t row = in.row_bytes();
  for (std::uint32_t y = first_row; y < end_row; ++y, dst += row) {
    const std::int16_t* w = &axis.weights[static_cast<std::size_t>(y) * axis.taps];
    const std::uint8_t* first = in.data.data() + axis.first[y] * row;
    const std::uint32_t n = axis.count[y];
    std::size_t i = avx2 ? detail::column_row_avx2(first, row, w, n, dst) : 0;
    i = detail::column_row<detail::Sse2>(first, row, w, n, dst, i);
    for (; i < row; ++i) {
      std::int32_t acc = kRoundingBias;
      for (std::uint32_t t = 0; t < n; ++t) acc += w[t] * first[t * row + i];
      dst[i] = clamp_to_byte(acc);
    }
  }
}

// Every row resampled to the output columns of axis.
Result<Image> resize_width(const Image& in, const AxisWeights& axis) {
  auto out = allocate_image(static_cast<std::uint32_t>(axis.first.size()), in.height, in.layout);
  if (!out) return out;
  const int channels = channel_count(in.layout);
  const std::size_t row = in.row_bytes();
  // The pixel loads read past the image's last row, so that row is read from a padded copy.
  for_each_band(
      in.height, row + 4, [&](std::uint32_t first, std::uint32_t end, std::uint8_t* last_row) {
        std::uint32_t direct = end;
        if (end == in.height) {
          --direct;
          std::memcpy(last_row, in.data.data() + direct * row, row);
          resample_rows(channels, last_row, row, 1, out->data.data() + direct * out->row_bytes(), 0,
                        axis);
        }
        resample_rows(channels, in.data.data() + first * row, row, direct - first,
                      out->data.data() + first * out->row_bytes(), out->row_bytes(), axis);
      });
  return out;
}

// Every column resampled to the output rows of axis.
Result<Image> resize_height(const Image& in, const AxisWeights& axis) {
  const auto height = static_cast<std::uint32_t>(axis.first.size());
  auto out = allocate_image(in.width, height, in.layout);
  if (!out) return out;
  for_each_band(height, 0, [&](std::uint32_t first, std::uint32_t end, std::uint8_t*) {
    resample_columns(in, axis, first, end, out->data.data() + first * out->row_bytes());
  });
  return out;
}

// Shrinks the height, then resizes the width, a band of rows at a time: each band's columns are
// resampled into a small buffer and its rows straight from there into the output, so the
// full-width image between the two passes (a third of a large photo) is never made.
Result<Image> shrink_height_then_width(const Image& in, const AxisWeights& columns,
                                       const AxisWeights& rows) {
  const auto height = static_cast<std::uint32_t>(columns.first.size());
  auto out = allocate_image(static_cast<std::uint32_t>(rows.first.size()), height, in.layout);
  if (!out) return out;
  const int channels = channel_count(in.layout);
  const std::size_t row = in.row_bytes();
  // Four bytes to spare after the band's last row, for the pixel loads of the row pass.
  for_each_band(
      height, row * kBandRows + 4, [&](std::uint32_t first, std::uint32_t end, std::uint8_t* band) {
        resample_columns(in, columns, first, end, band);
        resample_rows(channels, band, row, end - first, out->data.data() + first * out->row_bytes(),
                      out->row_bytes(), rows);
      });
  return out;
}

// The rectangle of a resized image that is kept, in the resized image's pixels.
struct Window {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
};

Result<Image> keep_window(Result<Image> image, Window keep) {
  if (!image || (keep.width == image->width && keep.height == image->height)) return image;
  return crop(*image, keep.x, keep.y, keep.width, keep.height);
}

// Resamples to width × height and keeps the window, making only the samples the window needs. A
// side that keeps its length is not resampled, only cropped.
Result<Image> resize_8bit(const Image& image, std::uint32_t width, std::uint32_t height,
                          Filter filter, Window keep) {
  const auto across = [&] { return axis_weights(image.width, width, filter, keep.x, keep.width); };
  const auto down = [&] { return axis_weights(image.height, height, filter, keep.y, keep.height); };
  if (width == image.width)
    return keep_window(resize_height(image, down()), {keep.x, 0, keep.width, keep.height});
  if (height == image.height)
    return keep_window(resize_width(image, across()), {0, keep.y, keep.width, keep.height});
  // The row pass is the dearer one per sample, so it runs on whichever side has fewer rows.
  if (height < image.height) return shrink_height_then_width(image, down(), across());
  auto rows = resize_width(image, across());
  if (!rows) return rows;
  return resize_height(*rows, down());
}

Failure zero_side() { return fail("cannot resize an image to or from zero pixels"); }

double focus_fraction(double value) {
  return std::isfinite(value) ? std::clamp(value, 0.0, 1.0) : 0.5;
}

// Resizes to width × height and keeps the window of that.
Result<Image> resize_part(const Image& image, std::uint32_t width, std::uint32_t height,
                          Window keep, Filter filter) {
  if (width == 0 || height == 0 || image.width == 0 || image.height == 0) return zero_side();
  if (Result<void> fits =
          check_image_size(keep.width, keep.height, to_8bit(Image{0, 0, image.layout, {}}).layout);
      !fits) {
    return fail(fits.error());
  }
  // The weight table grows with the source side, not the pixels: a very thin image shrunk a long
  // way would need far more for it than for any image, so it is held to the same cap.
  const std::uint64_t weights = std::max(axis_weight_bytes(image.width, width, filter),
                                         axis_weight_bytes(image.height, height, filter));
  if (weights > kMaxAllocationBytes) {
    return fail("resampling " + std::to_string(image.width) + "x" + std::to_string(image.height) +
                " to " + std::to_string(width) + "x" + std::to_string(height) + " pixels needs " +
                std::to_string(weights) + " bytes, more than the limit of " +
                std::to_string(kMaxAllocationBytes));
  }
  const bool same_size = width == image.width && height == image.height;
  if (bytes_per_sample(image.layout) == 1) {
    if (same_size) return keep_window(image, keep);
    return resize_8bit(image, width, height, filter, keep);
  }
  const Image narrow = to_8bit(image);
  if (same_size) return keep_window(narrow, keep);
  return resize_8bit(narrow, width, height, filter, keep);
}

}  // namespace

std::uint32_t round_side(double value) {
  const double rounded = std::round(value);
  if (!(rounded > 0.0)) return 0;
  if (rounded >= std::numeric_limits<std::uint32_t>::max())
    return std::numeric_limits<std::uint32_t>::max();
  return static_cast<std::uint32_t>(rounded);
}

Result<Image> resize_exact(const Image& image, std::uint32_t width, std::uint32_t height,
                           Filter filter) {
  return resize_part(image, width, height, {0, 0, width, height}, filter);
}

Size fit_within_size(Size image, Size box) {
  const double r = std::min(static_cast<double>(box.width) / image.width,
                            static_cast<double>(box.height) / image.height);
  return {std::max(1u, round_side(image.width * r)), std::max(1u, round_side(image.height * r))};
}

Result<Image> fit_within(const Image& image, Size box, Filter filter) {
  const Size size = fit_within_size({image.width, image.height}, box);
  return resize_exact(image, size.width, size.height, filter);
}

Result<Image> fill_and_crop(const Image& image, Size target, Filter filter) {
  if (target.width == 0 || target.height == 0) return zero_side();
  const double r = std::max(static_cast<double>(target.width) / image.width,
                            static_cast<double>(target.height) / image.height);
  const std::uint32_t nw = std::max(1u, round_side(image.width * r));
  const std::uint32_t nh = std::max(1u, round_side(image.height * r));
  // One side matches the target; the other is at least as long, so the crop keeps its middle.
  const bool wider_target = static_cast<std::uint64_t>(target.height) * nw <
                            static_cast<std::uint64_t>(target.width) * nh;
  const std::uint32_t cw = std::min(target.width, nw);
  const std::uint32_t ch = std::min(target.height, nh);
  const Window keep =
      wider_target ? Window{0, (nh - ch) / 2, cw, ch} : Window{(nw - cw) / 2, 0, cw, ch};
  return resize_part(image, nw, nh, keep, filter);
}

Result<Image> cover_and_crop(const Image& image, Size target, double focus_x, double focus_y,
                             Filter filter) {
  if (target.width == 0 || target.height == 0) return zero_side();
  const double fx = focus_fraction(focus_x);
  const double fy = focus_fraction(focus_y);
  const double r = std::max(static_cast<double>(target.width) / image.width,
                            static_cast<double>(target.height) / image.height);
  const std::uint32_t nw = std::max(round_side(image.width * r), target.width);
  const std::uint32_t nh = std::max(round_side(image.height * r), target.height);
  const auto x = static_cast<std::uint32_t>(std::clamp(
      std::round(fx * nw - target.width * 0.5), 0.0, static_cast<double>(nw - target.width)));
  const auto y = static_cast<std::uint32_t>(std::clamp(
      std::round(fy * nh - target.height * 0.5), 0.0, static_cast<double>(nh - target.height)));
  return resize_part(image, nw, nh, {x, y, target.width, target.height}, filter);
}

Image crop(const Image& image, std::uint32_t x, std::uint32_t y, std::uint32_t width,
           std::uint32_t height) {
  Image out{width, height, image.layout, {}};
  const std::size_t pixel = bytes_per_pixel(image.layout);
  const std::size_t row = out.row_bytes();
  size_pixel_buffer(out.data, row * height);
  if (out.data.empty()) return out;
  for (std::uint32_t r = 0; r < height; ++r) {
    std::memcpy(
        out.data.data() + r * row,
        image.data.data() + (static_cast<std::size_t>(y) + r) * image.row_bytes() + x * pixel, row);
  }
  return out;
}

void copy_onto(Image& canvas, const Image& image, std::uint32_t x, std::uint32_t y) {
  if (x >= canvas.width || y >= canvas.height) return;
  const std::size_t pixel = bytes_per_pixel(canvas.layout);
  const std::uint32_t w = std::min(image.width, canvas.width - x);
  const std::uint32_t h = std::min(image.height, canvas.height - y);
  if (w == 0) return;
  for (std::uint32_t r = 0; r < h; ++r) {
    std::memcpy(
        canvas.data.data() + (static_cast<std::size_t>(y) + r) * canvas.row_bytes() + x * pixel,
        image.data.data() + r * image.row_bytes(), w * pixel);
  }
}

}  // namespace zorva::imaging
