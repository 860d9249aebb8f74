/*
 * Tests the image decoders against fixture files and against byte streams built by hand. Most
 * tests read a fixture and decode it through decode_image, with a format hint taken from the
 * file's extension. They then sample the centres of the four quadrants of a 16x12 red, green, blue
 * and white pattern through pixel_at, and compare each sample to an expected colour within a
 * per-channel tolerance. Other tests call detect_format, lowercase_extension and the detail
 * orientation helpers directly, or cut, edit and synthesise files to check that damaged input
 * fails with a non-empty message. The last group drives decode_heic, which takes a path and
 * reports failure through a HeicError out-parameter instead of a Result.
 */
#include "imaging/decode.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iterator>
#include <random>

#include "imaging/decoders.h"
#include "read_fixture.h"

namespace zorva::imaging {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Turns a file name into a decoder hint. A name with no extension gives nullopt; otherwise the
// result is whatever format_from_extension makes of the extension, so "quad.png" hints Png.
std::optional<ImageFormat> hint_for(const std::string& name) {
  const auto extension = lowercase_extension(name);
  return extension ? format_from_extension(*extension) : std::nullopt;
}

// Decodes a fixture the way a caller holding both the bytes and the file name would. Tests that
// must separate content from name call decode_image themselves with a chosen hint.
Result<Image> decode_fixture(const std::string& name) {
  return decode_image(read_fixture(name), hint_for(name));
}

// Plain ints rather than bytes, so the matcher can subtract channels without unsigned wrap-around.
struct Rgba {
  int r, g, b, a;
};

// One pixel as 8-bit RGBA, whatever the layout.
Rgba pixel_at(const Image& image, std::uint32_t x, std::uint32_t y) {
  // The sample size picks the conversion below: 1 byte is used as is, 2 bytes are 16-bit, and any
  // other size is read as float.
  const int channels = channel_count(image.layout);
  const int size = bytes_per_sample(image.layout);
  // Rows are packed with no padding: the offset is (y * width + x) pixels. For example, with Rgb8
  // at (12, 9) in a 16-wide image the offset is (9 * 16 + 12) * 3 = 468 bytes.
  const std::uint8_t* p =
      image.data.data() + (std::size_t{y} * image.width + x) * bytes_per_pixel(image.layout);
  int v[4] = {0, 0, 0, 0};
  for (int c = 0; c < channels; ++c) {
    // For 16-bit samples, 65535 / 257 gives exactly 255 and 32896 / 257 gives 128. Float samples
    // are clamped to [0, 1] first, so HDR values above 1 still read as 255.
    if (size == 1)
      v[c] = p[c];
    else if (size == 2)
      v[c] = static_cast<int>(std::lround(reinterpret_cast<const std::uint16_t*>(p)[c] / 257.0));
    else
      v[c] = static_cast<int>(
          std::lround(std::clamp(reinterpret_cast<const float*>(p)[c], 0.0f, 1.0f) * 255));
  }
  // One or two channels mean grey, or grey plus alpha: the single value fills r, g and b. Layouts
  // without an alpha channel report 255, so the opaque colour constants match them.
  if (channels <= 2) return {v[0], v[0], v[0], channels == 2 ? v[1] : 255};
  return {v[0], v[1], v[2], channels == 4 ? v[3] : 255};
}

constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kWhite{255, 255, 255, 255}, kBlack{0, 0, 0, 255};

// The centres of the four quadrants of the 16x12 pattern (or of the picture it became).
std::vector<Rgba> quadrants(const Image& image) {
  // The sample points are at width * fx / 4 and height * fy / 4 in integer arithmetic. A 16x12
  // image is sampled at x 4 and 12, y 3 and 9. A 12x16 image, after a quarter turn, is sampled at
  // x 3 and 9, y 4 and 12. The order is top left, top right, bottom left, bottom right.
  std::vector<Rgba> out;
  for (auto [fx, fy] : {std::pair{1, 1}, {3, 1}, {1, 3}, {3, 3}}) {
    out.push_back(pixel_at(image, image.width * fx / 4, image.height * fy / 4));
  }
  return out;
}

// Passes when every channel, alpha included, lies within tolerance of the expected value, bounds
// inclusive. Near(kRed, 8) accepts (247, 8, 0, 255) but rejects (246, 0, 0, 255).
MATCHER_P2(Near, expected, tolerance, "") {
  return std::abs(arg.r - expected.r) <= tolerance && std::abs(arg.g - expected.g) <= tolerance &&
         std::abs(arg.b - expected.b) <= tolerance && std::abs(arg.a - expected.a) <= tolerance;
}

// Found by googletest through argument-dependent lookup, so a failing match prints the colour as
// "(r,g,b,a)" instead of raw bytes.
void PrintTo(const Rgba& c, std::ostream* os) {
  *os << "(" << c.r << "," << c.g << "," << c.b << "," << c.a << ")";
}

// One row of the parameterised suite: a fixture expected to decode to the 16x12 pattern in the
// given layout.
struct FixtureCase {
  const char* name;
  PixelLayout layout;
  int tolerance;              // lossy codecs move colours a little
  std::vector<Rgba> colours;  // top left, top right, bottom left, bottom right
};

Rgba grey(int value, int alpha = 255) { return {value, value, value, alpha}; }
Rgba with_alpha(Rgba c, int alpha) { return {c.r, c.g, c.b, alpha}; }

const std::vector<Rgba> kPattern{kRed, kGreen, kBlue, kWhite};
const std::vector<Rgba> kBilevel{kBlack, kWhite, kBlack, kWhite};  // red and blue fall below half
// With weights 0.2126, 0.7152 and 0.0722, the values are 255 * 0.2126 = 54.2 → 54, 255 * 0.7152 =
// 182.4 → 182 and 255 * 0.0722 = 18.4 → 18. These are also why only green and white end up white
// in kBilevel.
const std::vector<Rgba> kLuma{grey(54), grey(182), grey(18), grey(255)};  // Rec. 709 weights
// The pattern with one shared alpha; the 16-bit, WebP and BMP fixtures use 128, which is half
// opacity.
std::vector<Rgba> pattern_with_alpha(int alpha) {
  return {with_alpha(kRed, alpha), with_alpha(kGreen, alpha), with_alpha(kBlue, alpha),
          with_alpha(kWhite, alpha)};
}

class DecodesFixture : public testing::TestWithParam<FixtureCase> {};

// Checks size, layout and packing before colours. The data size must equal row_bytes() times
// height, so pixel_at cannot read past the buffer. Any orientation tag must already have been
// applied, leaving the upright 16x12 picture.
TEST_P(DecodesFixture, GivesThePatternUpright) {
  const FixtureCase& c = GetParam();
  Result<Image> image = decode_fixture(c.name);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 16u);
  EXPECT_EQ(image->height, 12u);
  EXPECT_EQ(image->layout, c.layout);
  EXPECT_EQ(image->data.size(), image->row_bytes() * image->height);
  const auto found = quadrants(*image);
  // One expectation per quadrant, tagged with its index, so a single wrong colour is named without
  // hiding the others.
  for (int i = 0; i < 4; ++i)
    EXPECT_THAT(found[i], Near(c.colours[i], c.tolerance)) << "quadrant " << i;
}

