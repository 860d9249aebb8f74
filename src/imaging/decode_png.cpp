// PNG through libpng. An animated PNG presents its default image, which is its first frame.
#include <png.h>

#include <bit>
#include <csetjmp>
#include <cstring>
#include <vector>

#include "imaging/decoders.h"

namespace zorva::imaging::detail {

namespace {

// Everything the read keeps lives here, outside the function that libpng may longjmp out of.
struct PngInput {
  Bytes bytes;
  std::size_t pos = 0;
  std::string error;
  Decoded decoded;
  std::vector<png_bytep> rows;
};

void on_error(png_structp png, png_const_charp message) {
  static_cast<PngInput*>(png_get_error_ptr(png))->error = message;
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_input(png_structp png, png_bytep out, png_size_t length) {
  auto* input = static_cast<PngInput*>(png_get_io_ptr(png));
  if (length > input->bytes.size() - input->pos) png_error(png, "the PNG data ends early");
  if (length > 0) std::memcpy(out, input->bytes.data() + input->pos, length);
  input->pos += length;
}

// Where the chunks that the file holds whole end: at its end, or at the first chunk whose declared
// length runs past it. libpng allocates some chunks (eXIf) by their declared length before reading
// them, so a cut-off or lying chunk must end the input before it rather than be allocated; libpng
// then meets the end of the data there, as it would have on reading that chunk.
std::size_t complete_chunks_end(Bytes bytes) {
  ByteReader in(bytes, 8);        // past the signature
  while (in.remaining() >= 12) {  // a chunk's length, type and CRC
    const std::size_t start = in.position();
    const std::uint32_t length = in.be32();
    const Bytes type = in.take(4);
    if (length > in.remaining() - 4) return start;
    if (std::memcmp(type.data(), "IEND", 4) == 0) break;
    in.skip(std::size_t{length} + 4);
  }
  return bytes.size();
}

PixelLayout layout_for(int channels, int bit_depth) {
  static constexpr PixelLayout k8[] = {PixelLayout::Luma8, PixelLayout::LumaA8, PixelLayout::Rgb8,
                                       PixelLayout::Rgba8};
  static constexpr PixelLayout k16[] = {PixelLayout::Luma16, PixelLayout::LumaA16,
                                        PixelLayout::Rgb16, PixelLayout::Rgba16};
  return bit_depth == 16 ? k16[channels - 1] : k8[channels - 1];
}

bool allocate_rows(png_structp png, png_infop info, PngInput& input) {
  Result<Image> image = allocate_image(
      png_get_image_width(png, info), png_get_image_height(png, info),
      layout_for(png_get_channels(png, info), png_get_bit_depth(png, info)), kRowPointerBytes);
  if (!image) {
    input.error = image.error();
    return false;
  }
  Image& out = input.decoded.image = std::move(*image);
  input.rows = row_pointers(out);
  return true;
}

// Everything between png_create and png_destroy. Only trivially destructible locals here: libpng
// reports errors by longjmp.
bool read_png(png_structp png, png_infop info, PngInput& input) {
  if (setjmp(png_jmpbuf(png))) return false;
  // No limit on the sides (only on the bytes they need), and none of libpng's 8 MB chunk cap
  // beyond our own allocation cap.
  png_set_user_limits(png, PNG_UINT_31_MAX, PNG_UINT_31_MAX);
  png_set_chunk_malloc_max(png, kMaxAllocationBytes);
  // That cap would let the compressed ancillary chunks (text, ICC profile) inflate to hundreds of
  // MiB each, and decoding uses none of them: every ancillary chunk but the transparency (which
  // libpng keeps anyway) and the EXIF block is skipped unread.
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
  static constexpr png_byte kExif[] = "eXIf";
  png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_AS_DEFAULT, kExif, 1);
  png_read_info(png, info);

  const int color_type = png_get_color_type(png, info);
  const int depth = png_get_bit_depth(png, info);
  const bool transparency = png_get_valid(png, info, PNG_INFO_tRNS) != 0;
  // libpng sizes its row buffers from the declared width when the transformations are applied
  // below, so the image these transformations give is checked against the cap first.
  const int channels = (color_type == PNG_COLOR_TYPE_PALETTE ? 3 : png_get_channels(png, info)) +
                       (transparency ? 1 : 0);
  if (Result<void> fits =
          check_image_size(png_get_image_width(png, info), png_get_image_height(png, info),
                           layout_for(channels, depth), kRowPointerBytes);
      !fits) {
    input.error = fits.error();
    return false;
  }
  if (color_type == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
  if (color_type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
  if (transparency) png_set_tRNS_to_alpha(png);
  if (depth == 16 && std::endian::native == std::endian::little) png_set_swap(png);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);

  if (!allocate_rows(png, info, input)) return false;
  png_read_image(png, input.rows.data());

  // An eXIf chunk may follow the image data; a damaged tail only costs the orientation.
  if (setjmp(png_jmpbuf(png))) return true;
  png_read_end(png, info);
  png_uint_32 exif_size = 0;
  png_bytep exif = nullptr;
  if (png_get_eXIf_1(png, info, &exif_size, &exif) && exif != nullptr) {
    input.decoded.orientation = exif_orientation(Bytes(exif, exif_size));
  }
  return true;
}

}  // namespace

Result<Decoded> decode_png(Bytes bytes) {
  PngInput input;
  input.bytes = bytes.first(complete_chunks_end(bytes));
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &input, on_error, on_warning);
  if (png == nullptr) return fail("libpng could not start");
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return fail("libpng could not start");
  }
  png_set_read_fn(png, &input, read_input);
  const bool ok = read_png(png, info, input);
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return fail(input.error);
  return std::move(input.decoded);
}

}  // namespace zorva::imaging::detail
