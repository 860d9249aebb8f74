// The per-format decoders behind decode_image, and the small helpers they share. Every decoder
// takes the whole file in memory and returns the image as stored plus the orientation the file
// records (1, upright, when it records none); decode_image applies it. decode_image hands a
// decoder only a file that starts with its format's signature (TGA has none).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"
#include "imaging/image.h"
#include "imaging/rows.h"

namespace zorva::imaging::detail {

using Bytes = std::span<const std::uint8_t>;

struct Decoded {
  Image image;
  int orientation = 1;  // EXIF Orientation, 1 to 8
};

Result<Decoded> decode_png(Bytes bytes);
// With a feed, the rows are fed as they are decoded when the image needs no turning upright.
Result<Decoded> decode_jpeg(Bytes bytes, RowFeed* feed = nullptr);
Result<Decoded> decode_gif(Bytes bytes);
Result<Decoded> decode_webp(Bytes bytes);
Result<Decoded> decode_tiff(Bytes bytes);
Result<Decoded> decode_openexr(Bytes bytes);
Result<Decoded> decode_qoi(Bytes bytes);
// Written here because no library covers the format (or covers it without detecting truncation).
Result<Decoded> decode_pnm(Bytes bytes);
Result<Decoded> decode_bmp(Bytes bytes);
Result<Decoded> decode_ico(Bytes bytes);
Result<Decoded> decode_tga(Bytes bytes);
Result<Decoded> decode_dds(Bytes bytes);
Result<Decoded> decode_hdr(Bytes bytes);
Result<Decoded> decode_farbfeld(Bytes bytes);

// A BMP's pixel data without its 14-byte file header, as icons store it. In an icon the height
// counts the colour image and its 1-bit transparency mask, which is applied as alpha.
Result<Image> decode_dib(Bytes dib, Bytes file, bool in_icon);

// The work a JPEG stream's scans ask for, counted from its markers before it is decoded: the
// blocks of one pass over every component, and the blocks all its scans cover (a scan of one
// component covers that component's blocks, an interleaved scan whole MCUs).
struct JpegScanWork {
  std::uint64_t pass_blocks = 0;
  std::uint64_t scan_blocks = 0;
  std::uint64_t scans = 0;

  // Counts the work of another stream with this one (a TIFF's strips); sums saturate.
  void add(const JpegScanWork& other);
};
JpegScanWork jpeg_scan_work(Bytes stream);

// Each scan is decoded block by block, so a few hundred bytes of repeated scans can keep the
// decoder busy for minutes. Real files make a handful of passes over the image (libjpeg's
// progressive script about six), never this many.
inline constexpr std::uint64_t kMaxJpegPasses = 20;
// Fails when the scans cover more than kMaxJpegPasses times the blocks of one pass.
Result<void> check_jpeg_passes(const JpegScanWork& work);

// The start of each row of `image`, top to bottom, for the libraries that decode into row pointers.
// The table takes kRowPointerBytes a row, which counts against the cap with the pixels: a picture
// one pixel wide has a table eight times its pixels' size.
inline constexpr std::uint64_t kRowPointerBytes = sizeof(std::uint8_t*);
std::vector<std::uint8_t*> row_pointers(Image& image);

// The Orientation tag (1 to 8) of an EXIF block: a TIFF structure, optionally preceded by the
// "Exif\0\0" header that JPEG and some WebP files carry. 1 when absent or unreadable.
int exif_orientation(Bytes exif);

// Whether an image stored with this EXIF orientation is upright as it is.
inline bool is_upright(int orientation) { return orientation < 2 || orientation > 8; }

// The image turned upright from the stored EXIF orientation; fails only when the turned copy
// cannot be allocated.
Result<Image> apply_orientation(Image image, int orientation);

// Reads little- and big-endian numbers without ever reading past the end: a read beyond it
// yields 0 and marks the reader failed, so a decoder can check ok() once after a group of reads.
class ByteReader {
 public:
  explicit ByteReader(Bytes bytes, std::size_t position = 0) : bytes_(bytes), pos_(position) {
    if (pos_ > bytes_.size()) failed_ = true;
  }

  bool ok() const { return !failed_; }
  std::size_t position() const { return pos_; }
  std::size_t remaining() const { return failed_ ? 0 : bytes_.size() - pos_; }

  std::uint8_t u8() { return static_cast<std::uint8_t>(read(1, false)); }
  std::uint16_t le16() { return static_cast<std::uint16_t>(read(2, false)); }
  std::uint32_t le32() { return static_cast<std::uint32_t>(read(4, false)); }
  std::uint16_t be16() { return static_cast<std::uint16_t>(read(2, true)); }
  std::uint32_t be32() { return static_cast<std::uint32_t>(read(4, true)); }
  std::uint16_t u16(bool big_endian) { return static_cast<std::uint16_t>(read(2, big_endian)); }
  std::uint32_t u32(bool big_endian) { return static_cast<std::uint32_t>(read(4, big_endian)); }

  // The next `count` bytes, or an empty span (and failed) when fewer remain.
  Bytes take(std::size_t count) {
    if (count > remaining()) {
      failed_ = true;
      return {};
    }
    Bytes out = bytes_.subspan(pos_, count);
    pos_ += count;
    return out;
  }
  void skip(std::size_t count) { take(count); }

 private:
  std::uint64_t read(int size, bool big_endian) {
    Bytes b = take(static_cast<std::size_t>(size));
    if (b.empty()) return 0;
    std::uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
      const int at = big_endian ? i : size - 1 - i;
      value = (value << 8) | b[static_cast<std::size_t>(at)];
    }
    return value;
  }

  Bytes bytes_;
  std::size_t pos_;
  bool failed_ = false;
};

// A colour channel stored under a bit mask (BMP bit fields, uncompressed DDS): where it sits and
// how to widen it to 8 bits. A zero mask reads as absent.
class MaskedChannel {
 public:
  explicit MaskedChannel(std::uint32_t mask);
  bool present() const { return mask_ != 0; }
  std::uint8_t extract(std::uint32_t pixel) const;

 private:
  std::uint32_t mask_;
  int shift_ = 0;
  std::uint64_t max_ = 1;
};

}  // namespace zorva::imaging::detail