// Tolerance 8 is used for the lossy codecs (baseline, progressive and CMYK JPEG, JPEG-in-TIFF and
// lossy WebP); every lossless fixture must match exactly. The expected layout is the decoder's
// native output: palette, bilevel and CMYK sources still come out as their listed layouts. The
// 16-bit PPM stays Rgb16, and HDR and EXR give Rgb32F. DXT3 keeps alpha in 4 bits, whose steps of
// 17 put the nearest value to half at 136 (8 * 17) instead of 128.
INSTANTIATE_TEST_SUITE_P(
    EveryFormat, DecodesFixture,
    testing::Values(FixtureCase{"quad.png", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"quad16.png", PixelLayout::Rgba16, 0, pattern_with_alpha(128)},
                    FixtureCase{"palette.png",
                                PixelLayout::Rgba8,
                                0,
                                {kRed, kGreen, with_alpha(kBlue, 0), kWhite}},
                    FixtureCase{"grey1.png", PixelLayout::Luma8, 0, kBilevel},
                    FixtureCase{"interlaced.png", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"anim.apng", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"quad.jpg", PixelLayout::Rgb8, 8, kPattern},
                    FixtureCase{"progressive.jpg", PixelLayout::Rgb8, 8, kPattern},
                    FixtureCase{"grey.jpg", PixelLayout::Luma8, 8, kLuma},
                    FixtureCase{"cmyk.jpg", PixelLayout::Rgb8, 8, kPattern},
                    FixtureCase{"gif.gif", PixelLayout::Rgba8, 0, kPattern},
                    FixtureCase{"anim.gif", PixelLayout::Rgba8, 0, kPattern},
                    FixtureCase{"lossy.webp", PixelLayout::Rgb8, 8, kPattern},
                    FixtureCase{"lossless.webp", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"alpha.webp", PixelLayout::Rgba8, 0, pattern_with_alpha(128)},
                    FixtureCase{"anim.webp", PixelLayout::Rgba8, 0, kPattern},
                    FixtureCase{"p1.pbm", PixelLayout::Luma8, 0, kBilevel},
                    FixtureCase{"p2.pgm", PixelLayout::Luma8, 0, kLuma},
                    FixtureCase{"p3.ppm", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"p4.pbm", PixelLayout::Luma8, 0, kBilevel},
                    FixtureCase{"p5.pgm", PixelLayout::Luma8, 0, kLuma},
                    FixtureCase{"p6.ppm", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"p6-16.ppm", PixelLayout::Rgb16, 0, kPattern},
                    FixtureCase{"p7.pam", PixelLayout::Rgba8, 0, kPattern},
                    FixtureCase{"le.tif", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"be-lzw.tif", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"bigtiff-le.tif", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"bigtiff-be.tif", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"deflate.tif", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"packbits.tif", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"jpeg.tif", PixelLayout::Rgb8, 8, kPattern},
                    FixtureCase{"sixteen.tif", PixelLayout::Rgba8, 0, kPattern},
                    FixtureCase{"palette.tif", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"g4.tif", PixelLayout::Rgb8, 0, kBilevel},
                    FixtureCase{"pages.tif", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"quad.tga", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"rle.tga", PixelLayout::Rgba8, 0, kPattern},
                    FixtureCase{"grey.tga", PixelLayout::Luma8, 0, kLuma},
                    FixtureCase{"mapped.tga", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"dxt1.dds", PixelLayout::Rgba8, 0, kPattern},
                    FixtureCase{"dxt3.dds", PixelLayout::Rgba8, 0, pattern_with_alpha(136)},
                    FixtureCase{"dxt5.dds", PixelLayout::Rgba8, 0, kPattern},
                    FixtureCase{"rgba.dds", PixelLayout::Rgba8, 0, kPattern},
                    FixtureCase{"core.bmp", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"bgr24.bmp", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"bgra32.bmp", PixelLayout::Rgba8, 0, pattern_with_alpha(128)},
                    FixtureCase{"pal8.bmp", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"pal4.bmp", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"pal1.bmp", PixelLayout::Rgb8, 0, kBilevel},
                    FixtureCase{"rle8.bmp", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"rle4.bmp", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"rgb565.bmp", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"topdown.bmp", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"quad.hdr", PixelLayout::Rgb32F, 0, kPattern},
                    FixtureCase{"quad.exr", PixelLayout::Rgb32F, 0, kPattern},
                    FixtureCase{"quad.ff", PixelLayout::Rgba16, 0, kPattern},
                    FixtureCase{"quad.qoi", PixelLayout::Rgb8, 0, kPattern},
                    FixtureCase{"orient1.jpg", PixelLayout::Rgb8, 8, kPattern}),
    [](const auto& info) {
      // googletest parameter names may contain only letters, digits and underscores. Every other
      // character becomes '_', so "p6-16.ppm" is reported as "p6_16_ppm". The fixture names stay
      // distinct after this mapping.
      std::string name = info.param.name;
      for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return name;
    });

