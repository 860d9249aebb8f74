/*
 * Writes an uncompressed RGB TIFF into memory through libtiff's client-open interface. A
 * MemoryFile stands in for the file: on_write stores at position, on_seek moves position and
 * on_read reads back. An error handler, registered through the open options with the same
 * MemoryFile, keeps the first message. encode_tiff checks the size, opens, sets the tags, writes
 * each row, writes the directory and closes. It fails if any step fails or an error was recorded.
 */
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include <tiffio.h>

#include "imaging/encoders.h"

namespace zorva::imaging {
namespace {

// libtiff writes through these callbacks into a byte vector it may also seek in and read back.
struct MemoryFile {
  Bytes data;
  std::uint64_t position = 0;
  std::string error;
};

tmsize_t on_read(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  if (file->position >= file->data.size()) return 0;
  // The copy is clamped to what remains: with 100 bytes, position 90 and 32 asked, 10 are copied;
  // at or past the end nothing is.
  const auto n = static_cast<tmsize_t>(std::min<std::uint64_t>(static_cast<std::uint64_t>(size),
                                                               file->data.size() - file->position));
  std::memcpy(buffer, file->data.data() + file->position, static_cast<std::size_t>(n));
  file->position += static_cast<std::uint64_t>(n);
  return n;
}

tmsize_t on_write(thandle_t handle, void* buffer, tmsize_t size) {
  auto* file = static_cast<MemoryFile*>(handle);
  const std::uint64_t end = file->position + static_cast<std::uint64_t>(size);
  // The vector grows only when a write passes its end, zero-filling any gap that a seek past the
  // end left; rewriting earlier bytes keeps the size.
  if (end > file->data.size()) file->data.resize(end);
  std::memcpy(file->data.data() + file->position, buffer, static_cast<std::size_t>(size));
  file->position = end;
  return size;
}

toff_t on_seek(thandle_t handle, toff_t offset, int whence) {
  auto* file = static_cast<MemoryFile*>(handle);
  // With SEEK_END the base is the current length, so offset 0 on a 500-byte file lands at 500.
  const std::uint64_t base = whence == SEEK_SET   ? 0
                             : whence == SEEK_CUR ? file->position
                                                  : file->data.size();
  file->position = base + offset;
  return file->position;
}

int on_close(thandle_t) { return 0; }
toff_t on_size(thandle_t handle) { return static_cast<MemoryFile*>(handle)->data.size(); }

// Keeps the first error libtiff reports for this file only, so concurrent encodes stay apart.
int on_error(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* file = static_cast<MemoryFile*>(user);
  if (file->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    file->error = text;
  }
  return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

}  // namespace

Result<Bytes> encode_tiff(const Image& rgb) {
  // This is room for headers and tags, passed as the amount beside the pixels with no per-row
  // extra.
  constexpr std::uint64_t kAroundPixels = 1024;
  // The file is as large as the pixels it holds, so it is counted with them.
  if (Result<void> fits =
          check_image_size(rgb.width, rgb.height, PixelLayout::Rgb8, 0, kAroundPixels);
      !fits) {
    return fail("tiff encode failed: " + fits.error());
  }
  MemoryFile file;
  file.data.reserve(rgb.data.size() + kAroundPixels);
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, on_error, &file);
  TIFFOpenOptionsSetWarningHandlerExtR(options, on_warning, &file);
  TIFF* tiff = TIFFClientOpenExt("memory", "w", &file, on_read, on_write, on_seek, on_close,
                                 on_size, nullptr, nullptr, options);
  TIFFOpenOptionsFree(options);
  auto failed = [&]() -> Result<Bytes> {
    return fail("tiff encode failed: " +
                (file.error.empty() ? std::string("write error") : file.error));
  };
  if (!tiff) return failed();
  // The && chain stops at the first tag libtiff refuses; a strip size request of 0 leaves the rows
  // per strip to libtiff.
  bool ok = TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, rgb.width) &&
            TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, rgb.height) &&
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3) &&
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8) &&
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB) &&
            TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_NONE) &&
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) &&
            TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tiff, 0));
  const std::size_t row = rgb.row_bytes();
  for (std::uint32_t y = 0; ok && y < rgb.height; ++y) {
    ok = TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(rgb.data.data() + y * row), y, 0) == 1;
  }
  ok = ok && TIFFWriteDirectory(tiff);
  // After a successful open the handle is closed on every path, and errors raised while closing
  // land in file.error, which is checked next.
  TIFFClose(tiff);
  if (!ok || !file.error.empty()) return failed();
  return std::move(file.data);
}

}  // namespace zorva::imaging
