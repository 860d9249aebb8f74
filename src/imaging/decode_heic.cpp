// HEIC/HEIF through libheif: the primary image as 8-bit straight RGBA. Each failure is reported
// with the step it happened in, so the caller can word it.
#include <libheif/heif.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "imaging/convert.h"
#include "imaging/decode.h"

namespace zorva::imaging {

namespace {

// "description (0xCCCCSSSS)": libheif's code in the upper half, its sub-code in the lower.
std::string describe(const heif_error& error) {
  char code[16];
  std::snprintf(code, sizeof code, "(0x%04X%04X)", static_cast<unsigned>(error.code) & 0xffff,
                static_cast<unsigned>(error.subcode) & 0xffff);
  std::string text = error.message != nullptr ? error.message : "";
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
  return text.empty() ? std::string(code) : text + " " + code;
}

template <class T, void (*Release)(T*)>
struct Releaser {
  void operator()(T* object) const { Release(object); }
};
template <class T, void (*Release)(T*)>
using Owned = std::unique_ptr<T, Releaser<T, Release>>;

void release_handle(heif_image_handle* handle) { heif_image_handle_release(handle); }
void release_image(heif_image* image) { heif_image_release(image); }

// The formats the system imaging component decodes without extensions besides HEIF.
bool is_system_format(ImageFormat format) {
  switch (format) {
    case ImageFormat::Png:
    case ImageFormat::Jpeg:
    case ImageFormat::Gif:
    case ImageFormat::Tiff:
    case ImageFormat::Bmp:
    case ImageFormat::Ico:
    case ImageFormat::Dds:
    case ImageFormat::Webp:
      return true;
    default:
      return false;
  }
}

// Something other than a regular file: a pipe waits for a writer for ever, and a folder reads as
// a stream without end, in which the HEIF reader goes on looking for boxes.
bool is_not_a_regular_file(const std::string& path) {
  using std::filesystem::file_type;
  std::error_code ignored;
  const file_type type = std::filesystem::status(path, ignored).type();
  // A missing or unreachable path is left to the reader, which names the failure itself.
  return type != file_type::regular && type != file_type::not_found && type != file_type::none;
}

// A file that holds one of the system formats, or nothing when it holds something else.
std::optional<std::vector<std::uint8_t>> read_system_format_file(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<std::uint8_t> bytes(kDetectBytes);
  if (!file.read(reinterpret_cast<char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size())) &&
      !file.eof()) {
    return std::nullopt;
  }
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  const std::optional<ImageFormat> format = detect_format(bytes);
  if (!format || !is_system_format(*format)) return std::nullopt;
  file.clear();
  const std::streamoff size = file.seekg(0, std::ios::end).tellg();
  // A file too large to hold in one allocation reads as empty, which no decoder accepts.
  if (size < 0 || static_cast<std::uint64_t>(size) > kMaxAllocationBytes)
    return std::vector<std::uint8_t>{};
  bytes.resize(static_cast<std::size_t>(size));
  file.seekg(0).read(reinterpret_cast<char*>(bytes.data()), size);
  bytes.resize(static_cast<std::size_t>(file.gcount()));
  return bytes;
}

// libheif's own limit on the sides of every image it reads, tiles and grids included: the side of
// the largest square picture whose RGBA fits the cap.
constexpr int kLargestSide = 11585;

// The primary image's declared size (a grid's whole size) against the budget, before anything is
// decoded: libheif holds its decoded planes and its RGBA conversion, and the RGBA is then copied
// into the image returned.
Result<void> check_declared_size(const heif_image_handle* handle) {
  const int width = heif_image_handle_get_width(handle);
  const int height = heif_image_handle_get_height(handle);
  if (width <= 0 || height <= 0) return {};  // left to the decoder, which refuses it
  const std::uint64_t sample = heif_image_handle_get_luma_bits_per_pixel(handle) > 8 ? 2 : 1;
  // Plane samples per two pixels: grey 2, colour 3 (the 4:2:0 that cameras write; libheif does not
  // tell the subsampling before decoding); alpha 2 more.
  std::uint64_t halves = heif_image_handle_get_chroma_bits_per_pixel(handle) < 0 ? 2 : 3;
  if (heif_image_handle_has_alpha_channel(handle)) halves += 2;
  const auto w = static_cast<std::uint64_t>(width);
  const std::uint64_t planes_per_row = (w * halves * sample + 1) / 2;
  return check_image_size(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height),
                          PixelLayout::Rgba8, planes_per_row + 4 * w);
}

}  // namespace