// The icon's AND mask clears alpha only in the blue quadrant. The other three quadrants stay
// opaque, which shows the mask is applied per pixel and not to the whole image.
TEST(DecodeIcon, BitmapMaskMakesPixelsTransparent) {
  Result<Image> icon = decode_fixture("mask.ico");
  ASSERT_TRUE(icon) << icon.error();
  EXPECT_EQ(icon->width, 16u);
  EXPECT_EQ(icon->height, 12u);
  const auto found = quadrants(*icon);
  EXPECT_THAT(found, testing::ElementsAre(Near(kRed, 0), Near(kGreen, 0),
                                          Near(with_alpha(kBlue, 0), 0), Near(kWhite, 0)));
}

TEST(DecodeIcon, PicksTheLargestEntryWhetherBitmapOrPng) {
  // A 16x16 bitmap entry (pattern over four black rows) beside an 8x8 one.
  Result<Image> bitmap = decode_fixture("bmp.ico");
  // The 16x16 entry must win over the 8x8 one. Rows 12 to 15 hold the black band under the
  // pattern, so (12, 14) is black and (12, 9) is still inside the white quadrant.
  ASSERT_TRUE(bitmap) << bitmap.error();
  EXPECT_EQ(bitmap->width, 16u);
  EXPECT_EQ(bitmap->height, 16u);
  EXPECT_THAT(pixel_at(*bitmap, 2, 2), Near(kRed, 0));
  EXPECT_THAT(pixel_at(*bitmap, 12, 9), Near(kWhite, 0));
  EXPECT_THAT(pixel_at(*bitmap, 12, 14), Near(kBlack, 0));

  // A 256x256 PNG entry beside a 16x16 bitmap: the pattern, centred, on transparent bands.
  Result<Image> png = decode_fixture("png.ico");
  // The 256x256 PNG entry beats the 16x16 bitmap even though its bytes are PNG. (128, 2) lies in
  // the transparent band at the top, so only its alpha is checked.
  ASSERT_TRUE(png) << png.error();
  EXPECT_EQ(png->width, 256u);
  EXPECT_EQ(png->height, 256u);
  EXPECT_THAT(pixel_at(*png, 64, 64), Near(kRed, 0));
  EXPECT_THAT(pixel_at(*png, 192, 192), Near(kWhite, 0));
  EXPECT_EQ(pixel_at(*png, 128, 2).a, 0);
}

// Each EXIF orientation turns the 16x12 pattern into this picture.
TEST(DecodeOrientation, AllEightExifValuesGiveTheUprightPicture) {
  // Expected size and quadrant colours for each EXIF value. Values 5 to 8 transpose the picture,
  // which is why their width and height are swapped to 12x16.
  struct Case {
    int orientation;
    std::uint32_t width, height;
    std::vector<Rgba> colours;
  };
  // Read value 6, a quarter turn clockwise, as red, green, blue and white becoming blue, red,
  // white and green. The stored top-left red ends up top right, and the bottom-left blue ends up
  // top left.
  const Case cases[] = {
      {1, 16, 12, {kRed, kGreen, kBlue, kWhite}}, {2, 16, 12, {kGreen, kRed, kWhite, kBlue}},
      {3, 16, 12, {kWhite, kBlue, kGreen, kRed}}, {4, 16, 12, {kBlue, kWhite, kRed, kGreen}},
      {5, 12, 16, {kRed, kBlue, kGreen, kWhite}}, {6, 12, 16, {kBlue, kRed, kWhite, kGreen}},
      {7, 12, 16, {kWhite, kGreen, kBlue, kRed}}, {8, 12, 16, {kGreen, kWhite, kRed, kBlue}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    // Each fixture is named "orient<N>.jpg", so the loop covers all eight values. The tolerance is
    // 8 because the files are JPEG.
    Result<Image> image = decode_fixture("orient" + std::to_string(c.orientation) + ".jpg");
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->width, c.width);
    EXPECT_EQ(image->height, c.height);
    const auto found = quadrants(*image);
    for (int i = 0; i < 4; ++i) EXPECT_THAT(found[i], Near(c.colours[i], 8)) << "quadrant " << i;
  }
}

// Sampled exactly, with tolerance 0, because these three containers are lossless. Expecting the
// same rotated quadrants as the JPEG case shows that every container feeds the same orientation
// step.
TEST(DecodeOrientation, ReadFromPngWebpAndTiffToo) {
  // PNG's eXIf chunk, WebP's EXIF chunk and TIFF's own Orientation tag, each saying 6.
  for (const char* name : {"orient6.png", "orient6.webp", "orient6.tif"}) {
    Result<Image> image = decode_fixture(name);
    ASSERT_TRUE(image) << name << ": " << image.error();
    EXPECT_EQ(image->width, 12u) << name;
    EXPECT_EQ(image->height, 16u) << name;
    EXPECT_THAT(quadrants(*image), testing::ElementsAre(Near(kBlue, 0), Near(kRed, 0),
                                                        Near(kWhite, 0), Near(kGreen, 0)))
        << name;
  }
}

