/*
 * Builds and takes apart one shape of PDF file. write_image_pdf writes five objects (the JPEG
 * image, a content stream that draws it, the page, the page tree and the catalog) through a
 * Writer, then writes a cross-reference table from the offsets that Writer noted. begin_object
 * must be called right before each object's text, in object-number order, because the table lists
 * the offsets in that order as objects 1 to 5. pdf_image_stream goes the other way: it finds the
 * first stream and returns its bytes, sized by the "/Length" written just before it.
 */
#include "pdf/pdf.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <string_view>

#include "base/unicode.h"

namespace zorva::pdf {
namespace {

// A page side in points, always 12 characters ("0000075.0000"): the cap keeps it below eight
// integer digits, so the content stream and the whole file have the same length at every dpi.
std::string page_side(std::uint32_t pixels, std::uint32_t dpi) {
  // The product is taken in double, so pixels × 72 cannot overflow 32 bits. Example: 600 pixels at
  // 300 dpi gives 600 × 72 ÷ 300 = 144 points; dpi 0 is read as 1.
  const double points = std::min(pixels * 72.0 / std::max(dpi, 1u), 9999999.0);
  char text[32];
  // Zero-padded to 12 characters: seven integer digits, the point and four decimals, so 144
  // becomes "0000144.0000".
  std::snprintf(text, sizeof text, "%012.4f", points);
  return text;
}

// Appends bytes and keeps the offset at which each object starts; offsets()[k] is object k + 1
// only while begin_object is called once per object, in order.
class Writer {
 public:
  explicit Writer(std::size_t reserve) { out_.reserve(reserve); }

  void text(std::string_view s) { out_.insert(out_.end(), s.begin(), s.end()); }
  void bytes(std::span<const std::uint8_t> b) { out_.insert(out_.end(), b.begin(), b.end()); }
  void begin_object() { offsets_.push_back(out_.size()); }
  std::size_t size() const { return out_.size(); }
  const std::vector<std::size_t>& offsets() const { return offsets_; }
  std::vector<std::uint8_t> take() { return std::move(out_); }

 private:
  std::vector<std::uint8_t> out_;
  std::vector<std::size_t> offsets_;
};

}  // namespace

std::vector<std::uint8_t> write_image_pdf(std::span<const std::uint8_t> jpeg, std::uint32_t width,
                                          std::uint32_t height, std::uint32_t dpi) {
  const std::string w = page_side(width, dpi);
  const std::string h = page_side(height, dpi);
  // The cm operator scales the image's unit square to the page size. Because w and h always have
  // 12 characters, content.size() is the same at every dpi.
  const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q";

  Writer out(jpeg.size() + 800);
  out.text("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
  out.begin_object();
  out.text("1 0 obj\n<</Type/XObject/Subtype/Image/Width " + std::to_string(width) + "/Height " +
           std::to_string(height) +
           "/ColorSpace/DeviceRGB/BitsPerComponent 8/Filter/DCTDecode/Length " +
           std::to_string(jpeg.size()) + ">>\nstream\n");
  out.bytes(jpeg);
  out.text("\nendstream\nendobj\n");
  out.begin_object();
  out.text("2 0 obj\n<</Length " + std::to_string(content.size()) + ">>\nstream\n" + content +
           "\nendstream\nendobj\n");
  out.begin_object();
  out.text("3 0 obj\n<</Type/Page/Parent 4 0 R/MediaBox[0 0 " + w + " " + h +
           "]/Resources<</XObject<</Im0 1 0 R>>>>/Contents 2 0 R>>\nendobj\n");
  out.begin_object();
  out.text("4 0 obj\n<</Type/Pages/Kids[3 0 R]/Count 1>>\nendobj\n");
  out.begin_object();
  out.text("5 0 obj\n<</Type/Catalog/Pages 4 0 R>>\nendobj\n");

  const std::size_t xref = out.size();
  // "0 6" covers object 0, the head of the free list, plus the five objects. Each entry is exactly
  // 20 bytes, which the "%010zu 00000 n \n" format keeps.
  out.text("xref\n0 6\n0000000000 65535 f \n");
  for (std::size_t offset : out.offsets()) {
    char entry[32];
    std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
    out.text(entry);
  }
  // startxref gives the table's own offset, taken before the table was written.
  out.text("trailer\n<</Size 6/Root 5 0 R>>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n");
  return out.take();
}

namespace {

// "+123" or "123", digits only, no overflow.
std::optional<std::uint64_t> parse_length(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  if (s.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t digit = static_cast<std::uint64_t>(c - '0');
    // Rejects a digit that would push value × 10 + digit past UINT64_MAX, without computing the
    // overflowing product.
    if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
    value = value * 10 + digit;
  }
  return value;
}

}  // namespace

std::optional<std::span<const std::uint8_t>> pdf_image_stream(std::span<const std::uint8_t> bytes) {
  constexpr std::string_view kStream = "\nstream\n";
  if (bytes.size() < kStream.size()) return std::nullopt;
  const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The first stream in a file from write_image_pdf is object 1, the JPEG.
  const std::size_t i = all.find(kStream);
  if (i == std::string_view::npos) return std::nullopt;

  // The dictionary before the stream ends with "/Length n>>". A byte that is not valid UTF-8 can
  // never be part of "/Length " or of the number, so the bytes are searched as they are.
  std::string_view dictionary = all.substr(0, i);
  constexpr std::string_view kLength = "/Length ";
  // The last "/Length " before the stream is the dictionary's final key, so what follows is "n>>".
  // Without that key the whole dictionary is parsed, and it is refused unless it is only digits.
  if (const std::size_t at = dictionary.rfind(kLength); at != std::string_view::npos) {
    dictionary.remove_prefix(at + kLength.size());
  }
  while (dictionary.ends_with(">>")) dictionary.remove_suffix(2);
  const auto n = parse_length(unicode::trim(dictionary));
  if (!n) return std::nullopt;

  const std::uint64_t start = i + kStream.size();
  // start never exceeds bytes.size(), since "\nstream\n" was found inside it, so the subtraction
  // cannot wrap. With 100 bytes and start 40, a length of 60 passes and 61 is refused.
  if (*n > bytes.size() - start) return std::nullopt;
  return bytes.subspan(start, static_cast<std::size_t>(*n));
}

}  // namespace zorva::pdf
