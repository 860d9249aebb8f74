/*
 * Recognises image formats from a path's extension, lowercased and looked up in a fixed table, or
 * from a file's first bytes, matched against signatures where the first match wins. starts_with
 * underlies every signature test and is false whenever head is too short, so a short or empty head
 * matches nothing and gives nullopt. AVIF and PNM need more than a fixed prefix, so they have
 * helpers and are tried last.
 */
#include <algorithm>
#include <cstring>

#include "base/unicode.h"
#include "imaging/decode.h"

namespace zorva::imaging {

namespace {

bool starts_with(std::span<const std::uint8_t> head, std::string_view signature,
                 std::size_t at = 0) {
  // The length test runs first and short-circuits, so memcmp never reads past head: with 6 bytes,
  // "qoif" at offset 4 needs 8 and fails without any read.
  return head.size() >= at + signature.size() &&
         std::memcmp(head.data() + at, signature.data(), signature.size()) == 0;
}

// An ISO media file (ftyp box first) whose major or compatible brands say AVIF.
bool is_avif(std::span<const std::uint8_t> head) {
  if (!starts_with(head, "ftyp", 4)) return false;
  // The box length is read big-endian from bytes 0 to 3, and brands are scanned only inside both
  // the box and head: a 24-byte box tests offsets 8, 16 and 20, and a box under 12 bytes tests
  // nothing.
  const std::size_t box_size = (std::size_t{head[0]} << 24) | (std::size_t{head[1]} << 16) |
                               (std::size_t{head[2]} << 8) | head[3];
  const std::size_t end = std::min(box_size, head.size());
  for (std::size_t at = 8; at + 4 <= end; at += 4) {
    if (at == 12) continue;  // the minor version, not a brand
    if (starts_with(head, "avif", at) || starts_with(head, "avis", at)) return true;
  }
  return false;
}

bool is_pnm(std::span<const std::uint8_t> head) {
  if (head.size() < 3 || head[0] != 'P' || head[1] < '1' || head[1] > '7') return false;
  const std::uint8_t next = head[2];
  // Requiring whitespace or a comment after the digit keeps text such as "P12" from counting as
  // PNM.
  return next == ' ' || next == '\t' || next == '\n' || next == '\r' || next == '#';
}

}  // namespace

std::string_view format_display_name(ImageFormat format) {
  constexpr std::string_view names[] = {"PNG",  "JPEG",    "GIF",      "WebP", "PNM",
                                        "TIFF", "TGA",     "DDS",      "BMP",  "ICO",
                                        "HDR",  "OPENEXR", "FARBFELD", "QOI",  "AVIF"};
  // The cast makes the array order the mapping, so each name must sit at its enumerator's integer
  // value.
  return names[static_cast<int>(format)];
}

std::optional<std::string> lowercase_extension(std::string_view path) {
  const std::size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // For ".." the last dot is at 1, not 0, so without this check it would yield an empty extension.
  if (name == "..") return std::nullopt;
  const std::size_t dot = name.find_last_of('.');
  // No dot, or a dot only at the start as in ".bashrc", means no extension; a trailing dot as in
  // "a." gives an empty one, and "dir/Photo.TAR.GZ" gives "gz".
  if (dot == std::string_view::npos || dot == 0) return std::nullopt;
  const std::string_view extension = name.substr(dot + 1);
  if (!unicode::is_valid_utf8(extension)) return std::nullopt;
  std::string lowered(extension);
  for (char& byte : lowered) {
    if (byte >= 'A' && byte <= 'Z') byte = static_cast<char>(byte - 'A' + 'a');
  }
  return lowered;
}

std::optional<ImageFormat> format_from_extension(std::string_view extension) {
  struct Entry {
    std::string_view extension;
    ImageFormat format;
  };
  static constexpr Entry kEntries[] = {
      {"png", ImageFormat::Png},   {"apng", ImageFormat::Png},    {"jpg", ImageFormat::Jpeg},
      {"jpeg", ImageFormat::Jpeg}, {"jfif", ImageFormat::Jpeg},   {"gif", ImageFormat::Gif},
      {"webp", ImageFormat::Webp}, {"pbm", ImageFormat::Pnm},     {"pgm", ImageFormat::Pnm},
      {"ppm", ImageFormat::Pnm},   {"pam", ImageFormat::Pnm},     {"pnm", ImageFormat::Pnm},
      {"tif", ImageFormat::Tiff},  {"tiff", ImageFormat::Tiff},   {"tga", ImageFormat::Tga},
      {"dds", ImageFormat::Dds},   {"bmp", ImageFormat::Bmp},     {"ico", ImageFormat::Ico},
      {"hdr", ImageFormat::Hdr},   {"exr", ImageFormat::OpenExr}, {"ff", ImageFormat::Farbfeld},
      {"qoi", ImageFormat::Qoi},   {"avif", ImageFormat::Avif},
  };
  for (const Entry& entry : kEntries) {
    // This is an exact match, so callers pass the extension lowercased and without its dot, as
    // lowercase_extension returns it.
    if (entry.extension == extension) return entry.format;
  }
  return std::nullopt;
}

std::optional<ImageFormat> detect_format(std::span<const std::uint8_t> head) {
  if (starts_with(head, "\x89PNG\r\n\x1a\n")) return ImageFormat::Png;
  if (starts_with(head, "\xff\xd8\xff")) return ImageFormat::Jpeg;
  if (starts_with(head, "GIF87a") || starts_with(head, "GIF89a")) return ImageFormat::Gif;
  if (starts_with(head, "RIFF") && starts_with(head, "WEBP", 8)) return ImageFormat::Webp;
  // Classic TIFF (42) and BigTIFF (43), in either byte order.
  if (starts_with(head, std::string_view("II*\0", 4)) ||
      starts_with(head, std::string_view("MM\0*", 4)) ||
      starts_with(head, std::string_view("II+\0", 4)) ||
      starts_with(head, std::string_view("MM\0+", 4))) {
    return ImageFormat::Tiff;
  }
  if (starts_with(head, "DDS ")) return ImageFormat::Dds;
  if (starts_with(head, "BM")) return ImageFormat::Bmp;
  // The explicit length of 4 matters: built from the literal alone, the string_view would stop at
  // the first NUL, be empty, and match every head.
  if (starts_with(head, std::string_view("\0\0\1\0", 4))) return ImageFormat::Ico;
  if (starts_with(head, "#?RADIANCE") || starts_with(head, "#?RGBE")) return ImageFormat::Hdr;
  if (starts_with(head, "\x76\x2f\x31\x01")) return ImageFormat::OpenExr;
  if (starts_with(head, "farbfeld")) return ImageFormat::Farbfeld;
  if (starts_with(head, "qoif")) return ImageFormat::Qoi;
  if (is_avif(head)) return ImageFormat::Avif;
  if (is_pnm(head)) return ImageFormat::Pnm;
  return std::nullopt;
}

}  // namespace zorva::imaging