// With one row of two pixels, a clockwise quarter turn puts the left pixel on top. The float
// sequence 0..7 therefore comes back unchanged only if each 16-byte pixel moves as a unit.
// Swapping single bytes or 4-byte samples would scramble it.
TEST(DecodeOrientation, TurnsEveryPixelSizeAlike) {
  // 2x1 float RGBA (16-byte pixels) rotated 90 degrees clockwise becomes 1x2.
  Result<Image> image = allocate_image(2, 1, PixelLayout::Rgba32F);
  ASSERT_TRUE(image);
  auto samples = image->samples<float>();
  for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i);
  Result<Image> turned = detail::apply_orientation(std::move(*image), 6);
  ASSERT_TRUE(turned);
  EXPECT_EQ(turned->width, 1u);
  EXPECT_EQ(turned->height, 2u);
  const auto out = turned->samples<float>();
  EXPECT_EQ(std::vector<float>(out.begin(), out.end()),
            (std::vector<float>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// A 3x3 grid has a middle row and column that map onto themselves, which tests the loop bounds of
// an in-place swap. Comparing the data pointer before and after checks that orientations 2, 3 and
// 4 reuse the image's own buffer instead of allocating a new one.
TEST(DecodeOrientation, MirrorsInTheImagesOwnBufferAtOddSizes) {
  // 3 x 3 grey samples 0..8; the middle row and column stay where a mirror puts them.
  struct Case {
    int orientation;
    PixelBuffer upright;
  };
  // 2 reverses each row, 3 reverses the whole buffer, which is a half turn, and 4 reverses the row
  // order.
  const Case cases[] = {{2, {2, 1, 0, 5, 4, 3, 8, 7, 6}},
                        {3, {8, 7, 6, 5, 4, 3, 2, 1, 0}},
                        {4, {6, 7, 8, 3, 4, 5, 0, 1, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.orientation);
    // The buffer address is taken before the move because the moved-from image must not be used
    // afterwards.
    Image image{3, 3, PixelLayout::Luma8, {0, 1, 2, 3, 4, 5, 6, 7, 8}};
    const std::uint8_t* buffer = image.data.data();
    Result<Image> turned = detail::apply_orientation(std::move(image), c.orientation);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->data, c.upright);
    EXPECT_EQ(turned->data.data(), buffer);
  }
}

TEST(ExifOrientation, ReadsOnlyAWellFormedOrientationTag) {
  // Builds a minimal TIFF block: the byte-order mark, the number 42, the offset of the first IFD,
  // an entry count of 1, and a single 12-byte entry. The entry is tag, type, count, and a 16-bit
  // value padded to the 4-byte value field. No next-IFD offset follows, so the block is 22 bytes
  // long. The parameters let each case break exactly one part of it.
  auto block = [](bool big, std::uint16_t tag, std::uint16_t type, std::uint32_t count,
                  std::uint16_t value, std::uint32_t ifd_offset = 8) {
    Bytes b;
    auto put16 = [&](std::uint16_t v) {
      if (big)
        b.insert(b.end(), {std::uint8_t(v >> 8), std::uint8_t(v)});
      else
        b.insert(b.end(), {std::uint8_t(v), std::uint8_t(v >> 8)});
    };
    // Writes a 32-bit value as two 16-bit halves in the chosen byte order: the high half first
    // when big-endian, the low half first when little-endian.
    auto put32 = [&](std::uint32_t v) {
      put16(big ? std::uint16_t(v >> 16) : std::uint16_t(v));
      put16(big ? std::uint16_t(v) : std::uint16_t(v >> 16));
    };
    b.insert(b.end(), big ? std::initializer_list<std::uint8_t>{'M', 'M'}
                          : std::initializer_list<std::uint8_t>{'I', 'I'});
    put16(42);
    put32(ifd_offset);
    put16(1);
    put16(tag);
    put16(type);
    put32(count);
    put16(value);
    put16(0);
    return b;
  };
  // Tag 0x0112 is the EXIF Orientation tag and type 3 is TIFF SHORT. Values 1 to 8 come back as
  // read, and every failure below falls back to 1, meaning upright.
  EXPECT_EQ(detail::exif_orientation(block(true, 0x0112, 3, 1, 6)), 6);
  EXPECT_EQ(detail::exif_orientation(block(false, 0x0112, 3, 1, 8)), 8);
  EXPECT_EQ(detail::exif_orientation(block(false, 0x0112, 3, 1, 9)), 1);  // not a defined value
  EXPECT_EQ(detail::exif_orientation(block(false, 0x0112, 4, 1, 6)), 1);  // wrong type
  EXPECT_EQ(detail::exif_orientation(block(false, 0x0110, 3, 1, 6)), 1);  // another tag
  // An IFD offset of 4000 points past the 22-byte block, so the reader must check bounds and not
  // follow it.
  EXPECT_EQ(detail::exif_orientation(block(false, 0x0112, 3, 1, 6, 4000)), 1);  // IFD outside
  Bytes truncated = block(false, 0x0112, 3, 1, 6);
  // 14 bytes keep the 8-byte header, the entry count, the tag and the type, but cut the count and
  // value fields. This checks that a partly present entry is not read.
  truncated.resize(14);
  EXPECT_EQ(detail::exif_orientation(truncated), 1);
  // The "Exif" marker and two zero bytes, as they precede the TIFF data inside a JPEG APP1
  // segment. The reader must skip them and still find value 3.
  Bytes with_header{'E', 'x', 'i', 'f', 0, 0};
  const Bytes tiff = block(true, 0x0112, 3, 1, 3);
  with_header.insert(with_header.end(), tiff.begin(), tiff.end());
  EXPECT_EQ(detail::exif_orientation(with_header), 3);
}

TEST(DecodeFormatChoice, ContentWinsOverTheExtension) {
  // Real JPEG bytes with a Png hint still decode, because a recognised signature takes precedence
  // over the hint.
  Result<Image> image = decode_image(read_fixture("quad.jpg"), ImageFormat::Png);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 16u);
}

TEST(DecodeFormatChoice, TgaDecodesOnlyWhenNamedSo) {
  const Bytes tga = read_fixture("quad.tga");
  // TGA has no signature (detect_format gives nullopt for it), so it decodes only when the hint
  // names Tga. Both no hint and a wrong hint must fail.
  EXPECT_TRUE(decode_image(tga, ImageFormat::Tga));
  EXPECT_FALSE(decode_image(tga, std::nullopt));
  EXPECT_FALSE(decode_image(tga, ImageFormat::Png));
}

// Every format but TGA starts with a signature. A file whose extension names the format but
// whose first bytes lack its signature is refused, even where the format's own decoder would
// read past the difference (a GIF88a header, a bare WebP bitstream, a cursor, a BigTIFF mark).
TEST(DecodeFormatChoice, TheNameNeverStandsInForAMissingSignature) {
  struct Case {
    const char* fixture;
    std::size_t at;       // where the edit starts
    std::size_t removed;  // bytes taken out there
    std::string put;      // bytes put in their place
  };
  // Each edit erases the bytes in [at, at + removed) and then inserts put at at. "quad.png" with
  // 1, 3, "PNX" replaces the three signature letters. "lossless.webp" with 0, 12, "" deletes the
  // first twelve bytes outright.
  const Case cases[] = {
      {"quad.png", 1, 3, "PNX"},
      {"quad.jpg", 2, 0, std::string(1, '\0')},  // a stray byte between the SOI and its marker
      {"gif.gif", 0, 6, "GIF88a"},
      {"lossless.webp", 0, 12, ""},  // the bare bitstream chunk without its RIFF container
      {"p6.ppm", 2, 1, "\v"},
      {"le.tif", 2, 1, ","},  // neither 42 nor BigTIFF's 43
      {"dxt1.dds", 3, 1, "X"},
      {"core.bmp", 0, 2, "BA"},
      {"bmp.ico", 2, 1, "\2"},  // a cursor
      {"quad.hdr", 1, 1, "!"},
      {"quad.exr", 0, 1, "w"},
      {"quad.ff", 0, 8, "FARBFELD"},
      {"quad.qoi", 3, 1, "g"},
      {"header.avif", 4, 4, "free"},
  };
  for (const Case& c : cases) {
    Bytes bytes = read_fixture(c.fixture);
    // The erase comes first so the insert lands at the same offset. Doing them in the other order
    // would shift the erased range.
    bytes.erase(bytes.begin() + c.at, bytes.begin() + c.at + c.removed);
    bytes.insert(bytes.begin() + c.at, c.put.begin(), c.put.end());
    // This precondition proves that each edit really destroys the signature. Without it, a refused
    // decode could come from some other damage.
    ASSERT_EQ(detect_format(bytes), std::nullopt) << c.fixture;
    Result<Image> image = decode_image(bytes, hint_for(c.fixture));
    // On an unexpected success, error() must not be read, so the case is recorded as a failure and
    // skipped.
    if (image) {
      ADD_FAILURE() << c.fixture << " decoded without its signature";
      continue;
    }
    // The message must mention the signature, which separates a refusal on format choice from a
    // failure deeper in the decoder.
    EXPECT_THAT(image.error(), testing::HasSubstr("signature")) << c.fixture;
  }
}

TEST(DecodeFormatChoice, AvifIsRecognisedAndRefused) {
  const Bytes avif = read_fixture("header.avif");
  EXPECT_EQ(detect_format(avif), ImageFormat::Avif);
  // Covers no hint, the matching hint and a wrong hint. AVIF content is detected and refused in
  // all three cases, with an error naming AVIF rather than a generic unknown-format message.
  for (auto hint : {std::optional<ImageFormat>{}, std::optional{ImageFormat::Avif},
                    std::optional{ImageFormat::Png}}) {
    Result<Image> image = decode_image(avif, hint);
    ASSERT_FALSE(image);
    EXPECT_THAT(image.error(), testing::HasSubstr("AVIF"));
  }
}

TEST(DecodeFormatChoice, UnknownContentWithoutHintFails) {
  const Bytes text{'h', 'e', 'l', 'l', 'o', '\n'};
  EXPECT_FALSE(decode_image(text, std::nullopt));
  // An empty span without a hint must fail without reading any bytes.
  EXPECT_FALSE(decode_image({}, std::nullopt));
}

TEST(DetectFormat, KnowsEverySignatureItClaims) {
  const std::pair<const char*, ImageFormat> cases[] = {
      {"quad.png", ImageFormat::Png},        {"quad.jpg", ImageFormat::Jpeg},
      {"gif.gif", ImageFormat::Gif},         {"lossy.webp", ImageFormat::Webp},
      {"p1.pbm", ImageFormat::Pnm},          {"p7.pam", ImageFormat::Pnm},
      {"le.tif", ImageFormat::Tiff},         {"be-lzw.tif", ImageFormat::Tiff},
      {"bigtiff-le.tif", ImageFormat::Tiff}, {"bigtiff-be.tif", ImageFormat::Tiff},
      {"dxt1.dds", ImageFormat::Dds},        {"core.bmp", ImageFormat::Bmp},
      {"bmp.ico", ImageFormat::Ico},         {"quad.hdr", ImageFormat::Hdr},
      {"quad.exr", ImageFormat::OpenExr},    {"quad.ff", ImageFormat::Farbfeld},
      {"quad.qoi", ImageFormat::Qoi},
  };
  // Several fixtures per family cover the variant signatures: PNM P1 and P7, and TIFF in both byte
  // orders, plain and BigTIFF.
  for (const auto& [name, format] : cases)
    EXPECT_EQ(detect_format(read_fixture(name)), format) << name;
  EXPECT_EQ(detect_format(read_fixture("quad.tga")), std::nullopt);
  // HEIC is not among the formats detect_format claims, so decode_image never picks it by content.
  EXPECT_EQ(detect_format(read_fixture("quad.heic")), std::nullopt);
  // A "P" and a digit alone do not make a PNM file.
  const std::string prose = "P3ople";
  // "P3" followed by a letter instead of whitespace must not be taken for a PNM header.
  EXPECT_EQ(
      detect_format(std::span(reinterpret_cast<const std::uint8_t*>(prose.data()), prose.size())),
      std::nullopt);
}

TEST(LowercaseExtension, FollowsTheLastDotOfTheFileName) {
  // Only the part after the last dot counts, and only ASCII letters are lowered. A dot inside a
  // directory name or at the start of the base name gives nullopt. A trailing dot gives an empty
  // string, and invalid UTF-8 gives nullopt.
  EXPECT_EQ(lowercase_extension("photo.HEIC"), "heic");
  EXPECT_EQ(lowercase_extension("dir/scan.Heif"), "heif");
  EXPECT_EQ(lowercase_extension("photo.heic.jpg"), "jpg");
  EXPECT_EQ(lowercase_extension("dir/.heic"), std::nullopt);
  EXPECT_EQ(lowercase_extension("archive.d/README"), std::nullopt);
  EXPECT_EQ(lowercase_extension("name."), "");
  EXPECT_EQ(lowercase_extension("photo.\xff\xfe"), std::nullopt);  // not valid UTF-8
  EXPECT_EQ(lowercase_extension("photo.JPÉG"), "jpÉg");            // only ASCII letters are lowered
}

// Every file cut in half loses pixel data, and every such cut must be an error.
TEST(DecodeDamaged, TruncatedFilesOfEveryFormatFail) {
  // Formats whose halved files could still carry a whole image, such as animated or multi-page
  // fixtures, are not in this list.
  for (const char* name :
       {"quad.png",   "quad16.png", "interlaced.png", "quad.jpg",   "progressive.jpg", "cmyk.jpg",
        "gif.gif",    "lossy.webp", "lossless.webp",  "alpha.webp", "p1.pbm",          "p2.pgm",
        "p3.ppm",     "p4.pbm",     "p5.pgm",         "p6.ppm",     "p6-16.ppm",       "p7.pam",
        "le.tif",     "be-lzw.tif", "deflate.tif",    "jpeg.tif",   "quad.tga",        "rle.tga",
        "mapped.tga", "dxt1.dds",   "dxt3.dds",       "dxt5.dds",   "rgba.dds",        "core.bmp",
        "bgr24.bmp",  "pal4.bmp",   "rle8.bmp",       "rle4.bmp",   "bmp.ico",         "png.ico",
        "mask.ico",   "quad.hdr",   "quad.exr",       "quad.ff",    "quad.qoi"}) {
    Bytes bytes = read_fixture(name);
    // Integer division keeps the first floor(size / 2) bytes.
    bytes.resize(bytes.size() / 2);
    Result<Image> image = decode_image(bytes, hint_for(name));
    EXPECT_FALSE(image) << name << " cut in half still decoded";
    // error() is read only on failure; a success has already been reported by the line above.
    if (!image) {
      EXPECT_FALSE(image.error().empty()) << name;
    }
  }
}

// A PNG chunk whose declared length runs past the end of the file: before the image data the file
// is cut short; after it, only the tail is lost. Neither is allocated at its declared length (the
// decoder fuzz target's allocation limit guards that).
TEST(DecodeDamaged, PngChunkLongerThanTheFile) {
  const Bytes whole = read_fixture("orient6.png");
  // Finds the first occurrence of the chunk type and overwrites the four bytes before it, which
  // hold the chunk length, big-endian as PNG requires. The type must appear in the fixture, or the
  // iterator would point before the buffer.
  const auto with_length = [&](std::string_view type, std::uint32_t length) {
    Bytes bytes = whole;
    const auto at = std::search(bytes.begin(), bytes.end(), type.begin(), type.end()) - 4;
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(length >> (24 - 8 * i));
    return bytes;
  };
  // eXIf comes before the image data here, so a length that runs past the file leaves the pixels
  // unread. The decode must fail with this exact message.
  Result<Image> cut = decode_image(with_length("eXIf", 0x7b00001a), std::nullopt);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error(), "the PNG data ends early");

  // IEND comes after the image data, so the pixels are whole and the decode succeeds. The
  // orientation that eXIf carried is lost, though, as the next line's comment notes.
  Result<Image> tail = decode_image(with_length("IEND", 0x7b00001a), std::nullopt);
  ASSERT_TRUE(tail) << tail.error();
  EXPECT_EQ(tail->width, 16u);  // as stored: a damaged tail costs the orientation
  EXPECT_EQ(tail->height, 12u);
}

