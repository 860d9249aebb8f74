// WebP through libwebp: lossy, lossless, with alpha, and the first frame of an animation.
#include <webp/decode.h>
#include <webp/demux.h>

#include <cstring>
#include <memory>

#include "imaging/decoders.h"

namespace zorva::imaging::detail {

namespace {

std::string status_text(VP8StatusCode status) {
  switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY:
      return "out of memory";
    case VP8_STATUS_INVALID_PARAM:
      return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR:
      return "bitstream error";
    case VP8_STATUS_UNSUPPORTED_FEATURE:
      return "unsupported feature";
    case VP8_STATUS_NOT_ENOUGH_DATA:
      return "not enough data";
    default:
      return "WebP decoding failed";
  }
}

int orientation_of(const WebPData& data) {
  std::unique_ptr<WebPDemuxer, decltype(&WebPDemuxDelete)> demux(WebPDemux(&data), WebPDemuxDelete);
  if (!demux) return 1;
  WebPChunkIterator chunk;
  int orientation = 1;
  if (WebPDemuxGetChunk(demux.get(), "EXIF", 1, &chunk)) {
    orientation = exif_orientation(Bytes(chunk.chunk.bytes, chunk.chunk.size));
    WebPDemuxReleaseChunkIterator(&chunk);
  }
  return orientation;
}

// The first frame of an animation, composed on its canvas.
Result<Image> first_frame(const WebPData& data, Image image) {
  WebPAnimDecoderOptions options;
  WebPAnimDecoderOptionsInit(&options);
  options.color_mode = MODE_RGBA;
  options.use_threads = 0;
  std::unique_ptr<WebPAnimDecoder, decltype(&WebPAnimDecoderDelete)> decoder(
      WebPAnimDecoderNew(&data, &options), WebPAnimDecoderDelete);
  if (!decoder) return fail("the WebP animation could not be read");
  WebPAnimInfo info;
  std::uint8_t* pixels = nullptr;
  int timestamp = 0;
  if (!WebPAnimDecoderGetInfo(decoder.get(), &info) || info.canvas_width != image.width ||
      info.canvas_height != image.height ||
      !WebPAnimDecoderGetNext(decoder.get(), &pixels, &timestamp)) {
    return fail("the first WebP frame could not be decoded");
  }
  std::memcpy(image.data.data(), pixels, image.data.size());
  return image;
}

}  // namespace

Result<Decoded> decode_webp(Bytes bytes) {
  WebPBitstreamFeatures features;
  const VP8StatusCode status = WebPGetFeatures(bytes.data(), bytes.size(), &features);
  if (status != VP8_STATUS_OK) return fail(status_text(status));
  const bool alpha = features.has_alpha || features.has_animation;
  const auto width = static_cast<std::uint64_t>(features.width);
  // libwebp's own buffers as large as the image: the animation decoder composes the frame on two
  // RGBA canvases (the frame, and the one before it as disposed); a lossless image is decoded
  // whole into 32-bit ARGB, with a few cache rows beside it, before it is written out; a lossy
  // one's alpha is a plane of a byte a pixel.
  constexpr std::uint64_t kLosslessCacheRows = 32;
  std::uint64_t own_per_row = 0, own_beside = 0;
  if (features.has_animation) {
    own_per_row = 2 * 4 * width;
  } else if (features.format == 2) {
    own_per_row = 4 * width;
    own_beside = 4 * width * kLosslessCacheRows;
  } else if (features.has_alpha) {
    own_per_row = width;
  }
  Result<Image> image = allocate_image(
      static_cast<std::uint32_t>(features.width), static_cast<std::uint32_t>(features.height),
      alpha ? PixelLayout::Rgba8 : PixelLayout::Rgb8, own_per_row, own_beside);
  if (!image) return fail(image.error());
  const WebPData data{bytes.data(), bytes.size()};
  Decoded decoded{Image{}, orientation_of(data)};
  if (features.has_animation) {
    Result<Image> frame = first_frame(data, std::move(*image));
    if (!frame) return fail(frame.error());
    decoded.image = std::move(*frame);
    return decoded;
  }

  WebPDecoderConfig config;
  WebPInitDecoderConfig(&config);
  config.output.colorspace = alpha ? MODE_RGBA : MODE_RGB;
  config.output.is_external_memory = 1;
  config.output.u.RGBA.rgba = image->data.data();
  config.output.u.RGBA.stride = static_cast<int>(image->row_bytes());
  config.output.u.RGBA.size = image->data.size();
  const VP8StatusCode decode_status = WebPDecode(bytes.data(), bytes.size(), &config);
  WebPFreeDecBuffer(&config.output);
  if (decode_status != VP8_STATUS_OK) return fail(status_text(decode_status));
  decoded.image = std::move(*image);
  return decoded;
}

}  // namespace zorva::imaging::detail
