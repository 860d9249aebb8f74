// Small files that decode to very large images, made on the fly so that none is committed. Each
// is written a few rows at a time, never holding the picture it describes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

namespace zorva::large_files {

using Bytes = std::vector<std::uint8_t>;

// A flat grey JPEG, arithmetic-coded so that it takes a few hundred bytes, with an EXIF
// orientation (1 to 8) when it is not 1.
Bytes grey_jpeg(std::uint32_t side, int orientation = 1);

// A black 8-bit RGB PNG.
Bytes black_png(std::uint32_t width, std::uint32_t height);

// A GIF whose logical screen is side x side and whose only frame is one pixel.
Bytes gif_screen(std::uint16_t side);

// A lossless WebP of side x side in one colour: every pixel takes no bits at all.
Bytes flat_lossless_webp(std::uint32_t side);

// An OpenEXR file of half RGB, ZIP-compressed, every pixel the same.
void write_exr(const std::filesystem::path& path, int width, int height);

// A HEIC whose primary image is a grid of tiles x tiles, every tile the same coded 512 x 512
// picture, so that a file of a few KB declares a picture of 512 x tiles pixels a side.
Bytes heic_grid(int tiles);

}  // namespace zorva::large_files