// The OpenEXR library reads a fixed-size value, a channel list or a preview by its own layout, so
// an attribute declaring another size would have it read the rest of the header out of step
// (where a fuzzed file made it allocate 1.7 GB for an attribute it found there).
TEST(DecodeDamaged, OpenExrAttributeOfAnotherSizeThanItsType) {
  const Bytes whole = read_fixture("quad.exr");
  // The third field is an override size. 0 means "one more than the file declares", because the
  // channel list has no fixed size to contradict.
  for (const auto& [attribute, size] :
       {std::pair<std::string_view, std::uint32_t>{"displayWindow", 11},
        {"lineOrder", 4},
        {"channels", 0}}) {
    Bytes bytes = whole;
    auto at = std::search(bytes.begin(), bytes.end(), attribute.begin(), attribute.end());
    // Skips the attribute name and then its type name, each ending in a zero byte, to land on the
    // attribute's 4-byte size field.
    at = std::find(std::find(at, bytes.end(), 0) + 1, bytes.end(), 0) + 1;  // past name and type
    // The size is little-endian. at[3] is widened to 32 bits before shifting by 24, since a
    // promoted int would overflow once that byte reaches 128.
    const std::uint32_t declared =
        at[0] | at[1] << 8 | at[2] << 16 | static_cast<std::uint32_t>(at[3]) << 24;
    const std::uint32_t changed = size != 0 ? size : declared + 1;
    // Writes the new size back, low byte first.
    for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(changed >> (8 * i));
    Result<Image> image = decode_image(bytes, std::nullopt);
    ASSERT_FALSE(image) << attribute;
    EXPECT_EQ(image.error(),
              "the OpenEXR attribute " + std::string(attribute) + " has the wrong size");
  }
}

