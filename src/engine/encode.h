// Turning an image into the complete bytes of one output file, for every output format, and the
// resolution stamp of a finished JPEG.
#pragma once

#include <cstdint>
#include <span>

#include "base/result.h"
#include "imaging/encoders.h"
#include "imaging/image.h"
#include "rule/out_format.h"

namespace zorva {

using imaging::Bytes;

// The lossy formats, from 8-bit RGB at quality: "jpeg", "webp", and "pdf" (a JPEG at quality on
// a one-page PDF at 96 dots per inch). The size search calls this many times with one RGB image.
// A lossless format is refused. A caller that only needs to know whether the file is longer than
// stop_above may say so: a longer result may then be cut short (see imaging::encode_jpeg).
Result<Bytes> encode_at_quality(const imaging::Image& rgb, OutFormat format, std::uint8_t quality,
                                std::uint64_t stop_above = imaging::kNoStop);

// A bound of the memory one encode_at_quality call holds beside its input image, for a file of at
// most `length` bytes (kNoStop: not known). JPEG works on a few rows at a time, so its file is
// most of it; libwebp keeps planes and tokens for the whole picture.
std::uint64_t encoding_bytes(OutFormat format, std::uint32_t width, std::uint32_t height,
                             std::uint64_t length = imaging::kNoStop);

// Whether encode_rows_at_quality takes the format: "jpeg" and "pdf".
bool encodes_rows(OutFormat format);

// encode_at_quality's bytes from 8-bit RGB rows still being decoded (see imaging::encode_jpeg);
// fails for a format that encodes_rows refuses.
Result<Bytes> encode_rows_at_quality(const imaging::RowFeed& rgb, OutFormat format,
                                     std::uint8_t quality,
                                     std::uint64_t stop_above = imaging::kNoStop);

// Any format from any pixel layout: "png" keeps alpha (8-bit RGBA), "bmp" and "tiff" are written
// from 8-bit RGB and ignore quality; the lossy formats go through encode_at_quality.
Result<Bytes> encode_in_format(const imaging::Image& image, OutFormat format, std::uint8_t quality);

// Writes dpi (0 counts as 1, capped at 65,535) as the JFIF density in dots per inch of a JPEG
// that starts with a JFIF segment; anything else is left alone. Never changes the length.
void stamp_jfif_density(std::span<std::uint8_t> jpeg, std::uint32_t dpi);

}  // namespace zorva
