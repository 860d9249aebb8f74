#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <string>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/encoders.h"

namespace zorva::imaging {
namespace {

// libjpeg reports errors by calling error_exit, which must not return: it jumps back to the
// encoder with the library's message kept.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void on_error(j_common_ptr cinfo) {
  auto* errors = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, errors->message);
  std::longjmp(errors->jump, 1);
}

// Writes straight into a growing byte vector, so the file is not copied once more at the end.
struct VectorDestination {
  jpeg_destination_mgr pub;
  Bytes* out;
  std::uint64_t stop_above;
  bool stopped = false;
};

constexpr std::size_t kChunk = 64 * 1024;

// Makes the buffer `size` bytes long; false when memory runs out. No exception may cross libjpeg.
bool grow(VectorDestination& dest, std::size_t size) {
  const std::size_t used = dest.out->size();
  try {
    dest.out->resize(size);
  } catch (const std::bad_alloc&) {
    return false;
  }
  dest.pub.next_output_byte = dest.out->data() + used;
  dest.pub.free_in_buffer = size - used;
  return true;
}

void init_destination(j_compress_ptr cinfo) {
  auto& dest = *reinterpret_cast<VectorDestination*>(cinfo->dest);
  const std::size_t first =
      dest.stop_above < kChunk ? static_cast<std::size_t>(dest.stop_above) + 1 : kChunk;
  if (!grow(dest, first)) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
}

// Called with the buffer full. Past stop_above the encoding ends here; otherwise the buffer
// doubles, but no further than one byte past stop_above, so an over-long file is caught early.
boolean empty_output_buffer(j_compress_ptr cinfo) {
  auto& dest = *reinterpret_cast<VectorDestination*>(cinfo->dest);
  const std::uint64_t used = dest.out->size();
  if (used > dest.stop_above) {
    dest.stopped = true;
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
  }
  std::uint64_t next = used * 2;
  if (dest.stop_above < next) next = dest.stop_above + 1;
  if (!grow(dest, static_cast<std::size_t>(next))) ERREXIT(cinfo, JERR_OUT_OF_MEMORY);
  return TRUE;
}

void term_destination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  dest->out->resize(dest->out->size() - dest->pub.free_in_buffer);
}

enum class Outcome { Written, Stopped, Failed };

// Kept apart from anything with a destructor: longjmp skips destructors of the frames it leaves.
// What the jump must not lose (the destination's state, the message) lives in the caller.
// row_at(y) gives the start of row y, or nullptr when it will never come.
template <class RowAt>
Outcome compress(std::uint32_t width, std::uint32_t height, RowAt row_at, int quality,
                 VectorDestination& dest, ErrorManager& errors) {
  jpeg_compress_struct cinfo;
  cinfo.err = jpeg_std_error(&errors.pub);
  errors.pub.error_exit = on_error;
  if (setjmp(errors.jump)) {
    jpeg_destroy_compress(&cinfo);
    return dest.stopped ? Outcome::Stopped : Outcome::Failed;
  }
  jpeg_create_compress(&cinfo);
  dest.pub.init_destination = init_destination;
  dest.pub.empty_output_buffer = empty_output_buffer;
  dest.pub.term_destination = term_destination;
  cinfo.dest = &dest.pub;

  cinfo.image_width = width;
  cinfo.image_height = height;
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  for (int c = 0; c < 3; ++c) {  // 4:4:4
    cinfo.comp_info[c].h_samp_factor = 1;
    cinfo.comp_info[c].v_samp_factor = 1;
  }
  cinfo.write_JFIF_header = TRUE;
  cinfo.JFIF_major_version = 1;
  cinfo.JFIF_minor_version = 2;
  cinfo.density_unit = 0;
  cinfo.X_density = 1;
  cinfo.Y_density = 1;

  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW line = const_cast<JSAMPROW>(row_at(cinfo.next_scanline));
    if (line == nullptr) {
      std::snprintf(errors.message, sizeof errors.message, "the image ended before row %u",
                    cinfo.next_scanline);
      std::longjmp(errors.jump, 1);
    }
    jpeg_write_scanlines(&cinfo, &line, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return Outcome::Written;
}

template <class RowAt>
Result<Bytes> encode_rows(std::uint32_t width, std::uint32_t height, RowAt row_at,
                          std::uint8_t quality, std::uint64_t stop_above) {
  Bytes out;
  ErrorManager errors{};
  VectorDestination dest{{}, &out, stop_above};
  switch (compress(width, height, row_at, quality == 0 ? 1 : std::min<int>(quality, 100), dest,
                   errors)) {
    case Outcome::Written:
      return out;
    case Outcome::Stopped:
      out.resize(static_cast<std::size_t>(stop_above) + 1);
      return out;
    case Outcome::Failed:
      break;
  }
  return fail(std::string("jpeg encode failed: ") + errors.message);
}

}  // namespace

Result<Bytes> encode_jpeg(const Image& rgb, std::uint8_t quality, std::uint64_t stop_above) {
  const std::size_t row = rgb.row_bytes();
  const auto row_at = [&](std::uint32_t y) { return rgb.data.data() + y * row; };
  return encode_rows(rgb.width, rgb.height, row_at, quality, stop_above);
}

Result<Bytes> encode_jpeg(const RowFeed& rgb, std::uint8_t quality, std::uint64_t stop_above) {
  const auto row_at = [&](std::uint32_t y) { return rgb.row(y); };
  return encode_rows(rgb.width(), rgb.height(), row_at, quality, stop_above);
}

}  // namespace zorva::imaging
