/*
 * Draws the two pictures the page cannot load itself: a JPEG thumbnail of one decoded file, and a
 * PNG comparing a source with its output. Each public call runs its drawing inside
 * within_call_budget. The comparison decodes the output first, brings the source to the output's
 * exact pixel size, and then both pictures go through the same layout: a scaled-down top row and a
 * full-size centre strip below it.
 */
#include "engine/pictures.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/call_budget.h"
#include "engine/canvas.h"
#include "engine/open_and_decode.h"
#include "imaging/convert.h"
#include "imaging/resize.h"

namespace zorva {

using imaging::Filter;
using imaging::Image;

namespace {

Result<imaging::Bytes> draw_preview(const std::filesystem::path& path, std::uint32_t largest_side) {
  Result<Image> decoded = open_and_decode(path);
  if (!decoded) return fail(decoded.error());
  Image picture = std::move(*decoded);
  // Only a longer side above largest_side leads to a resize, so a small picture keeps its size.
  if (std::max(picture.width, picture.height) > largest_side) {
    Result<Image> fitted =
        imaging::fit_within(picture, {largest_side, largest_side}, Filter::Triangle);
    if (!fitted) return fail(fitted.error());
    picture = std::move(*fitted);
  }
  return imaging::encode_jpeg(imaging::to_rgb8(std::move(picture)), 82);
}

// The source at exactly the output's size: resized when the two aspect ratios agree within
// rounding, otherwise covered and cropped at the focus.
Result<Image> source_at_output_size(const Image& source, imaging::Size out,
                                    const std::optional<Focus>& focus) {
  // The two ratios count as equal when the output's other side is off by about one pixel at most:
  // source 1000×751 to output 400×300 gives |300000 − 300400| = 400 ≤ 1000, so it is resized; a
  // 1000×800 source gives 20000 and is cropped.
  const double wi = source.width, hi = source.height;
  if (std::max(wi, hi) >= std::abs(out.height * wi - out.width * hi)) {
    return imaging::resize_exact(source, out.width, out.height, Filter::Lanczos3);
  }
  // With no focus a default Focus is used, which the header describes as the centre.
  const Focus at = focus.value_or(Focus{});
  return imaging::cover_and_crop(source, out, at.x, at.y, Filter::Lanczos3);
}

Result<imaging::Bytes> draw_comparison(const std::filesystem::path& input,
                                       const std::filesystem::path& output,
                                       const std::optional<Focus>& focus, std::uint32_t column) {
  Result<Image> decoded_output = open_and_decode(output);
  if (!decoded_output) return fail(decoded_output.error());
  const Image out = imaging::to_rgb8(std::move(*decoded_output));
  // The decoded source is let go as soon as it is brought to the output's size.
  Result<Image> brought = [&]() -> Result<Image> {
    Result<Image> decoded_source = open_and_decode(input);
    if (!decoded_source) return fail(decoded_source.error());
    return source_at_output_size(*decoded_source, {out.width, out.height}, focus);
  }();
  // A failed decode or resize leaves the lambda early; its error is passed on here.
  if (!brought) return fail(brought.error());
  const Image source = imaging::to_rgb8(std::move(*brought));

  // Columns show each picture scaled down (never up) to the column, and a strip of its centre
  // at one pixel per pixel, where the compression's damage shows.
  const std::uint32_t c = std::max<std::uint32_t>(column, 16);
  // k is the column over the output's width, capped at 1. With column 300 and a 1200×800 output, k
  // = 0.25 and the top picture is 300×200; a 200-wide output keeps k = 1.
  const double k = std::min(static_cast<double>(c) / out.width, 1.0);
  const std::uint32_t tw = std::max(1u, imaging::round_side(out.width * k));
  const std::uint32_t th = std::max(1u, imaging::round_side(out.height * k));
  // The strip is at most one column wide and half a column tall, at least 1 pixel high: 300×150 in
  // the example above.
  const std::uint32_t cw = std::min(c, out.width);
  const std::uint32_t ch = std::max(1u, std::min(c / 2, out.height));

  // Two columns with an 8-pixel gap, over the top row, an 8-pixel gap and the strip: 608×358 in
  // the example.
  Result<Image> canvas = blank_canvas(2 * c + 8, th + 8 + ch);
  if (!canvas) return fail(canvas.error());
  // The source goes in the left column at x = 0, the output in the right at x = c + 8.
  const Image* columns[] = {&source, &out};
  for (std::uint32_t i = 0; i < 2; ++i) {
    const Image& picture = *columns[i];
    const std::uint32_t left = i * (c + 8);
    // Both get the same tw × th, since the source now has the output's size.
    Result<Image> scaled = imaging::resize_exact(picture, tw, th, Filter::Triangle);
    if (!scaled) return fail(scaled.error());
    imaging::copy_onto(*canvas, *scaled, left + (c - tw) / 2, 0);
    // The output's sides place the strip in both pictures, which share that size: from (450, 325)
    // in the example.
    const Image strip = imaging::crop(picture, (out.width - cw) / 2, (out.height - ch) / 2, cw, ch);
    imaging::copy_onto(*canvas, strip, left + (c - cw) / 2, th + 8);
  }
  return imaging::encode_png(*canvas);
}

}  // namespace

Result<imaging::Bytes> preview_thumbnail(const std::filesystem::path& path,
                                         std::uint32_t largest_side) {
  return within_call_budget([&] { return draw_preview(path, largest_side); });
}

Result<imaging::Bytes> compare_images(const std::filesystem::path& input,
                                      const std::filesystem::path& output,
                                      const std::optional<Focus>& focus, std::uint32_t column) {
  return within_call_budget([&] { return draw_comparison(input, output, focus, column); });
}

}  // namespace zorva