// Each bomb must be refused. The one-second limit checks that the refusal comes from the declared
// size, before the decoder allocates or fills a buffer of that size.
TEST(DecodeDamaged, SizeBombsFailQuicklyWithoutTakingTheMemory) {
  for (const char* name :
       {"bomb.png", "bomb.jpg", "bomb.gif", "bomb.webp", "bomb.ppm", "bomb.pam", "bomb.tif",
        "bomb.tga", "bomb.dds", "bomb.bmp", "bomb.hdr", "bomb.ff", "bomb.qoi"}) {
    const auto start = std::chrono::steady_clock::now();
    Result<Image> image = decode_fixture(name);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_FALSE(image) << name;
    EXPECT_LT(elapsed, std::chrono::seconds(1)) << name;
  }
}

// A QOI stream whose chunks run out before the picture is full is cut short, even when it ends
// in a proper end marker; the reference decoder alone would repeat the last pixel to the end.
TEST(DecodeDamaged, QoiChunksMustCoverThePicture) {
  // Builds a QOI header: "qoif", big-endian 32-bit width and height with only the low byte set, 3
  // channels and colour space 0. The given chunks follow, then the end marker of seven zeros and a
  // one.
  auto qoi = [](std::uint8_t width, std::uint8_t height, Bytes chunks) {
    Bytes file{'q', 'o', 'i', 'f', 0, 0, 0, width, 0, 0, 0, height, 3, 0};
    file.insert(file.end(), chunks.begin(), chunks.end());
    file.insert(file.end(), {0, 0, 0, 0, 0, 0, 0, 1});
    return file;
  };
  const Bytes red{0xfe, 255, 0, 0};
  struct Case {
    Bytes file;
    bool decodes;
  };
  // 0xfe starts one RGB pixel followed by its three bytes. 0xc0 | n repeats the last pixel n + 1
  // times. So 13 gives 1 + 14 = 15 pixels, 14 gives exactly 16, and 61 gives 63 of the 62500
  // pixels a 250x250 picture needs.
  const Case cases[] = {
      {qoi(4, 4, red), false},                           // 1 pixel of 16
      {qoi(4, 4, {0xfe, 255, 0, 0, 0xc0 | 13}), false},  // 15 of 16
      {qoi(4, 4, {0xfe, 255, 0, 0, 0xc0 | 14}), true},   // 16
      {qoi(250, 250, {0xfe, 255, 0, 0, 0xc0 | 61}),
       false},  // a small file claiming a large picture
  };
  for (const Case& c : cases) {
    Result<Image> image = decode_image(c.file, std::nullopt);
    EXPECT_EQ(static_cast<bool>(image), c.decodes) << c.file.size();
    // Only the complete 4x4 file decodes, and (3, 3) is its last pixel, filled by the run.
    if (image) EXPECT_THAT(pixel_at(*image, 3, 3), Near(kRed, 0));
  }
}

