// The benchmark photos: where they are and a plain decode of each with the codec libraries, so
// the benchmarks do not depend on the program's own decoders.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "imaging/image.h"

namespace zorva::bench {

inline std::filesystem::path photo_folder() {
  const char* env = std::getenv("ZORVA_PHOTOS");
  return env && *env ? env : ZORVA_PHOTOS;
}

inline std::vector<std::filesystem::path> photos() {
  std::vector<std::filesystem::path> out;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(photo_folder(), error)) {
    const auto ext = entry.path().extension();
    if (ext == ".jpg" || ext == ".png") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline std::vector<std::uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

inline std::optional<imaging::Image> decode_photo(const std::vector<std::uint8_t>& bytes, bool png) {
  if (png) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
    image.format = PNG_FORMAT_RGB;
    imaging::Image out{image.width, image.height, imaging::PixelLayout::Rgb8, {}};
    out.data.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data.data(), 0, nullptr)) return std::nullopt;
    return out;
  }
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr errors;
  cinfo.err = jpeg_std_error(&errors);  // the photos are known-good; an error exits
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  imaging::Image out{cinfo.output_width, cinfo.output_height, imaging::PixelLayout::Rgb8, {}};
  out.data.resize(out.row_bytes() * out.height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out.data.data() + cinfo.output_scanline * out.row_bytes();
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

}  // namespace zorva::bench
