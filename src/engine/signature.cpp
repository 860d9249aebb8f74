/*
 * Stretches the contrast of a picture of dark marks on light paper and crops it to the marks, then
 * previews it. clean_signature builds a luminance histogram, maps each channel linearly between an
 * ink level and a paper level taken from it, and crops to the pixels still darker than kInkBelow,
 * with a margin. draw_signature_preview fits the original and the cleaned picture into two equal
 * columns and encodes them as one PNG; signature_preview_image decodes a file and draws that
 * preview inside within_call_budget.
 */
#include "engine/signature.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/call_budget.h"
#include "engine/canvas.h"
#include "engine/open_and_decode.h"
#include "imaging/convert.h"
#include "imaging/resize.h"

namespace zorva {
namespace {

using imaging::Image;

// BT.601 luma weights, truncated to an integer level in 0..255.
int luminance(const std::uint8_t* rgb) {
  const double y = (0.587 * rgb[1] + 0.299 * rgb[0]) + 0.114 * rgb[2];
  return static_cast<int>(std::clamp(y, 0.0, 255.0));
}

// The first level at which more than `threshold` pixels are at or below it; 255 when none is.
int level_above(const std::array<std::uint64_t, 256>& histogram, std::uint64_t threshold) {
  // With 10 000 pixels the paper threshold is 9000, giving about the 90th-percentile level, and
  // the ink threshold 100, about the 1st.
  std::uint64_t running = 0;
  for (int level = 0; level < 256; ++level) {
    running += histogram[level];
    if (running > threshold) return level;
  }
  return 255;
}

constexpr int kInkBelow = 200;

}  // namespace

Image clean_signature(Image image) {
  Image rgb = imaging::to_rgb8(std::move(image));
  const std::size_t pixels = static_cast<std::size_t>(rgb.width) * rgb.height;
  const std::uint64_t n = std::max<std::uint64_t>(1, pixels);

  std::array<std::uint64_t, 256> histogram{};
  for (std::size_t p = 0; p < pixels; ++p) ++histogram[luminance(&rgb.data[p * 3])];
  const int paper =
      level_above(histogram, static_cast<std::uint64_t>(0.9 * static_cast<double>(n)));
  const int ink = level_above(histogram, static_cast<std::uint64_t>(0.01 * static_cast<double>(n)));

  // Black below b, white from b + r on, a straight line between; r is at least 24 so faint
  // pictures are not blown up into noise.
  const int black = std::max(0, std::min(ink, paper - 40));
  // Black stays at least 40 below the paper level. With ink 30 and paper 230: black 30, range 188,
  // so level 124 maps to 128. A faint picture with ink 180 and paper 200 gets black 160 and range
  // 28.
  const int range = std::max(paper - 12, black + 24) - black;
  std::array<std::uint8_t, 256> stretch;
  for (int c = 0; c < 256; ++c) {
    const double t = std::clamp(static_cast<double>(c - black) / range, 0.0, 1.0);
    stretch[c] = static_cast<std::uint8_t>(std::round(t * 255.0));
  }

  std::uint32_t min_x = UINT32_MAX, min_y = UINT32_MAX, max_x = 0, max_y = 0;
  bool any_ink = false;
  std::uint8_t* p = rgb.data.data();
  for (std::uint32_t y = 0; y < rgb.height; ++y) {
    for (std::uint32_t x = 0; x < rgb.width; ++x, p += 3) {
      // The curve is applied to each channel, not to luminance alone.
      p[0] = stretch[p[0]];
      p[1] = stretch[p[1]];
      p[2] = stretch[p[2]];
      // Ink is judged on the stretched values, so it is taken relative to this picture's own
      // paper.
      if (luminance(p) < kInkBelow) {
        any_ink = true;
        min_x = std::min(min_x, x);
        max_x = std::max(max_x, x);
        min_y = std::min(min_y, y);
        max_y = std::max(max_y, y);
      }
    }
  }
  // With no ink found, the stretched picture is returned whole.
  if (!any_ink) return rgb;

  // The margin is 6 % of the marks' longer extent, at least 8: 30 pixels for marks 500 wide. It is
  // clipped at the picture's edges.
  const std::uint32_t span = std::max(max_x - min_x, max_y - min_y);
  const std::uint32_t margin = std::max<std::uint32_t>(8, static_cast<std::uint32_t>(0.06 * span));
  const std::uint32_t x0 = min_x > margin ? min_x - margin : 0;
  const std::uint32_t y0 = min_y > margin ? min_y - margin : 0;
  // The sum is taken in 64 bits so max_x + margin cannot wrap.
  const std::uint32_t x1 = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(rgb.width - 1, std::uint64_t{max_x} + margin));
  const std::uint32_t y1 = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(rgb.height - 1, std::uint64_t{max_y} + margin));
  // When the margins reach every edge, the picture is returned without a crop.
  if (x0 == 0 && y0 == 0 && x1 == rgb.width - 1 && y1 == rgb.height - 1) return rgb;
  return imaging::crop(rgb, x0, y0, x1 - x0 + 1, y1 - y0 + 1);
}

Result<imaging::Bytes> draw_signature_preview(const Image& decoded, std::uint32_t column) {
  // Columns are at least 16 pixels wide.
  const std::uint32_t c = std::max<std::uint32_t>(column, 16);
  auto before = imaging::fit_within(decoded, {c, c}, imaging::Filter::Triangle);
  if (!before) return fail(before.error());
  // clean_signature takes its Image by value, so it works on a copy and decoded stays as it is for
  // the left column.
  auto after = imaging::fit_within(clean_signature(decoded), {c, c}, imaging::Filter::Triangle);
  if (!after) return fail(after.error());
  const Image left = imaging::to_rgb8(std::move(*before));
  const Image right = imaging::to_rgb8(std::move(*after));

  // The canvas is as tall as the taller fitted picture. Each picture is centred in its own column
  // both ways, and the right column starts at c + 8.
  const std::uint32_t tall = std::max(left.height, right.height);
  auto canvas = blank_canvas(2 * c + 8, tall);
  if (!canvas) return fail(canvas.error());
  imaging::copy_onto(*canvas, left, (c - left.width) / 2, (tall - left.height) / 2);
  imaging::copy_onto(*canvas, right, c + 8 + (c - right.width) / 2, (tall - right.height) / 2);
  return imaging::encode_png(*canvas);
}

Result<imaging::Bytes> signature_preview_image(const std::filesystem::path& path,
                                               std::uint32_t column) {
  return within_call_budget([&]() -> Result<imaging::Bytes> {
    auto decoded = open_and_decode(path);
    if (!decoded) return fail(decoded.error());
    return draw_signature_preview(*decoded, column);
  });
}

}  // namespace zorva
