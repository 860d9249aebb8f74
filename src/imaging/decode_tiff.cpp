// TIFF through libtiff's RGBA reader: either byte order, every compression libtiff was built
// with, 1- to 16-bit samples, palette, greyscale, RGB, YCbCr and CMYK; the first page.
#include <tiffio.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

#include "imaging/decoders.h"

namespace zorva::imaging::detail {

namespace {

struct TiffInput {
  Bytes bytes;
  toff_t pos = 0;
  std::string error;
};

tmsize_t read_input(thandle_t handle, void* out, tmsize_t size) {
  auto* input = static_cast<TiffInput*>(handle);
  if (size <= 0 || input->pos >= input->bytes.size()) return 0;
  const std::size_t count =
      std::min(static_cast<std::size_t>(size), input->bytes.size() - input->pos);
  std::memcpy(out, input->bytes.data() + input->pos, count);
  input->pos += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t refuse_write(thandle_t, void*, tmsize_t) { return -1; }

toff_t seek_input(thandle_t handle, toff_t offset, int whence) {
  auto* input = static_cast<TiffInput*>(handle);
  const toff_t base = whence == SEEK_CUR   ? input->pos
                      : whence == SEEK_END ? input->bytes.size()
                                           : 0;
  input->pos = base + offset;
  return input->pos;
}

int close_input(thandle_t) { return 0; }
toff_t size_of_input(thandle_t handle) { return static_cast<TiffInput*>(handle)->bytes.size(); }

// libtiff's messages for this handle; the first error is the one worth showing.
int on_error(TIFF*, void* user, const char* module, const char* format, va_list args) {
  auto* input = static_cast<TiffInput*>(user);
  if (input->error.empty()) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    input->error = text;
  }
  return 1;
}

int on_warning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// libtiff's raster holds premultiplied alpha; the Image holds straight alpha.
void unpack_raster(Image& image, bool alpha) {
  auto* packed = reinterpret_cast<const std::uint32_t*>(image.data.data());
  std::uint8_t* out = image.data.data();
  const std::size_t pixels = std::size_t{image.width} * image.height;
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint32_t p = packed[i];
    const std::uint8_t rgba[4] = {
        static_cast<std::uint8_t>(TIFFGetR(p)), static_cast<std::uint8_t>(TIFFGetG(p)),
        static_cast<std::uint8_t>(TIFFGetB(p)), static_cast<std::uint8_t>(TIFFGetA(p))};
    const int a = rgba[3];
    for (int c = 0; c < 3; ++c) {
      *out++ = (alpha && a != 0 && a != 255)
                   ? static_cast<std::uint8_t>(std::min(255, (rgba[c] * 255 + a / 2) / a))
                   : rgba[c];
    }
    if (alpha) *out++ = rgba[3];
  }
  if (!alpha) {
    image.layout = PixelLayout::Rgb8;
    image.data.resize(pixels * 3);
  }
}

// Checks the first image's sides, as its directory declares them, against the cap before libtiff
// reads the directory: libtiff cuts a large uncompressed strip into one strip every few rows and
// sizes its tables by the declared height, which costs a bomb's time and memory before the
// raster is ever checked. A directory that cannot be read here is left to libtiff to report.
Result<void> check_declared_size(Bytes bytes) {
  ByteReader in(bytes);
  const bool big_endian = in.le16() == 0x4d4d;
  const bool big_tiff = in.u16(big_endian) == 43;  // 8-byte offsets and counts
  const auto u64 = [&](ByteReader& from) {
    const std::uint64_t first = from.u32(big_endian), second = from.u32(big_endian);
    return big_endian ? first << 32 | second : second << 32 | first;
  };
  if (big_tiff) in.skip(4);
  ByteReader directory(bytes, big_tiff ? u64(in) : in.u32(big_endian));
  const std::uint64_t entries = big_tiff ? u64(directory) : directory.u16(big_endian);
  std::uint64_t width = 0, height = 0;
  for (std::uint64_t i = 0; i < entries && directory.ok(); ++i) {
    const std::uint16_t tag = directory.u16(big_endian);
    const std::uint16_t type = directory.u16(big_endian);
    directory.skip(big_tiff ? 8 : 4);  // the value count
    ByteReader value(directory.take(big_tiff ? 8 : 4));
    const std::uint64_t number = type == 3    ? value.u16(big_endian)
                                 : type == 4  ? value.u32(big_endian)
                                 : type == 16 ? u64(value)
                                              : 0;
    if (tag == 256) width = number;
    if (tag == 257) height = number;
  }
  if (width == 0 || height == 0) return {};
  if (width > UINT32_MAX || height > UINT32_MAX) return fail("the TIFF image is too large");
  return check_image_size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                          PixelLayout::Rgba8);
}