std::optional<Image> decode_heic(const std::string& path, HeicError& error) {
  auto failed = [&](HeicStep step, std::string detail) {
    error = {step, std::move(detail)};
    return std::nullopt;
  };
  if (is_not_a_regular_file(path)) {
    return failed(HeicStep::Decoder, describe({heif_error_Unsupported_filetype,
                                               heif_suberror_Unspecified, "not a regular file"}));
  }
  if (std::optional<std::vector<std::uint8_t>> other = read_system_format_file(path)) {
    Result<Image> image = decode_image(*other, std::nullopt, Orientation::Ignore);
    if (!image) return failed(HeicStep::Decoder, image.error());
    // Narrower pixels are widened into a second buffer, which must fit beside the image.
    if (bytes_per_pixel(image->layout) < 4) {
      Result<void> fits = check_image_size(image->width, image->height, PixelLayout::Rgba8);
      if (!fits) return failed(HeicStep::Buffer, fits.error());
    }
    return to_rgba8(std::move(*image));
  }
  Owned<heif_context, heif_context_free> context(heif_context_alloc());
  if (!context) return failed(HeicStep::Context, "the HEIF library could not start");
  heif_context_set_maximum_image_size_limit(context.get(), kLargestSide);
  heif_error status = heif_context_read_from_file(context.get(), path.c_str(), nullptr);
  if (status.code == heif_error_Memory_allocation_error &&
      status.subcode == heif_suberror_Security_limit_exceeded) {
    return failed(HeicStep::Buffer, describe(status));
  }
  if (status.code != heif_error_Ok) return failed(HeicStep::Decoder, describe(status));

  heif_image_handle* raw_handle = nullptr;
  status = heif_context_get_primary_image_handle(context.get(), &raw_handle);
  Owned<heif_image_handle, release_handle> handle(raw_handle);
  if (status.code != heif_error_Ok) return failed(HeicStep::PrimaryImage, describe(status));
  if (Result<void> fits = check_declared_size(handle.get()); !fits)
    return failed(HeicStep::Buffer, fits.error());

  Owned<heif_decoding_options, heif_decoding_options_free> options(heif_decoding_options_alloc());
  if (!options) return failed(HeicStep::Options, "decoding options could not be created");
  options->ignore_transformations = 1;  // the picture as stored, like the stored EXIF case
  options->convert_hdr_to_8bit = 1;
  heif_image* raw_image = nullptr;
  status = heif_decode_image(handle.get(), &raw_image, heif_colorspace_RGB,
                             heif_chroma_interleaved_RGBA, options.get());
  Owned<heif_image, release_image> decoded(raw_image);
  if (status.code != heif_error_Ok) {
    // No decoder for the image's coding is the same failure as a missing system codec.
    const bool no_codec = status.code == heif_error_Unsupported_feature &&
                          status.subcode == heif_suberror_Unsupported_codec;
    return failed(no_codec ? HeicStep::Decoder : HeicStep::Decode, describe(status));
  }

  const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
  const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
  if (width <= 0 || height <= 0) return failed(HeicStep::Size, "the decoded image has no size");
  if (width > 1073741823) return failed(HeicStep::TooLarge, "");
  // The whole picture must fit one buffer whose size a 32-bit count can hold.
  const std::uint64_t row = std::uint64_t(width) * 4;
  const std::uint64_t total = row * std::uint64_t(height);
  if (total > UINT32_MAX) return failed(HeicStep::Buffer, "the image needs more than 4 GiB");

  int stride = 0;
  const std::uint8_t* plane =
      heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
  if (plane == nullptr) return failed(HeicStep::Plane, "the decoded pixels are not available");
  if (stride < 0 || static_cast<std::uint64_t>(stride) < row ||
      heif_image_get_bits_per_pixel_range(decoded.get(), heif_channel_interleaved) != 8) {
    return failed(HeicStep::SizeMismatch, "");
  }
  Result<Image> image = allocate_image(static_cast<std::uint32_t>(width),
                                       static_cast<std::uint32_t>(height), PixelLayout::Rgba8);
  if (!image) return failed(HeicStep::Buffer, image.error());
  for (int y = 0; y < height; ++y) {
    std::memcpy(image->data.data() + std::size_t(y) * row,
                plane + std::size_t(y) * std::size_t(stride), row);
  }
  return std::move(*image);
}

}  // namespace zorva::imaging
