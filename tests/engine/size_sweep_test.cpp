// Pictures whose pixel buffers, or the buffers a run converts them into, are one byte under, at
// and one page over each size where buffer handling changes, taken through decoding, a check and
// a compress to PNG and to JPEG.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include <png.h>
#include <unistd.h>

#include "../support/temp_folder.h"
#include "engine/check.h"
#include "engine/open_and_decode.h"
#include "engine/process_file.h"
#include "probe.h"

namespace zorva {
namespace {

using imaging::PixelLayout;

struct Size {
  std::uint32_t width, height;
};

// A width and height with exactly `pixels` pixels, neither side under 16 nor over JPEG's 65535.
std::optional<Size> sides_of(std::uint64_t pixels) {
  for (auto w = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(pixels))); w >= 16; --w) {
    if (pixels % w == 0 && pixels / w <= 65535)
      return Size{static_cast<std::uint32_t>(pixels / w), static_cast<std::uint32_t>(w)};
  }
  return std::nullopt;
}

// The picture nearest `bytes` at `channels` bytes a pixel, on the side `step` points to (-1 under,
// +1 at or over), among the pixel counts that have usable sides.
Size nearest(std::uint64_t bytes, int channels, int step) {
  std::uint64_t pixels = step < 0 ? bytes / channels : (bytes + channels - 1) / channels;
  for (;; pixels += step) {
    if (auto size = sides_of(pixels)) return *size;
  }
}

// A smooth picture: cheap to make and to encode, so that the sweep stays quick under sanitizers.
imaging::Image gradient(Size size, PixelLayout layout) {
  imaging::Image image = *imaging::allocate_image(size.width, size.height, layout);
  const std::size_t row = image.row_bytes();
  for (std::uint32_t y = 0; y < size.height; ++y) {
    for (std::size_t x = 0; x < row; ++x)
      image.data[y * row + x] = static_cast<std::uint8_t>((x / 8 + y / 4) & 0xff);
  }
  return image;
}

// The picture as a grey, RGB or RGBA PNG, written with libpng itself.
std::string png_of(const imaging::Image& image) {
  png_image header{};
  header.version = PNG_IMAGE_VERSION;
  header.width = image.width;
  header.height = image.height;
  header.format = image.layout == PixelLayout::Luma8  ? PNG_FORMAT_GRAY
                  : image.layout == PixelLayout::Rgb8 ? PNG_FORMAT_RGB
                                                      : PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  EXPECT_TRUE(png_image_write_to_memory(&header, nullptr, &size, 0, image.data.data(), 0, nullptr));
  std::string out(size, '\0');
  EXPECT_TRUE(
      png_image_write_to_memory(&header, out.data(), &size, 0, image.data.data(), 0, nullptr));
  out.resize(size);
  return out;
}

TEST(SizeSweep, BuffersAroundEverySizeThresholdDecodeCheckAndCompress) {
  constexpr std::uint64_t kMiB = 1024 * 1024;
  const auto page = static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE));
  struct Layout {
    PixelLayout layout;
    int channels;
  };
  TempFolder temp;
  int made = 0;
  for (const Layout source : {Layout{PixelLayout::Luma8, 1}, Layout{PixelLayout::Rgb8, 3},
                              Layout{PixelLayout::Rgba8, 4}}) {
    // The sizes are hit by the source's own buffer and by the RGB (JPEG) and RGBA (PNG) buffers a
    // compress converts it into.
    for (const int hit : {1, 3, 4}) {
      if (hit == 1 && source.channels != 1) continue;
      for (const std::uint64_t threshold : {kMiB, 2 * kMiB, 4 * kMiB, 8 * kMiB}) {
        for (const auto [bytes, step] :
             {std::pair{threshold - 1, -1}, {threshold, 1}, {threshold + page, 1}}) {
          const Size size = nearest(bytes, hit, step);
          const std::string label = std::to_string(size.width) + "x" + std::to_string(size.height) +
                                    "x" + std::to_string(source.channels);
          SCOPED_TRACE(label);
          const std::string name = "sweep-" + std::to_string(++made) + ".png";
          temp.write(name, png_of(gradient(size, source.layout)));

          const Result<imaging::Image> decoded = open_and_decode(temp.path(name));
          ASSERT_TRUE(decoded) << decoded.error();
          EXPECT_EQ(decoded->width, size.width);
          EXPECT_EQ(decoded->height, size.height);

          Target target;
          target.maxKb = 100000;
          const Result<CheckReport> report = check_against_target(temp.path(name), target);
          ASSERT_TRUE(report) << report.error();
          EXPECT_TRUE(report->pass);
          EXPECT_EQ(report->width, size.width);

          for (const OutFormat format : {OutFormat::Png, OutFormat::Jpeg}) {
            Options options;
            options.maxKb = 100000;
            options.format = format;
            const Result<CompressRow> row = process_file(temp.path(name), std::nullopt, options);
            ASSERT_TRUE(row) << row.error();
            const std::string written = TempFolder::read(row->output);
            const std::span<const std::uint8_t> bytes_out(
                reinterpret_cast<const std::uint8_t*>(written.data()), written.size());
            const auto back = format == OutFormat::Png ? probe::decode_png(bytes_out)
                                                       : probe::decode_jpeg(bytes_out);
            ASSERT_TRUE(back);
            EXPECT_EQ(back->width, size.width);
            EXPECT_EQ(back->height, size.height);
            std::filesystem::remove(row->output);
          }
          std::filesystem::remove(temp.path(name));
        }
      }
    }
  }
}

}  // namespace
}  // namespace zorva
