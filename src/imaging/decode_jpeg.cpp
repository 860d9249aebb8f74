// JPEG through libjpeg-turbo: baseline and progressive, greyscale, RGB and CMYK (turned to RGB).
#include <algorithm>
#include <csetjmp>
#include <cstddef>
#include <cstdio>  // jpeglib.h needs size_t and FILE declared first
#include <cstring>
#include <vector>

#include <jerror.h>
#include <jpeglib.h>

#include "imaging/decoders.h"

namespace zorva::imaging::detail {

namespace {

// Everything the read keeps lives here, outside the function that libjpeg may longjmp out of.
struct JpegInput {
  jpeg_error_mgr manager;
  jpeg_progress_mgr progress;
  std::uint64_t counted_scans = 0;
  std::jmp_buf jump;
  std::string error;
  Decoded decoded;
  std::vector<JSAMPROW> rows;
  std::vector<JSAMPLE> cmyk_row;
};

JpegInput& input_of(j_common_ptr cinfo) { return *static_cast<JpegInput*>(cinfo->client_data); }

[[noreturn]] void on_error(j_common_ptr cinfo) {
  char text[JMSG_LENGTH_MAX];
  cinfo->err->format_message(cinfo, text);
  // libjpeg asks for a backing store when its arrays would pass the memory it was given.
  input_of(cinfo).error = cinfo->err->msg_code == JERR_NO_BACKING_STORE
                              ? "the JPEG's coefficients need more memory than the image leaves "
                                "of the limit of " +
                                    std::to_string(kMaxAllocationBytes) + " bytes"
                              : std::string(text);
  std::longjmp(input_of(cinfo).jump, 1);
}

// Warnings are tolerated (real files carry small flaws), except that the data ended early: a
// truncated file is an error, not a picture with a grey bottom.
void on_message(j_common_ptr cinfo, int level) {
  if (level == -1 && cinfo->err->msg_code == JWRN_JPEG_EOF) on_error(cinfo);
}

// libjpeg reports its progress at every scan it starts reading, before it reads the scan's data.
// The scans were counted before decoding; one the count missed stops the decode rather than go
// unbounded.
void on_progress(j_common_ptr cinfo) {
  if (!cinfo->is_decompressor) return;
  const auto scan = reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number;
  if (scan > 0 && static_cast<std::uint64_t>(scan) > input_of(cinfo).counted_scans) {
    input_of(cinfo).error = "the JPEG has more scans than its markers showed";
    std::longjmp(input_of(cinfo).jump, 1);
  }
}

// A file of several scans (progressive) keeps every coefficient of the image in libjpeg's own
// arrays: 64 of 2 bytes a block, each component's blocks rounded up to whole MCUs.
std::uint64_t coefficient_bytes(jpeg_decompress_struct& cinfo) {
  if (!jpeg_has_multiple_scans(&cinfo)) return 0;
  const auto round_up = [](std::uint64_t n, std::uint64_t m) { return (n + m - 1) / m * m; };
  std::uint64_t bytes = 0;
  for (int c = 0; c < cinfo.num_components; ++c) {
    const jpeg_component_info& component = cinfo.comp_info[c];
    bytes += round_up(component.width_in_blocks, component.h_samp_factor) *
             round_up(component.height_in_blocks, component.v_samp_factor) * DCTSIZE2 *
             sizeof(JCOEF);
  }
  return bytes;
}

bool allocate_rows(jpeg_decompress_struct& cinfo, JpegInput& input) {
  const bool cmyk = cinfo.out_color_space == JCS_CMYK;
  Result<Image> image =
      allocate_image(cinfo.output_width, cinfo.output_height,
                     cinfo.output_components == 1 ? PixelLayout::Luma8 : PixelLayout::Rgb8,
                     kRowPointerBytes, coefficient_bytes(cinfo));
  if (!image) {
    input.error = image.error();
    return false;
  }
  Image& out = input.decoded.image = std::move(*image);
  input.rows = row_pointers(out);
  if (cmyk) input.cmyk_row.resize(std::size_t{out.width} * 4);
  return true;
}

// Adobe writes CMYK inverted (0 means full ink); others write it straight.
void cmyk_to_rgb(const JSAMPLE* cmyk, std::uint8_t* rgb, std::uint32_t width, bool inverted) {
  for (std::uint32_t x = 0; x < width; ++x, cmyk += 4, rgb += 3) {
    const int k = inverted ? cmyk[3] : 255 - cmyk[3];
    for (int c = 0; c < 3; ++c) {
      const int ink = inverted ? cmyk[c] : 255 - cmyk[c];
      rgb[c] = static_cast<std::uint8_t>((ink * k + 127) / 255);
    }
  }
}

bool read_jpeg(jpeg_decompress_struct& cinfo, Bytes bytes, JpegInput& input, RowFeed* feed) {
  if (setjmp(input.jump)) return false;
  jpeg_create_decompress(&cinfo);  // which clears the progress hook
  input.progress.progress_monitor = on_progress;
  cinfo.progress = &input.progress;
  cinfo.mem->max_memory_to_use = static_cast<long>(kMaxAllocationBytes);
  jpeg_mem_src(&cinfo, bytes.data(), static_cast<unsigned long>(bytes.size()));
  jpeg_save_markers(&cinfo, JPEG_APP0 + 1, 0xffff);
  jpeg_read_header(&cinfo, TRUE);
  const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
  if (cmyk)
    cinfo.out_color_space = JCS_CMYK;
  else if (cinfo.jpeg_color_space != JCS_GRAYSCALE)
    cinfo.out_color_space = JCS_RGB;
  jpeg_calc_output_dimensions(&cinfo);
  if (!allocate_rows(cinfo, input)) return false;
  // libjpeg's own arrays get what the image left of the cap (0 would mean no limit).
  const std::uint64_t taken = input.decoded.image.data.size() +
                              std::uint64_t{input.decoded.image.height} * kRowPointerBytes;
  cinfo.mem->max_memory_to_use = static_cast<long>(
      std::max<std::uint64_t>(kMaxAllocationBytes - std::min(taken, kMaxAllocationBytes), 1));

  for (jpeg_saved_marker_ptr marker = cinfo.marker_list; marker; marker = marker->next) {
    const Bytes data(marker->data, marker->data_length);
    if (data.size() >= 6 && std::memcmp(data.data(), "Exif\0\0", 6) == 0) {
      input.decoded.orientation = exif_orientation(data);
      break;
    }
  }

  Image& image = input.decoded.image;
  RowFeed* const fed = is_upright(input.decoded.orientation) ? feed : nullptr;
  if (fed) fed->begin(image);
  jpeg_start_decompress(&cinfo);
  while (cinfo.output_scanline < cinfo.output_height) {
    const JDIMENSION y = cinfo.output_scanline;
    if (cmyk) {
      JSAMPROW row = input.cmyk_row.data();
      jpeg_read_scanlines(&cinfo, &row, 1);
      cmyk_to_rgb(row, input.rows[y], image.width, cinfo.saw_Adobe_marker);
    } else {
      jpeg_read_scanlines(&cinfo, input.rows.data() + y, cinfo.output_height - y);
    }
    if (fed) fed->publish(cinfo.output_scanline);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}

}  // namespace

Result<Decoded> decode_jpeg(Bytes bytes, RowFeed* feed) {
  const JpegScanWork work = jpeg_scan_work(bytes);
  if (Result<void> bounded = check_jpeg_passes(work); !bounded) return fail(bounded.error());
  JpegInput input;
  input.counted_scans = work.scans;
  jpeg_decompress_struct cinfo;
  std::memset(&cinfo, 0, sizeof cinfo);
  cinfo.client_data = &input;
  cinfo.err = jpeg_std_error(&input.manager);
  input.manager.error_exit = on_error;
  input.manager.emit_message = on_message;
  const bool ok = read_jpeg(cinfo, bytes, input, feed);
  jpeg_destroy_decompress(&cinfo);
  if (!ok) return fail(input.error);
  return std::move(input.decoded);
}

}  // namespace zorva::imaging::detail
