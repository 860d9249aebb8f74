// The output formats and fit modes that targets, rules and presets name.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace zorva {

// In this order everywhere: the order is the format's code in rule words and records.
enum class OutFormat : std::uint8_t { Jpeg, Png, Webp, Bmp, Tiff, Pdf };

// "within": keep the aspect ratio, never enlarge; "exact": exact pixels when both sides are given.
enum class Fit : std::uint8_t { Within, Exact };

// What each output format is, in the enumeration's order. The page keeps its own copy of the names
// and extensions, which its tests compare with this table.
struct OutFormatFacts {
  OutFormat format;
  std::string_view name;       // in rule words, records and the page
  std::string_view extension;  // of written files
  bool lossless;               // keeps every pixel: its size cannot be traded for quality
};

inline constexpr OutFormatFacts kOutFormatTable[] = {
    {OutFormat::Jpeg, "jpeg", "jpg", false},  {OutFormat::Png, "png", "png", true},
    {OutFormat::Webp, "webp", "webp", false}, {OutFormat::Bmp, "bmp", "bmp", true},
    {OutFormat::Tiff, "tiff", "tif", true},   {OutFormat::Pdf, "pdf", "pdf", false},
};

static_assert(
    [] {
      for (std::size_t i = 0; i < std::size(kOutFormatTable); ++i) {
        if (static_cast<std::size_t>(kOutFormatTable[i].format) != i) return false;
      }
      return true;
    }(),
    "kOutFormatTable is indexed by OutFormat");

constexpr const OutFormatFacts& out_format_facts(OutFormat format) {
  return kOutFormatTable[static_cast<int>(format)];
}

// Every format, in the table's order.
inline constexpr auto kOutFormats = [] {
  std::array<OutFormat, std::size(kOutFormatTable)> formats{};
  for (std::size_t i = 0; i < formats.size(); ++i) formats[i] = kOutFormatTable[i].format;
  return formats;
}();

constexpr std::string_view out_format_name(OutFormat format) {
  return out_format_facts(format).name;
}

constexpr std::string_view out_format_extension(OutFormat format) {
  return out_format_facts(format).extension;
}

// As messages and the check name the format: "JPEG", "PNG", "WebP", "BMP", "TIFF", "PDF".
constexpr std::string_view out_format_display_name(OutFormat format) {
  constexpr std::string_view names[] = {"JPEG", "PNG", "WebP", "BMP", "TIFF", "PDF"};
  return names[static_cast<int>(format)];
}

constexpr bool is_lossless(OutFormat format) { return out_format_facts(format).lossless; }

constexpr std::optional<OutFormat> out_format_from_name(std::string_view name) {
  for (OutFormat format : kOutFormats) {
    if (out_format_name(format) == name) return format;
  }
  return std::nullopt;
}

constexpr std::string_view fit_name(Fit fit) { return fit == Fit::Within ? "within" : "exact"; }

constexpr std::optional<Fit> fit_from_name(std::string_view name) {
  if (name == "within") return Fit::Within;
  if (name == "exact") return Fit::Exact;
  return std::nullopt;
}

}  // namespace zorva
