/*
 * Checks write_image_pdf, which wraps JPEG bytes in a one-page PDF, against its exact bytes, and
 * pdf_image_stream, which finds the image stream again. The first test pins all five objects,
 * their offsets and the xref table. The second pins how the dpi scales the page and where the size
 * is capped. The last two run the reader on real output and on a table of broken or unusual
 * inputs. fake_jpeg gives repeatable bytes whose values never matter, only their count.
 */
#include "pdf/pdf.h"

#include <gtest/gtest.h>

#include <string>

namespace zorva::pdf {
namespace {

std::string text(const std::vector<std::uint8_t>& b) { return std::string(b.begin(), b.end()); }

std::vector<std::uint8_t> fake_jpeg(std::size_t n) {
  std::vector<std::uint8_t> jpeg(n);
  for (std::size_t i = 0; i < n; ++i) jpeg[i] = static_cast<std::uint8_t>(i * 31 + 7);
  return jpeg;
}

TEST(Pdf, HundredByFiftyAtNinetySixAndThreeHundredDpi) {
  const auto jpeg = fake_jpeg(1000);
  for (auto [dpi, w, h] : {std::tuple{96u, "0000075.0000", "0000037.5000"},
                           std::tuple{300u, "0000024.0000", "0000012.0000"}}) {
    const std::string file = text(write_image_pdf(jpeg, 100, 50, dpi));
    // The size is 1676 at both dpi values because page sizes are zero-padded to a fixed width such
    // as "0000075.0000", so every offset below holds for both.
    ASSERT_EQ(file.size(), 1676u) << dpi;
    EXPECT_EQ(file.substr(0, 15), "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    // These are where objects 1 to 5 start: 15 is the header, and 1169 is 151 + 1000 image bytes +
    // 18 for "\nendstream\nendobj\n".
    const std::size_t offsets[] = {15, 1169, 1265, 1399, 1450};
    for (int k = 0; k < 5; ++k) {
      EXPECT_EQ(file.substr(offsets[k], 8), std::to_string(k + 1) + " 0 obj\n") << k;
    }
    EXPECT_EQ(file.substr(15, 136),
              "1 0 obj\n<</Type/XObject/Subtype/Image/Width 100/Height 50/ColorSpace/DeviceRGB/"
              "BitsPerComponent 8/Filter/DCTDecode/Length 1000>>\nstream\n");
    EXPECT_TRUE(file.substr(151, 1000) == std::string(jpeg.begin(), jpeg.end()));
    // 100 px at 96 dpi gives 100 × 72 / 96 = 75 points and 50 px gives 37.5; at 300 dpi these
    // become 24 and 12. The cm operator stretches the image to that page size.
    EXPECT_EQ(file.substr(1169, 96), std::string("2 0 obj\n<</Length 48>>\nstream\nq ") + w +
                                         " 0 0 " + h + " 0 0 cm /Im0 Do Q\nendstream\nendobj\n");
    EXPECT_NE(file.find(std::string("/MediaBox[0 0 ") + w + " " + h + "]"), std::string::npos);
    // Object 5 takes 45 bytes from 1450, so startxref 1495 points at the "xref" keyword, whose six
    // entries are the free object 0 and objects 1 to 5.
    EXPECT_EQ(file.substr(1450), std::string("5 0 obj\n<</Type/Catalog/Pages 4 0 R>>\nendobj\n") +
                                     "xref\n0 6\n0000000000 65535 f \n"
                                     "0000000015 00000 n \n0000001169 00000 n \n"
                                     "0000001265 00000 n \n0000001399 00000 n \n"
                                     "0000001450 00000 n \n"
                                     "trailer\n<</Size 6/Root 5 0 R>>\nstartxref\n1495\n%%EOF\n");
  }
}

// A dpi of 0 counts as 1, so 3 px becomes 3 × 72 = 216 points. 200000 × 72 = 14,400,000 points is
// capped at 9999999. A huge dpi leaves the file length unchanged, so tiny sizes keep the padded
// width too.
TEST(Pdf, DpiZeroCountsAsOneAndLargePagesAreCapped) {
  const std::string zero = text(write_image_pdf(fake_jpeg(10), 3, 200000, 0));
  EXPECT_NE(zero.find("/MediaBox[0 0 0000216.0000 9999999.0000]"), std::string::npos);
  EXPECT_EQ(zero, text(write_image_pdf(fake_jpeg(10), 3, 200000, 1)));
  EXPECT_EQ(zero.size(), text(write_image_pdf(fake_jpeg(10), 3, 200000, 4000000000u)).size());
}

TEST(Pdf, ImageStreamFindsTheJpegAgain) {
  const auto jpeg = fake_jpeg(5000);
  const auto file = write_image_pdf(jpeg, 640, 480, 72);
  const auto found = pdf_image_stream(file);
  ASSERT_TRUE(found);
  const std::string header = "/Length 5000>>\nstream\n";
  // The result points into the PDF buffer right after the stream header, not into a copy, so it
  // lives only as long as that buffer.
  EXPECT_EQ(found->data(), file.data() + text(file).find(header) + header.size());  // a view
  EXPECT_TRUE(std::equal(found->begin(), found->end(), jpeg.begin(), jpeg.end()));
}

TEST(Pdf, ImageStreamRefusesWhatItCannotRead) {
  auto bytes = [](std::string s) { return std::vector<std::uint8_t>(s.begin(), s.end()); };
  struct Case {
    std::string input;
    std::optional<std::string> stream;
  };
  // The number after the last "/Length " counts, and a sign, Unicode white space and extra ">" are
  // allowed. Lengths that are not numbers, are negative, overflow or run past the end are refused.
  // With no "/Length ", the text before "\nstream\n" is read as the number.
  const Case cases[] = {
      {"\nstrea", std::nullopt},  // shorter than 8 bytes
      {"<</Length 3>> no stream here", std::nullopt},
      {"<</Length x3>>\nstream\nabc", std::nullopt},  // not a number
      {"<</Length -3>>\nstream\nabc", std::nullopt},
      {"<</Length 4>>\nstream\nabc", std::nullopt},                     // runs past the end
      {"<</Length 18446744073709551616>>\nstream\nabc", std::nullopt},  // overflows
      {"<</Length 18446744073709551615>>\nstream\nabc", std::nullopt},
      {"<</Length +3 >>>>\nstream\nabcdef", "abc"},  // sign, space, repeated >>
      {"<</Length \xE2\x80\x83"
       "2\xC2\xA0>>\nstream\nabc",
       "ab"},                    // Unicode white space
      {"2\nstream\nabc", "ab"},  // no "/Length ": all of it
      {"<</Length 0>>\nstream\n", ""},
      {"<</Length 1/Length 2>>\nstream\nabc", "ab"},  // the last one counts
  };
  for (const Case& k : cases) {
    const auto input = bytes(k.input);
    const auto found = pdf_image_stream(input);
    ASSERT_EQ(found.has_value(), k.stream.has_value()) << k.input;
    if (found) {
      EXPECT_EQ(std::string(found->begin(), found->end()), *k.stream) << k.input;
    }
  }
}

}  // namespace
}  // namespace zorva::pdf
