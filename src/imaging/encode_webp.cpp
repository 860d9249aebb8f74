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

Result<Bytes> encode_webp(const Image& rgb, std::uint8_t quality) {
  WebPConfig config;
  if (!WebPConfigInit(&config)) return fail("webp encode failed: library version mismatch");
  config.lossless = 0;
  config.alpha_compression = 1;
  config.quality = static_cast<float>(quality);

  WebPPicture picture;
  if (!WebPPictureInit(&picture)) return fail("webp encode failed: library version mismatch");
  picture.use_argb = 1;
  picture.width = static_cast<int>(rgb.width);
  picture.height = static_cast<int>(rgb.height);
  if (rgb.width > WEBP_MAX_DIMENSION || rgb.height > WEBP_MAX_DIMENSION) {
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
