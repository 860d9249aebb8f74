// The output formats and fit modes that targets, rules and presets name.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zorva {

// In this order everywhere: the order is the format's code in rule words and records.
enum class OutFormat : std::uint8_t { Jpeg, Png, Webp, Bmp, Tiff, Pdf };

// "within": keep the aspect ratio, never enlarge; "exact": exact pixels when both sides are given.
enum class Fit : std::uint8_t { Within, Exact };

inline constexpr OutFormat kOutFormats[] = {OutFormat::Jpeg, OutFormat::Png, OutFormat::Webp,
                                            OutFormat::Bmp,  OutFormat::Tiff, OutFormat::Pdf};

// "jpeg", "png", "webp", "bmp", "tiff", "pdf".
constexpr std::string_view out_format_name(OutFormat format) {
  constexpr std::string_view names[] = {"jpeg", "png", "webp", "bmp", "tiff", "pdf"};
  return names[static_cast<int>(format)];
}

// The extension of written files: jpg, png, webp, bmp, tif, pdf.
constexpr std::string_view out_format_extension(OutFormat format) {
  constexpr std::string_view extensions[] = {"jpg", "png", "webp", "bmp", "tif", "pdf"};
  return extensions[static_cast<int>(format)];
}

// png, bmp and tiff keep every pixel; their size cannot be traded for quality.
constexpr bool is_lossless(OutFormat format) {
  return format == OutFormat::Png || format == OutFormat::Bmp || format == OutFormat::Tiff;
}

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
