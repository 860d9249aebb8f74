#include <algorithm>
#include <string>

#include <webp/encode.h>

#include "imaging/encoders.h"

namespace zorva::imaging {
namespace {

std::string webp_error_text(WebPEncodingError error) {
  switch (error) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
      return "out of memory while writing";
    case VP8_ENC_ERROR_BAD_DIMENSION:
      return "bad picture dimensions";
    case VP8_ENC_ERROR_PARTITION0_OVERFLOW:
      return "first partition too large";
    case VP8_ENC_ERROR_PARTITION_OVERFLOW:
      return "partition too large";
    case VP8_ENC_ERROR_BAD_WRITE:
      return "write failed";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
      return "file too large";
    default:
      return "error " + std::to_string(static_cast<int>(error));
  }
}

}  // namespace

static_assert(kWebpMaxSide == WEBP_MAX_DIMENSION);

std::uint64_t webp_encode_bytes(std::uint32_t width, std::uint32_t height, std::uint64_t length) {
  const std::uint64_t pixels = std::uint64_t{width} * height;
  const std::uint64_t macroblocks = ((std::uint64_t{width} + 15) / 16) * ((height + 15) / 16);
  // 4:2:0 planes, a little per macroblock, and per byte of the file the tokens libwebp keeps for
  // the whole frame before writing it (about 24 measured on noise, where they are most). No file
  // reaches 1.25 bytes a pixel.
  constexpr std::uint64_t kPerMacroblock = 64, kPerFileByte = 25, kFixed = 1 << 20;
  const std::uint64_t longest = std::min(length, pixels + pixels / 4);
  return pixels * 3 / 2 + macroblocks * kPerMacroblock + longest * kPerFileByte + kFixed;
}

Result<Bytes> encode_webp(const Image& rgb, std::uint8_t quality) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) return fail("webp encode failed: library version mismatch");
  config.lossless = 0;
  config.alpha_compression = 1;
  config.quality = static_cast<float>(quality);
  // A second thread for the analysis pass: the same file, sooner.
  config.thread_level = 1;

  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return fail("webp encode failed: library version mismatch");
  // Imported straight into the YUV planes the lossy encoder works on: the same file as from an
  // ARGB copy, without the 4 bytes a pixel that copy takes.
  picture.use_argb = 0;
  picture.width = static_cast<int>(rgb.width);
  picture.height = static_cast<int>(rgb.height);
  if (rgb.width > kWebpMaxSide || rgb.height > kWebpMaxSide) {
    return fail("webp encode failed: bad picture dimensions");
  }
  if (!WebPPictureImportRGB(&picture, rgb.data.data(), static_cast<int>(rgb.row_bytes()))) {
    WebPPictureFree(&picture);
    return fail("webp encode failed: could not import the picture");
  }
  if (!WebPValidateConfig(&config)) {
    WebPPictureFree(&picture);
    return fail("webp encode failed: invalid configuration");
  }
  WebPMemoryWriter writer;
  WebPMemoryWriterInit(&writer);
  picture.writer = WebPMemoryWrite;
  picture.custom_ptr = &writer;
  const bool encoded = WebPEncode(&config, &picture);
  const WebPEncodingError error = picture.error_code;
  WebPPictureFree(&picture);
  if (!encoded) {
    WebPMemoryWriterClear(&writer);
    return fail("webp encode failed: " + webp_error_text(error));
  }
  Bytes out(writer.mem, writer.mem + writer.size);
  WebPMemoryWriterClear(&writer);
  return out;
}

}  // namespace zorva::imaging
