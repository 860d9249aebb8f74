// Turning the bytes of an image file into an upright Image: format detection from the content
// (the file name's extension only as a hint), one decoder per format, the 512 MiB allocation cap,
// and the EXIF orientation applied after decoding. HEIC/HEIF files take their own road.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/result.h"
#include "imaging/image.h"
#include "imaging/rows.h"

namespace zorva::imaging {

enum class ImageFormat : std::uint8_t {
  Png,
  Jpeg,
  Gif,
  Webp,
  Pnm,
  Tiff,
  Tga,
  Dds,
  Bmp,
  Ico,
  Hdr,
  OpenExr,
  Farbfeld,
  Qoi,
  Avif,  // recognised so that it can be refused by name
};

// "PNG", "JPEG", "GIF", "WebP", "PNM", "TIFF", "TGA", "DDS", "BMP", "ICO", "HDR", "OPENEXR",
// "FARBFELD", "QOI", "AVIF".
std::string_view format_display_name(ImageFormat format);

// The part of the path's file name after its last dot, with ASCII A-Z lower-cased; nothing when
// the name has no dot, only begins with one, or the extension is not valid UTF-8.
std::optional<std::string> lowercase_extension(std::string_view path);

// The format an extension (already lower-cased) names: png, apng, jpg, jpeg, jfif, gif, webp,
// pbm, pgm, ppm, pam, pnm, tif, tiff, tga, dds, bmp, ico, hdr, exr, ff, qoi, avif.
std::optional<ImageFormat> format_from_extension(std::string_view extension);

// How many leading bytes detect_format looks at; reading this many is enough to name any format.
inline constexpr std::size_t kDetectBytes = 64;

// The format the leading bytes of a file show by their signature; TGA has none.
std::optional<ImageFormat> detect_format(std::span<const std::uint8_t> head);

// Whether decode_image turns the picture upright by the orientation the file records.
enum class Orientation : std::uint8_t { Apply, Ignore };

// Decodes a whole file held in memory. The content's signature decides the format; `hint` (from
// the extension) is used only when the content matches none, and then only for TGA, the one
// format without a signature: under any other hint such a file fails. The first frame of an
// animation, the first page of a TIFF, the largest image of an icon. With Orientation::Apply,
// width and height are those of the upright picture. Errors are the codec's own text.
// With a feed and Orientation::Apply, a JPEG that is upright as stored is decoded into the
// image returned, its rows fed as they are decoded; other files never begin the feed.
Result<Image> decode_image(std::span<const std::uint8_t> bytes, std::optional<ImageFormat> hint,
                           Orientation orientation = Orientation::Apply, RowFeed* feed = nullptr);

// What a failure of decode_image means to the person whose file it is: a kind of picture that is
// not read here, a picture that needs more memory than the allocation cap allows, or, for every
// other failure, a file that is damaged or cut short. Read from the failure's text.
enum class DecodeFault : std::uint8_t { Unsupported, TooLarge, Damaged };
DecodeFault decode_fault(std::string_view error);

// The steps of decoding a HEIC/HEIF file with libheif, named for where each can fail.
enum class HeicStep : std::uint8_t {
  Context,       // the decoding context could not be created
  Decoder,       // the file could not be read as HEIF, or no decoder exists for its coding
  PrimaryImage,  // the primary image is not available
  Options,       // the decoding options could not be created
  Decode,        // decoding to 8-bit RGBA failed
  Size,          // the decoded size could not be read
  TooLarge,      // wider than 1,073,741,823 pixels
  Buffer,        // the picture, as declared or decoded, does not fit the memory budget
  Plane,         // the decoded pixel plane is not available
  SizeMismatch   // the decoded rows are shorter than width x 4 bytes
};

struct HeicError {
  HeicStep step;
  // The library's description and its code: "description (0x00070065)", or the code alone.
  std::string detail;
};

// Decodes the primary image of a HEIC/HEIF file into 8-bit straight RGBA, whatever the file's own
// layout; the container's rotation and mirroring are not applied. Like the system component it
// stands in for, it goes by content: a file that holds PNG, JPEG, GIF, TIFF, BMP, ICO, DDS or
// WebP is decoded as that, without its EXIF orientation. The declared size (a grid's whole size)
// with libheif's own planes is measured against the budget before anything is decoded, and so is
// the widening of another format to RGBA. `error` is set on failure.
std::optional<Image> decode_heic(const std::string& path, HeicError& error);

}  // namespace zorva::imaging
