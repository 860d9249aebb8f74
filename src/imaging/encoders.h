// The codec encoders, each writing one complete file into memory. Every call builds its own
// encoder and leaves nothing behind, so calls may run on any number of threads at once. Failures
// carry the codec's own text after the format's prefix ("jpeg encode failed: ...").
#pragma once

#include <cstdint>
#include <vector>

#include "base/result.h"
#include "imaging/image.h"
#include "imaging/rows.h"

namespace zorva::imaging {

using Bytes = std::vector<std::uint8_t>;

// Written files of at most this length are always whole; see encode_jpeg.
inline constexpr std::uint64_t kNoStop = UINT64_MAX;

// Baseline JPEG from 8-bit RGB: no chroma subsampling, the standard quantisation tables scaled by
// quality (0 counts as 1, above 100 as 100), standard Huffman tables, and a JFIF 1.02 segment
// right after the start marker with density units 0 and density 1 × 1.
// A caller that only needs to know whether the file is longer than stop_above may set it: such a
// file then comes back as its first stop_above + 1 bytes, not a whole file, and is made sooner.
Result<Bytes> encode_jpeg(const Image& rgb, std::uint8_t quality,
                          std::uint64_t stop_above = kNoStop);
// The same file from 8-bit RGB rows still being decoded, each row read once it is final. Fails
// when the feed closes before the last row the encoding needs.
Result<Bytes> encode_jpeg(const RowFeed& rgb, std::uint8_t quality,
                          std::uint64_t stop_above = kNoStop);

// Lossy WebP from 8-bit RGB at quality, starting from libwebp's default settings. Neither side may
// pass kWebpMaxSide.
Result<Bytes> encode_webp(const Image& rgb, std::uint8_t quality);
inline constexpr std::uint32_t kWebpMaxSide = 16383;

// A bound of the memory one encode_webp call of a width × height picture holds at its peak, beside
// the picture itself, when its file is at most `length` bytes long (kNoStop: not known). It grows
// with the file: a detailed picture at a high quality needs many times its own size.
std::uint64_t webp_encode_bytes(std::uint32_t width, std::uint32_t height, std::uint64_t length);

// PNG from 8-bit RGB or RGBA: fast compression, a filter chosen per row.
Result<Bytes> encode_png(const Image& image);

// 24-bit uncompressed BMP from 8-bit RGB, no palette.
Result<Bytes> encode_bmp(const Image& rgb);

// Uncompressed TIFF from 8-bit RGB, no predictor.
Result<Bytes> encode_tiff(const Image& rgb);

}  // namespace zorva::imaging