// An 8-bit luminance surface, with the usual mask and with one outside its pixels: both read the
// pixel bytes as grey levels.
TEST(DecodeUnusual, DdsLuminanceReadsItsPixelBytes) {
  // Builds a 128-byte DDS header with no FourCC and an 8-bit luminance pixel format. Pitch, depth,
  // mip count and the eleven reserved words are zero, and so are the four caps words and the last
  // reserved word after the pixel format. The 2x2 payload follows.
  auto le32 = [](Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  const Bytes pixels{0, 255, 128, 7};
  // 0xff covers the 8-bit pixel. 0xff000000 lies wholly outside it, yet both must read the byte
  // itself as the grey level.
  for (const std::uint32_t mask : {0xffu, 0xff000000u}) {
    Bytes dds{'D', 'D', 'S', ' '};
    le32(dds, 124);
    le32(dds, 0x100f);  // caps, height, width, pixel format
    le32(dds, 2);       // height
    le32(dds, 2);       // width
    dds.resize(dds.size() + 4 + 4 + 4 + 44, 0);
    le32(dds, 32);
    le32(dds, 0x20000);  // luminance
    le32(dds, 0);
    le32(dds, 8);
    // The mask given here goes in the red slot; the green, blue and alpha masks are zero.
    for (const std::uint32_t m : {mask, 0u, 0u, 0u}) le32(dds, m);
    dds.resize(dds.size() + 20, 0);
    dds.insert(dds.end(), pixels.begin(), pixels.end());
    Result<Image> image = decode_image(dds, ImageFormat::Dds);
    ASSERT_TRUE(image) << image.error();
    // Pixel i lies at (i % 2, i / 2) in the 2x2 surface, so the bytes 0, 255, 128 and 7 fill it
    // row by row.
    for (std::uint32_t i = 0; i < 4; ++i) {
      const int v = pixels[i];
      EXPECT_THAT(pixel_at(*image, i % 2, i / 2), Near(Rgba{v, v, v, 255}, 0)) << std::hex << mask;
    }
  }
}

// A GIF with neither a global nor a local colour table is drawn with a grey ramp.
TEST(DecodeUnusual, GifWithoutColourTableIsGrey) {
  const Bytes indexes{0, 255, 128, 64, 1, 2, 200, 99};  // 4 x 2
  // LZW at 8 bits: a clear code, one 9-bit code per pixel (the table never reaches 512 entries)
  // and the end code, packed from the low bit up.
  std::vector<int> codes{256};
  // The codes are the clear code 256, the eight indexes as literal codes, and the end code 257.
  codes.insert(codes.end(), indexes.begin(), indexes.end());
  codes.push_back(257);
  Bytes packed;
  std::uint32_t bits = 0, held = 0;
  // Each 9-bit code is ORed in above the bits still held, and every whole byte is emitted low bits
  // first. Ten codes make 90 bits, which is 11 full bytes, plus the last 2 bits flushed after the
  // loop: 12 bytes in all.
  for (const int code : codes) {
    bits |= static_cast<std::uint32_t>(code) << held;
    for (held += 9; held >= 8; held -= 8, bits >>= 8)
      packed.push_back(static_cast<std::uint8_t>(bits));
  }
  if (held > 0) packed.push_back(static_cast<std::uint8_t>(bits));
  // A logical screen of 4x2 with flags 0, followed by an image descriptor at 0,0, 4x2, flags 0.
  // Then come the LZW minimum code size 8, one data sub-block, the zero-length terminator and the
  // 0x3b trailer.
  Bytes gif{'G',  'I',
            'F',  '8',
            '9',  'a',
            4,    0,
            2,    0,
            0x00, 0,
            0,  // screen, no global table
            0x2c, 0,
            0,    0,
            0,    4,
            0,    2,
            0,    0x00,  // frame, no local table
            8,    static_cast<std::uint8_t>(packed.size())};
  gif.insert(gif.end(), packed.begin(), packed.end());
  gif.insert(gif.end(), {0, 0x3b});
  Result<Image> image = decode_image(gif, ImageFormat::Gif);
  ASSERT_TRUE(image) << image.error();
  // Without a colour table, index v must appear as the grey (v, v, v) and stay opaque.
  for (std::uint32_t i = 0; i < indexes.size(); ++i) {
    const int v = indexes[i];
    EXPECT_THAT(pixel_at(*image, i % 4, i / 4), Near(Rgba{v, v, v, 255}, 0)) << i;
  }
}

TEST(DecodeDamaged, ImagesWithoutPixelsFail) {
  // A farbfeld header with width and height both zero: a well-formed signature that describes no
  // pixels.
  const Bytes empty_farbfeld{'f', 'a', 'r', 'b', 'f', 'e', 'l', 'd', 0, 0, 0, 0, 0, 0, 0, 0};
  Result<Image> image = decode_image(empty_farbfeld, std::nullopt);
  ASSERT_FALSE(image);
  EXPECT_THAT(image.error(), testing::HasSubstr("no pixels"));
}

// Random bytes, bare or behind each format's signature, under every hint: any outcome but a
// crash is allowed, and an image that comes out must be whole.
TEST(DecodeDamaged, RandomBytesNeverBreakADecoder) {
  // A fixed seed makes every run feed the decoders the same bytes, so a failure can be reproduced.
  std::mt19937 random(1234);
  const std::vector<std::string> signatures = {"",
                                               "\x89PNG\r\n\x1a\n",
                                               "\xff\xd8\xff",
                                               "GIF89a",
                                               "RIFF\x10\0\0\0WEBPVP8 ",
                                               std::string("II*\0", 4),
                                               std::string("MM\0*", 4),
                                               "DDS ",
                                               "BM",
                                               std::string("\0\0\1\0", 4),
                                               "#?RADIANCE\n",
                                               "\x76\x2f\x31\x01",
                                               "farbfeld",
                                               "qoif",
                                               "P1\n",
                                               "P5\n",
                                               "P7\n"};
  // Loops over every hint from the first enum value through Avif. Each signature prefix gets four
  // rounds of up to 599 random bytes, so each hint sees 68 inputs.
  for (int format = 0; format <= static_cast<int>(ImageFormat::Avif); ++format) {
    for (const std::string& signature : signatures) {
      for (int round = 0; round < 4; ++round) {
        Bytes bytes(signature.begin(), signature.end());
        const std::size_t size = random() % 600;
        for (std::size_t i = 0; i < size; ++i) bytes.push_back(static_cast<std::uint8_t>(random()));
        Result<Image> image = decode_image(bytes, static_cast<ImageFormat>(format));
        // A success must be internally consistent: a non-zero width and exactly row_bytes() *
        // height bytes of data. A failure must explain itself.
        if (image) {
          EXPECT_GT(image->width, 0u);
          EXPECT_EQ(image->data.size(), image->row_bytes() * image->height);
        } else {
          EXPECT_FALSE(image.error().empty());
        }
      }
    }
  }
}

}  // namespace
}  // namespace zorva::imaging

