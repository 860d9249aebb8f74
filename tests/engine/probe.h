// Test helpers: pictures to encode, and decoders that read encoded bytes back with the codec
// libraries directly, so tests check real files rather than the engine's own view of them.
#pragma once

#include <csetjmp>
#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/decode.h>

#include "imaging/image.h"

namespace zorva::probe {

// Pixels as read back by a codec library: width × height × channels bytes, rows packed with no
// padding.
struct Decoded {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int channels = 0;
  std::vector<std::uint8_t> pixels;
};

// A smooth gradient with some noise: compresses like a photo, so size searches have work to do.
inline imaging::Image photo(std::uint32_t w, std::uint32_t h,
                            imaging::PixelLayout layout = imaging::PixelLayout::Rgb8,
                            unsigned seed = 1) {
  auto image = *imaging::allocate_image(w, h, layout);
  const int channels = imaging::channel_count(layout);
  // A fixed seed gives the same picture on every run; another seed gives different noise.
  std::mt19937 random(seed);
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < channels; ++c) {
        // A gradient of 0 to 255 across x, plus up to 96 down y, with each channel offset by 60,
        // wrapped modulo 256, then noise from −20 to +20 clamped to 0–255; max(1u, w - 1) keeps a
        // one-pixel width from dividing by zero.
        const int v =
            static_cast<int>((x * 255 / std::max(1u, w - 1) + y * 97 / std::max(1u, h) + c * 60) %
                             256) +
            static_cast<int>(random() % 41) - 20;
        image.data[(static_cast<std::size_t>(y) * w + x) * channels + c] =
            static_cast<std::uint8_t>(std::clamp(v, 0, 255));
      }
  return image;
}

inline std::optional<Decoded> decode_jpeg(std::span<const std::uint8_t> bytes) {
  // libjpeg calls error_exit on fatal errors and needs it not to return; pub comes first so c->err
  // can be cast back to Errors to reach the jump buffer.
  struct Errors {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
  } errors;
  jpeg_decompress_struct cinfo;
  cinfo.err = jpeg_std_error(&errors.pub);
  // A lambda without captures converts to the plain function pointer libjpeg expects; the longjmp
  // lands in the setjmp below.
  errors.pub.error_exit = [](j_common_ptr c) {
    std::longjmp(reinterpret_cast<Errors*>(c->err)->jump, 1);
  };
  Decoded out;
  // setjmp returns nonzero only when reached from a libjpeg error, and then the decoder is
  // destroyed and nothing is returned.
  if (setjmp(errors.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return std::nullopt;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, bytes.data(), bytes.size());
  jpeg_read_header(&cinfo, TRUE);
  // Asking for RGB output makes libjpeg convert the stored colours, so any Decoded returned here
  // has three channels.
  cinfo.out_color_space = JCS_RGB;
  jpeg_start_decompress(&cinfo);
  out.width = cinfo.output_width;
  out.height = cinfo.output_height;
  out.channels = 3;
  out.pixels.resize(static_cast<std::size_t>(out.width) * out.height * 3);
  while (cinfo.output_scanline < cinfo.output_height) {
    // Each row is read straight into its own place in pixels, one scanline per call.
    JSAMPROW row =
        out.pixels.data() + static_cast<std::size_t>(cinfo.output_scanline) * out.width * 3;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return out;
}

inline std::optional<Decoded> decode_png(std::span<const std::uint8_t> bytes) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  // The header read fills width, height and format; PNG_IMAGE_SIZE then gives the buffer size for
  // that format with packed rows.
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) return std::nullopt;
  Decoded out{
      image.width, image.height, static_cast<int>(PNG_IMAGE_SAMPLE_CHANNELS(image.format)), {}};
  out.pixels.resize(PNG_IMAGE_SIZE(image));
  // A row stride of 0 asks for packed rows in the format read from the file, so channels reflects
  // the file's own layout.
  if (!png_image_finish_read(&image, nullptr, out.pixels.data(), 0, nullptr)) return std::nullopt;
  return out;
}

inline std::optional<Decoded> decode_webp(std::span<const std::uint8_t> bytes) {
  int w = 0, h = 0;
  // The buffer belongs to libwebp: it is copied into out and then released with WebPFree.
  std::uint8_t* rgb = WebPDecodeRGB(bytes.data(), bytes.size(), &w, &h);
  if (!rgb) return std::nullopt;
  Decoded out{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), 3,
              std::vector<std::uint8_t>(rgb, rgb + static_cast<std::size_t>(w) * h * 3)};
  WebPFree(rgb);
  return out;
}

