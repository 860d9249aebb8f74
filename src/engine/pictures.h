// The pictures the page shows where it cannot load a file itself: an upright preview of any input
// format for the crop dialog, and a source beside its output for the compare dialog.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include "base/result.h"
#include "engine/targets_and_reports.h"
#include "imaging/encoders.h"

namespace zorva {

// The decoded file as a JPEG at quality 82, shrunk with the triangle filter so its longer side is
// at most largest_side (never enlarged). Fails with the decoder's error or the JPEG encoder's text.
Result<imaging::Bytes> preview_thumbnail(const std::filesystem::path& path,
                                         std::uint32_t largest_side);

// A PNG of two columns, column pixels wide (at least 16) with 8 between them: the source brought
// to the output's size (cropped at the focus when the aspect ratios differ, the centre without
// one) and the output, both scaled down to the column on top, and below them a strip of each
// image's centre at full size. The output is decoded first, so its error is reported first.
Result<imaging::Bytes> compare_images(const std::filesystem::path& input,
                                      const std::filesystem::path& output,
                                      const std::optional<Focus>& focus, std::uint32_t column);

}  // namespace zorva