namespace zorva::imaging {
namespace {

// ZORVA_FIXTURES is a build-time macro naming the fixture root. decode_heic reads from a path, so
// these tests need the file on disk rather than its bytes.
std::string fixture_path(const std::string& name) {
  return std::string(ZORVA_FIXTURES) + "/images/" + name;
}

// The HEIC fixture is compared with tolerance 24, since its colours move further than the JPEG
// fixtures' 8. The output is Rgba8 even though the pattern has no transparency, and its size is
// exactly 16 * 12 * 4 bytes.
TEST(DecodeHeic, GivesEightBitRgbaEvenWithoutTransparency) {
  HeicError error{};
  std::optional<Image> image = decode_heic(fixture_path("quad.heic"), error);
  ASSERT_TRUE(image) << error.detail;
  EXPECT_EQ(image->layout, PixelLayout::Rgba8);
  EXPECT_EQ(image->width, 16u);
  EXPECT_EQ(image->height, 12u);
  EXPECT_EQ(image->data.size(), 16u * 12 * 4);
  const auto found = quadrants(*image);
  const Rgba expected[] = {kRed, kGreen, kBlue, kWhite};
  for (int i = 0; i < 4; ++i) EXPECT_THAT(found[i], Near(expected[i], 24)) << "quadrant " << i;
}

TEST(DecodeHeic, OtherSystemFormatsDecodeByContentAsStored) {
  HeicError error{};
  // decode_heic also decodes JPEG by content. It leaves the stored 16x12 orientation in place, so
  // the top-left quadrant is still red.
  std::optional<Image> image = decode_heic(fixture_path("orient6.jpg"), error);
  ASSERT_TRUE(image) << error.detail;
  EXPECT_EQ(image->layout, PixelLayout::Rgba8);
  EXPECT_EQ(image->width, 16u);  // the EXIF rotation is not applied
  EXPECT_EQ(image->height, 12u);
  EXPECT_THAT(quadrants(*image)[0], Near(kRed, 8));

  // A 16-bit PNG comes back as Rgba8. Its half alpha survives the narrowing as 128 with no
  // tolerance.
  std::optional<Image> wide = decode_heic(fixture_path("quad16.png"), error);
  ASSERT_TRUE(wide) << error.detail;
  EXPECT_EQ(wide->layout, PixelLayout::Rgba8);
  EXPECT_THAT(quadrants(*wide)[3], Near(with_alpha(kWhite, 128), 0));
}

TEST(DecodeHeic, FileThatIsNotHeifFailsWhereTheDecoderIsCreated) {
  // A shell script, a TGA and a missing file all fail at the same step, the creation of the
  // decoder. A missing file is not reported as a separate step.
  for (const char* name : {"make.sh", "quad.tga", "no-such-file.heic"}) {
    HeicError error{};
    EXPECT_FALSE(decode_heic(fixture_path(name), error)) << name;
    EXPECT_EQ(error.step, HeicStep::Decoder) << name;
    // The library's description and its code, as "text (0x0000ABCD)".
    EXPECT_THAT(error.detail, testing::MatchesRegex(".+ \\(0x[0-9A-F]{8}\\)")) << name;
  }
}

}  // namespace
}  // namespace zorva::imaging
