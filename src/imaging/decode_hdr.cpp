// Radiance HDR (RGBE): flat or run-length encoded scan lines, decoded to 32-bit float RGB.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "imaging/decoders.h"

namespace zorva::imaging::detail {

namespace {

// The next header line without its newline; nothing at the end of the data.
std::optional<std::string> next_line(ByteReader& in) {
  std::string line;
  while (in.remaining() > 0) {
    const char c = static_cast<char>(in.u8());
    if (c == '\n') return line;
    line += c;
    if (line.size() > 4096) return std::nullopt;
  }
  return std::nullopt;
}

// One scan line of RGBE quadruples into `line` (width x 4 bytes).
Result<void> read_scanline(ByteReader& in, std::uint32_t width, std::uint8_t* line) {
  // New-style run-length lines start with 2, 2 and the width; very short or long lines never do.
  ByteReader look(in);
  const std::uint8_t a = look.u8(), b = look.u8(), c = look.u8(), d = look.u8();
  const bool encoded = width >= 8 && width < 32768 && look.ok() && a == 2 && b == 2 &&
                       (std::uint32_t{c} << 8 | d) == width;
  if (!encoded) {
    const Bytes flat = in.take(std::size_t{width} * 4);
    if (!in.ok()) return fail("the HDR data is truncated");
    std::memcpy(line, flat.data(), flat.size());
    return {};
  }
  in.skip(4);
  for (int channel = 0; channel < 4; ++channel) {
    for (std::uint32_t x = 0; x < width;) {
      std::uint32_t count = in.u8();
      const bool run = count > 128;
      if (run) count -= 128;
      if (!in.ok() || count == 0 || count > width - x)
        return fail("the HDR run-length data is corrupt or truncated");
      if (run) {
        const std::uint8_t value = in.u8();
        for (std::uint32_t i = 0; i < count; ++i, ++x) line[x * 4 + channel] = value;
      } else {
        for (std::uint32_t i = 0; i < count; ++i, ++x) line[x * 4 + channel] = in.u8();
      }
      if (!in.ok()) return fail("the HDR data is truncated");
    }
  }
  return {};
}

}  // namespace

Result<Decoded> decode_hdr(Bytes bytes) {
  ByteReader in(bytes);
  const auto magic = next_line(in);
  if (!magic || (magic->rfind("#?RADIANCE", 0) != 0 && magic->rfind("#?RGBE", 0) != 0)) {
    return fail("not a Radiance HDR file");
  }
  for (;;) {  // header lines up to the empty one
    const auto line = next_line(in);
    if (!line) return fail("the HDR header is truncated");
    if (line->empty()) break;
    if (line->rfind("FORMAT=", 0) == 0 && *line != "FORMAT=32-bit_rle_rgbe") {
      return fail("only RGBE HDR files are supported");
    }
  }
  const auto size_line = next_line(in);
  char y_sign = 0, x_sign = 0;
  unsigned long height = 0, width = 0;
  char y_axis = 0, x_axis = 0;
  if (!size_line ||
      std::sscanf(size_line->c_str(), "%c%c %lu %c%c %lu", &y_sign, &y_axis, &height, &x_sign,
                  &x_axis, &width) != 6 ||
      y_axis != 'Y' || x_axis != 'X' || (y_sign != '-' && y_sign != '+') || x_sign != '+' ||
      width == 0 || height == 0 || width > UINT32_MAX || height > UINT32_MAX) {
    return fail("the HDR resolution line is not supported");
  }
  // Refuse a claimed size the data cannot hold before allocating for it: a flat line takes four
  // bytes a pixel, a run-length line its 4-byte start and, per channel, at least one 2-byte run
  // per 127 pixels.
  const unsigned long line_bytes =
      width < 8 || width >= 32768 ? width * 4 : 4 + 8 * ((width + 126) / 127);
  if (in.remaining() / line_bytes < height) return fail("the HDR data is truncated");
  Result<Image> image = allocate_image(static_cast<std::uint32_t>(width),
                                       static_cast<std::uint32_t>(height), PixelLayout::Rgb32F);
  if (!image) return fail(image.error());
  float* pixels = image->samples<float>().data();
  for (unsigned long row = 0; row < height; ++row) {
    // "+Y" stores the bottom row first.
    float* out = pixels + (y_sign == '-' ? row : height - 1 - row) * width * 3;
    // The 4-byte pixels are read into the last third of their own row of floats and widened from
    // the left, so no line buffer beside the image is needed: pixel x's floats end at byte
    // 12 (x + 1), no further than where pixel x + 1's bytes begin, 8 width + 4 (x + 1).
    std::uint8_t* line = reinterpret_cast<std::uint8_t*>(out + width * 2);
    Result<void> read = read_scanline(in, static_cast<std::uint32_t>(width), line);
    if (!read) return fail(read.error());
    for (unsigned long x = 0; x < width; ++x) {
      std::uint8_t rgbe[4];
      std::memcpy(rgbe, line + x * 4, 4);
      const float scale = rgbe[3] == 0 ? 0.0f : std::ldexp(1.0f, rgbe[3] - (128 + 8));
      for (int c = 0; c < 3; ++c) *out++ = rgbe[3] == 0 ? 0.0f : rgbe[c] * scale;
    }
  }
  return Decoded{std::move(*image)};
}

}  // namespace zorva::imaging::detail
