// Signature clean-up: a photographed or scanned signature becomes dark ink on white paper,
// cropped to the ink with a margin, using only the picture's own brightness statistics.
#pragma once

#include <cstdint>
#include <filesystem>

#include "base/result.h"
#include "imaging/encoders.h"
#include "imaging/image.h"

namespace zorva {

// 8-bit RGB: the levels stretched so the paper turns white and the ink black, cut to the ink box
// plus a margin; the whole stretched picture when there is no ink. A result of the input's size
// means nothing was cropped. Cannot fail.
imaging::Image clean_signature(imaging::Image image);

// The before-and-after picture of the signature dialog: the decoded picture and its cleaned copy,
// each fitted into a column × column square (column at least 16), side by side with 8 pixels
// between them on a light background, as PNG bytes.
Result<imaging::Bytes> draw_signature_preview(const imaging::Image& decoded, std::uint32_t column);

// The same for a file; a file that cannot be decoded gives the decoder's error unchanged.
Result<imaging::Bytes> signature_preview_image(const std::filesystem::path& path,
                                               std::uint32_t column);

}  // namespace zorva