// Strips or tiles coded as JPEG share the bound of a JPEG file's scans, counted over the whole
// image: libtiff decodes each one's scans by itself and limits only their number per strip.
Result<void> check_jpeg_scans(TIFF* tiff, Bytes bytes) {
  std::uint16_t compression = COMPRESSION_NONE;
  TIFFGetFieldDefaulted(tiff, TIFFTAG_COMPRESSION, &compression);
  if (compression != COMPRESSION_JPEG) return {};
  JpegScanWork whole;
  for (std::uint32_t i = 0, count = TIFFNumberOfStrips(tiff); i < count; ++i) {
    const std::uint64_t offset = TIFFGetStrileOffset(tiff, i);
    if (offset >= bytes.size()) continue;
    const std::uint64_t size =
        std::min<std::uint64_t>(TIFFGetStrileByteCount(tiff, i), bytes.size() - offset);
    whole.add(jpeg_scan_work(bytes.subspan(offset, size)));
  }
  return check_jpeg_passes(whole);
}

}  // namespace

Result<Decoded> decode_tiff(Bytes bytes) {
  if (Result<void> checked = check_declared_size(bytes); !checked) return fail(checked.error());
  TiffInput input;
  input.bytes = bytes;
  std::unique_ptr<TIFFOpenOptions, decltype(&TIFFOpenOptionsFree)> options(TIFFOpenOptionsAlloc(),
                                                                           TIFFOpenOptionsFree);
  TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(kMaxAllocationBytes));
  TIFFOpenOptionsSetErrorHandlerExtR(options.get(), on_error, &input);
  TIFFOpenOptionsSetWarningHandlerExtR(options.get(), on_warning, &input);
  // "m": read through the callbacks only, never a memory map. Damaged data stops the read (the
  // 1 given to TIFFRGBAImageBegin) instead of leaving holes in the picture.
  std::unique_ptr<TIFF, decltype(&TIFFClose)> tiff(
      TIFFClientOpenExt("image", "rm", &input, read_input, refuse_write, seek_input, close_input,
                        size_of_input, nullptr, nullptr, options.get()),
      TIFFClose);
  const auto failure = [&](const char* fallback) {
    return fail(input.error.empty() ? fallback : input.error);
  };
  if (!tiff) return failure("not a readable TIFF file");
  if (Result<void> bounded = check_jpeg_scans(tiff.get(), bytes); !bounded) {
    return fail(bounded.error());
  }

  char message[1024] = "";
  TIFFRGBAImage reader;
  if (!TIFFRGBAImageOK(tiff.get(), message) ||
      !TIFFRGBAImageBegin(&reader, tiff.get(), 1, message)) {
    return fail(message[0] != '\0' ? std::string(message) : input.error);
  }
  std::unique_ptr<TIFFRGBAImage, decltype(&TIFFRGBAImageEnd)> end(&reader, TIFFRGBAImageEnd);
  // libtiff decodes a whole strip or tile (one per sample when the samples lie in planes of their
  // own) into a buffer beside the raster: a picture in one compressed strip needs twice its size.
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
  const std::uint64_t block =
      TIFFIsTiled(tiff.get()) ? TIFFTileSize64(tiff.get()) : TIFFStripSize64(tiff.get());
  const std::uint64_t planes = planar == PLANARCONFIG_SEPARATE ? reader.samplesperpixel : 1;
  Result<Image> image =
      allocate_image(reader.width, reader.height, PixelLayout::Rgba8, 0, block * planes);
  if (!image) return fail(image.error());
  // Rows as stored; the Orientation tag is applied afterwards like any EXIF orientation.
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_ORIENTATION, &orientation);
  reader.req_orientation = ORIENTATION_TOPLEFT;
  reader.orientation = ORIENTATION_TOPLEFT;
  if (!TIFFRGBAImageGet(&reader, reinterpret_cast<std::uint32_t*>(image->data.data()), reader.width,
                        reader.height)) {
    return failure("the TIFF image data could not be read");
  }
  unpack_raster(*image, reader.alpha != 0);
  return Decoded{std::move(*image), orientation};
}

}  // namespace zorva::imaging::detail