// Little-endian 16- and 32-bit numbers at an offset.
inline std::uint32_t le(std::span<const std::uint8_t> b, std::size_t at, int n) {
  std::uint32_t v = 0;
  // Builds the value from the highest byte down: bytes 0x36 0x00 with n = 2 give 0x0036 = 54.
  for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

inline std::optional<Decoded> decode_bmp(std::span<const std::uint8_t> b) {
  // Accepts only uncompressed 24-bit files: bits per pixel at offset 28 and compression at 30,
  // inside the 54 bytes of the two headers.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || le(b, 28, 2) != 24 || le(b, 30, 4) != 0)
    return std::nullopt;
  Decoded out{le(b, 18, 4), le(b, 22, 4), 3, {}};
  // Rows are padded to a multiple of 4 bytes, so a width of 5 gives 15 bytes rounded up to 16;
  // pixel data starts at the offset stored at byte 10.
  const std::size_t stride = (out.width * 3 + 3) / 4 * 4, start = le(b, 10, 4);
  if (b.size() < start + stride * out.height) return std::nullopt;
  for (std::uint32_t y = 0; y < out.height; ++y)
    for (std::uint32_t x = 0; x < out.width; ++x)
      for (int c = 2; c >= 0; --c)
        out.pixels.push_back(b[start + (out.height - 1 - y) * stride + x * 3 + c]);
  return out;
}

inline std::optional<Decoded> decode_tiff(std::span<const std::uint8_t> bytes) {
  struct File {
    std::span<const std::uint8_t> data;
    std::uint64_t at = 0;
  } file{bytes};
  // libtiff reads through these callbacks over the in-memory span: writes return 0, close does
  // nothing, size is the span's size, and no mapping is offered.
  TIFF* tiff = TIFFClientOpen(
      "probe", "r", &file,
      [](thandle_t h, void* buf, tmsize_t n) -> tmsize_t {
        auto* f = static_cast<File*>(h);
        // A read is clamped to the bytes left, so a position at or past the end reads nothing.
        const auto k = std::min<std::uint64_t>(
            n, f->data.size() - std::min<std::uint64_t>(f->at, f->data.size()));
        std::memcpy(buf, f->data.data() + f->at, k);
        f->at += k;
        return static_cast<tmsize_t>(k);
      },
      [](thandle_t, void*, tmsize_t) -> tmsize_t { return 0; },
      [](thandle_t h, toff_t off, int whence) -> toff_t {
        auto* f = static_cast<File*>(h);
        // The new position is the base chosen by whence plus off, with SEEK_END based on the
        // span's size.
        f->at = (whence == SEEK_SET ? 0 : whence == SEEK_CUR ? f->at : f->data.size()) + off;
        return f->at;
      },
      [](thandle_t) { return 0; },
      [](thandle_t h) -> toff_t { return static_cast<File*>(h)->data.size(); }, nullptr, nullptr);
  if (!tiff) return std::nullopt;
  std::uint32_t w = 0, h = 0;
  std::uint16_t spp = 0, bps = 0, compression = 0, photometric = 0;
  TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &w);
  TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &h);
  TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &spp);
  TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bps);
  TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
  TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
  std::optional<Decoded> out;
  // Only uncompressed 8-bit RGB with three samples per pixel is read; any other file is closed and
  // gives nothing.
  if (spp == 3 && bps == 8 && compression == COMPRESSION_NONE && photometric == PHOTOMETRIC_RGB) {
    out = Decoded{w, h, 3, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h * 3)};
    for (std::uint32_t y = 0; y < h; ++y)
      TIFFReadScanline(tiff, out->pixels.data() + static_cast<std::size_t>(y) * w * 3, y, 0);
  }
  TIFFClose(tiff);
  return out;
}

// The payload of the first segment with this marker (FF xx), or nothing.
inline std::optional<std::span<const std::uint8_t>> jpeg_segment(std::span<const std::uint8_t> b,
                                                                 std::uint8_t marker) {
  // Starts after the 2-byte start marker; each segment is FF, a marker byte and a big-endian
  // length that counts its own two bytes.
  std::size_t at = 2;
  while (at + 4 <= b.size() && b[at] == 0xFF) {
    const std::size_t length = static_cast<std::size_t>(b[at + 2]) << 8 | b[at + 3];
    // The payload is length − 2 bytes starting right after the length field.
    if (b[at + 1] == marker) return b.subspan(at + 4, length - 2);
    // Marker DA starts the compressed data, after which segments no longer follow this layout, so
    // the search stops there.
    if (b[at + 1] == 0xDA) break;
    at += 2 + length;
  }
  return std::nullopt;
}

}  // namespace zorva::probe
