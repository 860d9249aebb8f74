/*
 * Encodes an Image as PNG with libpng, appending the output straight to a byte vector. encode_png
 * hands a PngState to write_png. on_write appends each chunk libpng emits to state.out. on_error
 * copies the text into state.message and longjmps back to write_png's setjmp, which frees libpng's
 * structures and returns false so that encode_png can prefix the message.
 */
#include <csetjmp>
#include <cstdio>
#include <string>

#include <png.h>
#include <zlib.h>

#include "imaging/encoders.h"

namespace zorva::imaging {
namespace {

struct PngState {
  Bytes* out;
  char message[256];
};

void on_error(png_structp png, png_const_charp text) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", text);
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t length) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  state->out->insert(state->out->end(), data, data + length);
}

void on_flush(png_structp) {}

// Kept apart from anything with a destructor: libpng's errors longjmp out of its frames.
bool write_png(const Image& image, PngState& state) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  if (!png) {
    std::snprintf(state.message, sizeof state.message, "out of memory");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  // The jump target is set before any call that can fail, and a missing info struct goes through
  // the same cleanup.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &state, on_write, on_flush);
  // libpng refuses sides over a million pixels by default; the format allows 2^31 - 1.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
  // Every layout other than Rgba8 is written as RGB, so its rows must hold three bytes a pixel.
  const bool alpha = image.layout == PixelLayout::Rgba8;
  png_set_IHDR(png, info, image.width, image.height, 8,
               alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_BASE, PNG_FILTER_TYPE_BASE);
  png_write_info(png, info);
  const std::size_t row = image.row_bytes();
  for (std::uint32_t y = 0; y < image.height; ++y) {
    png_write_row(png, const_cast<png_bytep>(image.data.data() + y * row));
  }
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

Result<Bytes> encode_png(const Image& image) {
  Bytes out;
  // This reserves a guess of half the raw pixels plus 1024 bytes; the vector still grows past it
  // when needed.
  out.reserve(image.data.size() / 2 + 1024);
  PngState state{&out, {}};
  if (!write_png(image, state)) return fail(std::string("png encode failed: ") + state.message);
  return out;
}

}  // namespace zorva::imaging
