#include "engine/output_naming.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../support/temp_folder.h"

namespace zorva {
namespace {

namespace fs = std::filesystem;

struct DefaultCase {
  std::string source;
  std::optional<std::string> outDir;
  OutFormat format;
  std::string expected;
};

TEST(DefaultOutputPath, FolderStemAndExtension) {
  const DefaultCase cases[] = {
      {"/pics/photo.png", std::nullopt, OutFormat::Jpeg, "/pics/photo-zorva.jpg"},
      {"/pics/photo.png", std::nullopt, OutFormat::Png, "/pics/photo-zorva.png"},
      {"/pics/photo.png", std::nullopt, OutFormat::Webp, "/pics/photo-zorva.webp"},
      {"/pics/photo.png", std::nullopt, OutFormat::Bmp, "/pics/photo-zorva.bmp"},
      {"/pics/photo.png", std::nullopt, OutFormat::Tiff, "/pics/photo-zorva.tif"},
      {"/pics/photo.png", std::nullopt, OutFormat::Pdf, "/pics/photo-zorva.pdf"},
      // Only the last extension goes; a name without one keeps it whole.
      {"/pics/a.b.jpg", std::nullopt, OutFormat::Jpeg, "/pics/a.b-zorva.jpg"},
      {"/pics/scan", std::nullopt, OutFormat::Jpeg, "/pics/scan-zorva.jpg"},
      {"/pics/.hidden", std::nullopt, OutFormat::Jpeg, "/pics/.hidden-zorva.jpg"},
      // The chosen folder wins over the source's own.
      {"/pics/photo.png", "/out", OutFormat::Jpeg, "/out/photo-zorva.jpg"},
      {"/pics/photo.png", "/out/", OutFormat::Jpeg, "/out/photo-zorva.jpg"},
      // An empty folder is none: beside the source, never the current folder.
      {"/pics/photo.png", "", OutFormat::Jpeg, "/pics/photo-zorva.jpg"},
      // A bare file name lands in the current folder under its bare name.
      {"photo.png", std::nullopt, OutFormat::Jpeg, "photo-zorva.jpg"},
      // No file name, or one that is not valid UTF-8: the stem is "image".
      {"", std::nullopt, OutFormat::Jpeg, "./image-zorva.jpg"},
      {"/", std::nullopt, OutFormat::Jpeg, "./image-zorva.jpg"},
      {"/pics/", std::nullopt, OutFormat::Jpeg, "/pics/image-zorva.jpg"},
      {"/pics/..", std::nullopt, OutFormat::Jpeg, "/pics/image-zorva.jpg"},
      {"/pics/bad\xff\xfe.jpg", std::nullopt, OutFormat::Jpeg, "/pics/image-zorva.jpg"},
      {"/pics/caf\xc3\xa9 \xef\xbf\xbd.jpg", std::nullopt, OutFormat::Jpeg,
       "/pics/caf\xc3\xa9 \xef\xbf\xbd-zorva.jpg"},
      // Controls in the stem become "-" as in a typed name: a right-to-left override would show
      // "ab<U+202E>gpj.exe" as "abexe.jpg", and a line feed or ESC would break a listing. The
      // folder's own name is left as it is, and the characters a typed name loses besides stay.
      {"/pics/ab\xe2\x80\xaegpj.exe.jpg", std::nullopt, OutFormat::Jpeg,
       "/pics/ab-gpj.exe-zorva.jpg"},
      {"/pics/two\nlines\x1b[31m.jpg", std::nullopt, OutFormat::Jpeg,
       "/pics/two-lines-[31m-zorva.jpg"},
      {"/pics/\xe2\x80\x8f\xe2\x81\xa6\xc2\x85\x7f.jpg", std::nullopt, OutFormat::Jpeg,
       "/pics/-----zorva.jpg"},
      {"/p\nics/a?b:c.jpg", std::nullopt, OutFormat::Jpeg, "/p\nics/a?b:c-zorva.jpg"},
  };
  for (const DefaultCase& c : cases) {
    EXPECT_EQ(default_output_path(c.source, c.outDir, c.format), c.expected) << c.source;
  }
}

TEST(UniqueOutputPath, NumbersFromTwoPastEveryTakenName) {
  TempFolder temp;
  const std::string source = temp.path("photo.png");
  const auto unique = [&] { return unique_output_path(source, std::nullopt, OutFormat::Jpeg); };

  ASSERT_TRUE(unique());
  EXPECT_EQ(*unique(), temp.path("photo-zorva.jpg"));

  temp.write("photo-zorva.jpg", "x");
  EXPECT_EQ(*unique(), temp.path("photo-zorva-2.jpg"));

  temp.write("photo-zorva-2.jpg", "x");
  EXPECT_EQ(*unique(), temp.path("photo-zorva-3.jpg"));

  // A folder or a symbolic link, even a dangling one, takes a name as a file does.
  fs::create_directory(temp.path("photo-zorva-3.jpg"));
  fs::create_symlink(temp.path("nowhere"), temp.path("photo-zorva-4.jpg"));
  EXPECT_EQ(*unique(), temp.path("photo-zorva-5.jpg"));

  // A gap is filled: the first free number wins, not the one after the highest.
  fs::remove(temp.path("photo-zorva-2.jpg"));
  EXPECT_EQ(*unique(), temp.path("photo-zorva-2.jpg"));
}

TEST(UniqueOutputPath, FailsWhenEveryNumberIsTaken) {
  TempFolder temp;
  temp.write("photo-zorva.jpg", "x");
  for (int n = 2; n <= 9999; ++n) temp.write("photo-zorva-" + std::to_string(n) + ".jpg", "x");

  const Result<std::string> path =
      unique_output_path(temp.path("photo.png"), std::nullopt, OutFormat::Jpeg);
  ASSERT_FALSE(path);
  EXPECT_EQ(path.error(), "output name: " + temp.path("photo-zorva.jpg") +
                              " and every numbered name up to 9999 are taken");

  // 9,999 is the last number tried; freeing it is enough.
  fs::remove(temp.path("photo-zorva-9999.jpg"));
  EXPECT_EQ(*unique_output_path(temp.path("photo.png"), std::nullopt, OutFormat::Jpeg),
            temp.path("photo-zorva-9999.jpg"));
}

TEST(NamedOutputPath, TheSourceItselfIsTaken) {
  TempFolder temp;
  // The source need not exist for the comparison to hold; the paths alone decide.
  EXPECT_EQ(*named_output_path(temp.path("photo.jpg"), std::nullopt, "photo", OutFormat::Jpeg),
            temp.path("photo-2.jpg"));
  EXPECT_EQ(*named_output_path("photo.jpg", std::nullopt, "photo", OutFormat::Jpeg), "photo-2.jpg");
  // Another format, or the same name in another folder, is not the source.
  EXPECT_EQ(*named_output_path(temp.path("photo.jpg"), std::nullopt, "photo", OutFormat::Png),
            temp.path("photo.png"));
  EXPECT_EQ(*named_output_path(temp.path("photo.jpg"), temp.path("out"), "photo", OutFormat::Jpeg),
            temp.path("out/photo.jpg"));
  // The comparison is exact: no case folding.
  EXPECT_EQ(*named_output_path(temp.path("Photo.jpg"), std::nullopt, "photo", OutFormat::Jpeg),
            temp.path("photo.jpg"));

  temp.write("passport.jpg", "x");
  temp.write("passport-2.jpg", "x");
  EXPECT_EQ(*named_output_path(temp.path("scan.png"), std::nullopt, "passport", OutFormat::Jpeg),
            temp.path("passport-3.jpg"));
}

TEST(ChooseOutputNames, OutputNameOnlyWhenSomethingUsableIsLeft) {
  const struct {
    std::optional<std::string> outputName;
    std::string expected;
  } cases[] = {
      {std::nullopt, "/pics/photo-zorva.jpg"},
      {"", "/pics/photo-zorva.jpg"},
      {" . .. \t ", "/pics/-.jpg"},  // the tab becomes "-", which is usable
      {"  . . ", "/pics/photo-zorva.jpg"},
      {"  passport: photo?.  ", "/pics/passport- photo-.jpg"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_output_names("/pics/photo.png", std::nullopt, c.outputName, OutFormat::Jpeg)
                  .choice(1)
                  .string(),
              c.expected)
        << c.outputName.value_or("(none)");
  }
}

TEST(SanitizeOutputName, MapsTrimsAndCuts) {
  const std::string a99(99, 'a');
  const struct {
    std::string text;
    std::optional<std::string> expected;
  } cases[] = {
      {"  passport: photo?.  ", "passport- photo-"},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {" . .. . ", std::nullopt},
      {"..name..", "name"},
      {"a/b\\c", "a-b-c"},
      {"../../etc/passwd", "-..-etc-passwd"},
      // Control characters are mapped before trimming, so they stay as "-".
      {"\tname\n", "-name-"},
      {"\xc2\x85name", "-name"},  // U+0085, a control character that is also white space
      // Unicode white space beyond ASCII is trimmed; inner white space stays.
      {"\xe3\x80\x80name with  spaces\xc2\xa0", "name with  spaces"},
      // Exactly 100 characters after trimming; a cut on a space leaves it at the end.
      {std::string(150, 'x'), std::string(100, 'x')},
      {"  " + a99 + " b", a99 + " "},
      {a99 + ".b", a99 + "."},
      // Characters, not bytes, are counted.
      {[] {
         std::string s;
         for (int i = 0; i < 120; ++i) s += "\xc3\xa9";
         return s;
       }(),
       [] {
         std::string s;
         for (int i = 0; i < 100; ++i) s += "\xc3\xa9";
         return s;
       }()},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitize_output_name(c.text), c.expected) << c.text;
  }
}

TEST(MapNameChar, ControlsAndReservedBecomeHyphen) {
  for (char32_t c : {U'\0', U'\x1F', U'\x7F', U'\x80', U'\x9F', U'"', U'*', U'/', U':', U'<', U'>',
                     U'?', U'\\', U'|',
                     // The bidirectional controls: marks, embeddings, overrides and isolates.
                     U'\x200E', U'\x200F', U'\x202A', U'\x202B', U'\x202C', U'\x202D', U'\x202E',
                     U'\x2066', U'\x2067', U'\x2068', U'\x2069'}) {
    EXPECT_EQ(map_name_char(c), U'-') << static_cast<std::uint32_t>(c);
  }
  // Their neighbours stay: the joiners, the line and paragraph separators, Arabic letters.
  for (char32_t c : {U' ', U'~', U'\xA0', U'.', U'-', U'\'', U'é', U'\x4E2D', U'\x1F600', U'\x200D',
                     U'\x2029', U'\x202F', U'\x2065', U'\x206A', U'\x0627'}) {
    EXPECT_EQ(map_name_char(c), c) << static_cast<std::uint32_t>(c);
  }
}

TEST(SanitizeOutputName, BidiControlsCannotReorderTheShownName) {
  // "invoice" RLO "gpj.exe" would show as "invoiceexe.jpg" in a file manager.
  EXPECT_EQ(sanitize_output_name("invoice\xe2\x80\xaegpj.exe"), "invoice-gpj.exe");
  EXPECT_EQ(sanitize_output_name("\xe2\x81\xa6"
                                 "a"
                                 "\xe2\x81\xa9\xe2\x80\x8f"),
            "-a--");
}

std::string repeat(std::string_view text, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += text;
  return out;
}

TEST(OutputNames, WholeNameFitsTheFileSystemsBytesCutAtACharacter) {
  const std::string emoji = "\xf0\x9f\x98\x80";  // four bytes
  const std::string cjk = "\xe4\xb8\xad";        // three bytes
  const struct {
    std::string label;
    std::optional<std::string> stem;  // a default name after this stem, or
    std::string name;                 // a named output
    int choice;
    std::string expected;
  } cases[] = {
      // Default names: stem, "-zorva", number, ".jpg" under, at and over 255 bytes.
      {"254", std::string(244, 's'), "", 1, std::string(244, 's') + "-zorva.jpg"},
      {"255", std::string(245, 's'), "", 1, std::string(245, 's') + "-zorva.jpg"},
      {"256", std::string(246, 's'), "", 1, std::string(245, 's') + "-zorva.jpg"},
      // The number counts too; the stem gives way, "-zorva" stays.
      {"255 numbered", std::string(243, 's'), "", 2, std::string(243, 's') + "-zorva-2.jpg"},
      {"257 numbered", std::string(245, 's'), "", 2, std::string(243, 's') + "-zorva-2.jpg"},
      {"9999", std::string(246, 's'), "", 9999, std::string(240, 's') + "-zorva-9999.jpg"},
      // A cut never splits a character: a two-byte one that would straddle it goes whole.
      {"straddle", "a" + repeat("\xc3\xa9", 122), "", 1,
       "a" + repeat("\xc3\xa9", 122) + "-zorva.jpg"},
      {"straddle over", "ab" + repeat("\xc3\xa9", 122), "", 1,
       "ab" + repeat("\xc3\xa9", 121) + "-zorva.jpg"},
      // Named outputs of 100 characters: emoji and CJK are cut, ASCII stays whole.
      {"100 emoji", std::nullopt, repeat(emoji, 100), 1, repeat(emoji, 62) + ".jpg"},
      {"100 emoji numbered", std::nullopt, repeat(emoji, 100), 12, repeat(emoji, 62) + "-12.jpg"},
      {"100 emoji 1234", std::nullopt, repeat(emoji, 100), 1234, repeat(emoji, 61) + "-1234.jpg"},
      {"85 CJK", std::nullopt, repeat(cjk, 85), 1, repeat(cjk, 83) + ".jpg"},
      {"83 CJK", std::nullopt, repeat(cjk, 83), 1, repeat(cjk, 83) + ".jpg"},
      {"100 ASCII", std::nullopt, std::string(100, 'n'), 9999, std::string(100, 'n') + "-9999.jpg"},
  };
  for (const auto& c : cases) {
    const OutputNames names =
        c.stem ? OutputNames::by_default("/pics/" + *c.stem + ".png", std::nullopt, OutFormat::Jpeg)
               : OutputNames::named("/pics/photo.png", std::nullopt, *sanitize_output_name(c.name),
                                    OutFormat::Jpeg);
    const fs::path path = names.choice(c.choice);
    EXPECT_EQ(path.parent_path(), "/pics") << c.label;
    EXPECT_EQ(path.filename().string(), c.expected) << c.label;
    EXPECT_LE(path.filename().string().size(), 255u) << c.label;
  }
}

}  // namespace
}  // namespace zorva
