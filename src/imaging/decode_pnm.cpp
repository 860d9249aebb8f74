// The Netpbm family: P1/P4 bitmaps, P2/P5 greymaps, P3/P6 pixmaps (text and binary) and P7
// arbitrary maps with 1 to 4 channels. Samples above 255 give a 16-bit image; others are
// scaled from the file's maxval to 0..255 or 0..65535.
#include <cstring>
#include <optional>
#include <utility>

#include "imaging/decoders.h"

namespace zorva::imaging::detail {

namespace {

// Serves as the field separator in text headers and samples, as the single separator required
// after a binary header, and for trimming P7 values.
bool is_space(std::uint8_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Reads the whitespace-separated header fields and text samples; '#' starts a comment.
class PnmText {
 public:
  // `pos` is where reading starts: 2 for a header, just past the magic "P" and digit, or the
  // header's data offset for text samples.
  explicit PnmText(Bytes bytes, std::size_t pos) : bytes_(bytes), pos_(pos) {}

  std::size_t position() const { return pos_; }

  // A comment runs up to its '\n' but leaves that newline to the whitespace branch, so a '#' may
  // sit between any two fields or samples.
  void skip_space() {
    while (pos_ < bytes_.size()) {
      if (bytes_[pos_] == '#') {
        while (pos_ < bytes_.size() && bytes_[pos_] != '\n') ++pos_;
      } else if (is_space(bytes_[pos_])) {
        ++pos_;
      } else {
        break;
      }
    }
  }

  // A decimal number up to `max`; nothing when there is none or it is larger.
  std::optional<std::uint32_t> number(std::uint32_t max) {
    // A decimal number ends at its first non-digit without checking what that is, so "12a" reads
    // as 12 and the next read fails on 'a'.
    skip_space();
    std::uint64_t value = 0;
    const std::size_t start = pos_;
    while (pos_ < bytes_.size() && bytes_[pos_] >= '0' && bytes_[pos_] <= '9') {
      value = value * 10 + (bytes_[pos_++] - '0');
      // The check after each digit keeps the 64-bit value within max times 10 plus 9, so it cannot
      // overflow; with max 255, "256" fails on its third digit.
      if (value > max) return std::nullopt;
    }
    // No digits at all, whether from the end of the data or from a character like '-', gives
    // nothing.
    if (pos_ == start) return std::nullopt;
    return static_cast<std::uint32_t>(value);
  }

  // One P1 pixel: a single '0' or '1', which need not be separated from the next.
  std::optional<std::uint32_t> bit() {
    skip_space();
    // "0110" yields four pixels, one per call.
    if (pos_ >= bytes_.size() || (bytes_[pos_] != '0' && bytes_[pos_] != '1')) return std::nullopt;
    return static_cast<std::uint32_t>(bytes_[pos_++] - '0');
  }

  // A P7 header line: its first word and the rest.
  std::optional<std::pair<std::string, std::string>> line() {
    // Skipping space first passes over blank lines and whole comment lines before a key. A '#'
    // after a key stays in the value. A last line without a newline gives nothing, which the
    // caller reports as a missing ENDHDR.
    skip_space();
    const std::size_t start = pos_;
    while (pos_ < bytes_.size() && bytes_[pos_] != '\n') ++pos_;
    if (pos_ >= bytes_.size()) return std::nullopt;
    std::string text(reinterpret_cast<const char*>(bytes_.data()) + start, pos_ - start);
    ++pos_;
    // The key ends at the first space, tab or CR, so "ENDHDR\r" from CRLF files still reads as
    // "ENDHDR".
    const std::size_t space = text.find_first_of(" \t\r");
    if (space == std::string::npos) return std::pair{text, std::string()};
    const std::size_t value = text.find_first_not_of(" \t\r", space);
    std::string rest = value == std::string::npos ? std::string() : text.substr(value);
    while (!rest.empty() && is_space(static_cast<std::uint8_t>(rest.back()))) rest.pop_back();
    return std::pair{text.substr(0, space), rest};
  }

 private:
  Bytes bytes_;
  std::size_t pos_;
};

struct PnmHeader {
  char kind = 0;  // '1' to '7'
  // depth 1 and maxval 1 stay as they are for P1/P4 bitmaps, which have no maxval field.
  std::uint32_t width = 0, height = 0, depth = 1, maxval = 1;
  std::size_t data = 0;  // where the samples start
};

std::optional<std::uint32_t> parse_uint(const std::string& text, std::uint32_t max) {
  // At most 10 digits keeps the 64-bit value from overflowing; signs and spaces are refused.
  if (text.empty() || text.size() > 10) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  if (value > max) return std::nullopt;
  return static_cast<std::uint32_t>(value);
}

Result<PnmHeader> read_p7_header(PnmText& text) {
  // Keys may come in any order, and a repeated key keeps its last value.
  PnmHeader header{'7'};
  bool has_width = false, has_height = false, has_depth = false, has_maxval = false;
  for (;;) {
    const auto line = text.line();
    if (!line) return fail("the PAM header has no ENDHDR");
    const auto& [key, value] = *line;
    if (key == "ENDHDR") break;
    // Skipped before the number parse, so its text value is never read as a number.
    if (key == "TUPLTYPE") continue;  // the channel count alone decides the layout
    std::optional<std::uint32_t> number = parse_uint(value, UINT32_MAX);
    if (!number) return fail("the PAM header line " + key + " has no valid number");
    if (key == "WIDTH")
      header.width = *number, has_width = true;
    else if (key == "HEIGHT")
      header.height = *number, has_height = true;
    else if (key == "DEPTH")
      header.depth = *number, has_depth = true;
    else if (key == "MAXVAL")
      header.maxval = *number, has_maxval = true;
    else
      return fail("the PAM header has an unknown line " + key);
  }
  if (!has_width || !has_height || !has_depth || !has_maxval) {
    return fail("the PAM header lacks WIDTH, HEIGHT, DEPTH or MAXVAL");
  }
  if (header.depth < 1 || header.depth > 4)
    return fail("PAM images with this depth are not supported");
  // line() has already consumed ENDHDR's newline, so the samples start right here.
  header.data = text.position();
  return header;
}

Result<PnmHeader> read_header(Bytes bytes) {
  if (bytes.size() < 3 || bytes[0] != 'P' || bytes[1] < '1' || bytes[1] > '7') {
    return fail("not a Netpbm file");
  }
  PnmText text(bytes, 2);
  if (bytes[1] == '7') {
    Result<PnmHeader> header = read_p7_header(text);
    // A maxval of 0 must be refused because store divides by maxval.
    if (header && (header->maxval < 1 || header->maxval > 65535))
      return fail("the PNM maxval is out of range");
    return header;
  }
  PnmHeader header{static_cast<char>(bytes[1])};
  const auto width = text.number(UINT32_MAX);
  const auto height = text.number(UINT32_MAX);
  if (!width || !height) return fail("the PNM header has no valid size");
  header.width = *width;
  header.height = *height;
  const bool bitmap = header.kind == '1' || header.kind == '4';
  if (!bitmap) {
    const auto maxval = text.number(65535);
    if (!maxval || *maxval == 0) return fail("the PNM maxval is out of range");
    header.maxval = *maxval;
  }
  header.depth = (header.kind == '3' || header.kind == '6') ? 3 : 1;
  header.data = text.position();
  // Binary samples begin after exactly one whitespace character.
  if (header.kind >= '4') {
    if (header.data >= bytes.size() || !is_space(bytes[header.data]))
      return fail("the PNM header is malformed");
    ++header.data;
  }
  return header;
}

PixelLayout layout_for(std::uint32_t depth, bool wide) {
  static constexpr PixelLayout k8[] = {PixelLayout::Luma8, PixelLayout::LumaA8, PixelLayout::Rgb8,
                                       PixelLayout::Rgba8};
  static constexpr PixelLayout k16[] = {PixelLayout::Luma16, PixelLayout::LumaA16,
                                        PixelLayout::Rgb16, PixelLayout::Rgba16};
  // depth is 1 to 4, guaranteed by read_p7_header or set to 1 or 3 by read_header, so the index
  // stays within the tables.
  return wide ? k16[depth - 1] : k8[depth - 1];
}

}  // namespace

Result<Decoded> decode_pnm(Bytes bytes) {
  Result<PnmHeader> parsed = read_header(bytes);
  if (!parsed) return fail(parsed.error());
  const PnmHeader& h = *parsed;
  // maxval 256 to 65535 gives 16-bit samples; 1 to 255 gives 8-bit.
  const bool wide = h.maxval > 255;
  const std::uint64_t samples = std::uint64_t{h.width} * h.height * h.depth;
  // Checked before allocating, so a short file claiming a huge size fails at once: binary data
  // has a known length, and every text sample takes at least one byte.
  const std::uint64_t available = bytes.size() - h.data;
  // P4 rows are padded to whole bytes: a width of 10 takes 2 bytes.
  const std::uint64_t bitmap_row = (std::uint64_t{h.width} + 7) / 8;
  // For P1 to P3, one byte per sample is a lower bound, reached by P1 digits written without
  // separators.
  const std::uint64_t needed = h.kind == '4'   ? bitmap_row * h.height
                               : h.kind >= '5' ? samples * (wide ? 2 : 1)
                                               : samples;
  if (available < needed) return fail("the PNM data is truncated");
  Result<Image> image = allocate_image(h.width, h.height, layout_for(h.depth, wide));
  if (!image) return fail(image.error());

  // Stores sample i after scaling it from 0..maxval to the full range of the image's samples.
  const std::uint32_t full = wide ? 65535 : 255;
  auto store = [&](std::uint64_t i, std::uint32_t value) {
    // Rounds to the nearest value: with maxval 100 and full 255, 50 becomes (12750 + 50) / 100 =
    // 128. A maxval equal to full leaves values unchanged.
    const std::uint32_t scaled =
        static_cast<std::uint32_t>((std::uint64_t{value} * full + h.maxval / 2) / h.maxval);
    if (wide)
      image->samples<std::uint16_t>()[i] = static_cast<std::uint16_t>(scaled);
    else
      image->data[i] = static_cast<std::uint8_t>(scaled);
  };

  // Bitmaps get a one-channel 8-bit image, because depth 1 and maxval 1 give Luma8, so each pixel
  // is one byte.
  if (h.kind == '1' || h.kind == '4') {  // 1 is black in a bitmap
    PnmText text(bytes, h.data);
    for (std::uint32_t y = 0; y < h.height; ++y) {
      for (std::uint32_t x = 0; x < h.width; ++x) {
        std::uint32_t ink;
        if (h.kind == '4') {
          // Bits are read from the most significant bit first: x = 10 reads byte 1 of the row,
          // shifted right by 7 - 2 = 5.
          ink = (bytes[h.data + y * bitmap_row + x / 8] >> (7 - x % 8)) & 1;
        } else {
          const auto bit = text.bit();
          if (!bit) return fail("the PBM data is truncated or malformed");
          ink = *bit;
        }
        image->data[std::uint64_t{y} * h.width + x] = ink ? 0 : 255;
      }
    }
  } else if (h.kind == '2' || h.kind == '3') {
    PnmText text(bytes, h.data);
    // i counts samples in file order, with channels interleaved within each pixel.
    for (std::uint64_t i = 0; i < samples; ++i) {
      const auto value = text.number(h.maxval);
      if (!value) return fail("the PNM data is truncated or holds a sample above maxval");
      store(i, *value);
    }
  } else {
    const std::uint8_t* in = bytes.data() + h.data;
    for (std::uint64_t i = 0; i < samples; ++i) {
      // Wide binary samples are big-endian: the bytes 0x01 0x00 give 256.
      const std::uint32_t value = wide ? (std::uint32_t{in[2 * i]} << 8 | in[2 * i + 1]) : in[i];
      // Text samples get the same check through number(h.maxval).
      if (value > h.maxval) return fail("a PNM sample is above maxval");
      store(i, value);
    }
  }
  return Decoded{std::move(*image)};
}

}  // namespace zorva::imaging::detail
