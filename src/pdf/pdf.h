// The "pdf" output: a PDF 1.4 file with one page that one JPEG fills, and the way back from such
// a file to its JPEG (used to write the file again at another resolution).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zorva::pdf {

// The file around jpeg, copied in unchanged; the page measures width × 72 ÷ dpi by
// height × 72 ÷ dpi points (dpi 0 counts as 1, sides capped at 9,999,999 points). The file's
// length does not depend on dpi.
std::vector<std::uint8_t> write_image_pdf(std::span<const std::uint8_t> jpeg, std::uint32_t width,
                                          std::uint32_t height, std::uint32_t dpi);

// The bytes of the first stream of a file from write_image_pdf (its JPEG), as a view into
// bytes; nothing when the stream or its length cannot be read.
std::optional<std::span<const std::uint8_t>> pdf_image_stream(std::span<const std::uint8_t> bytes);

}  // namespace zorva::pdf
