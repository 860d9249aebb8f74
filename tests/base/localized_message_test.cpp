/*
 * Checks that localized_message builds a 0x01 byte, the key, another 0x01 byte, and then a JSON
 * object whose members are sorted by the bytes of their names and whose values are all JSON
 * strings. format_double writes doubles as the shortest text that parses back to the same value,
 * never with an exponent. system_error_text, system_error_key and system_error_message turn system
 * error codes into message arguments: common file errors become nested messages, and any other
 * error keeps the system's text and number.
 */
#include "base/localized_message.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <limits>

namespace zorva {
namespace {

// The expected strings spell the two 0x01 separators out, so the layout is visible.
std::string message(std::string_view key, std::string_view json) {
  // Builds the expected string with the same layout that localized_message must produce.
  return "\x01" + std::string(key) + "\x01" + std::string(json);
}

TEST(LocalizedMessage, KeyWithoutArgumentsEndsInAnEmptyObject) {
  // With no arguments the JSON part is still a complete object, {}.
  EXPECT_EQ(localized_message("rule.nothing"), message("rule.nothing", "{}"));
}

TEST(LocalizedMessage, MembersStandInByteOrderOfTheirNames) {
  // Numbers become quoted strings, so 60u is written as "60", and max comes before min.
  EXPECT_EQ(localized_message("rule.floorAboveCeiling", {{"min", 60u}, {"max", 50u}}),
            message("rule.floorAboveCeiling", R"({"max":"50","min":"60"})"));
  EXPECT_EQ(localized_message("row.enlarged",
                              {{"w", 800u}, {"h", 600u}, {"fromw", 400u}, {"fromh", 300u}}),
            message("row.enlarged", R"({"fromh":"300","fromw":"400","h":"600","w":"800"})"));
  EXPECT_EQ(
      localized_message(
          "row.bothCounts",
          {{"decimalBytes", 1000u}, {"decimal", 21u}, {"binaryBytes", 1024u}, {"binary", 20u}}),
      message("row.bothCounts",
              R"({"binary":"20","binaryBytes":"1024","decimal":"21","decimalBytes":"1000"})"));
  // Upper-case letters sort before lower-case ones in byte order.
  EXPECT_EQ(localized_message("k", {{"b", 1u}, {"B", 2u}, {"a", 3u}}),
            message("k", R"({"B":"2","a":"3","b":"1"})"));
}

TEST(LocalizedMessage, ARepeatedNameKeepsItsLastValue) {
  // With a duplicate name, the later pair overwrites the earlier one rather than adding a second
  // member.
  EXPECT_EQ(localized_message("k", {{"n", 1u}, {"n", 2u}}), message("k", R"({"n":"2"})"));
}

TEST(LocalizedMessage, WholeNumbersArePlainDigits) {
  struct Case {
    MessageArg arg;
    const char* text;
  };
  // The digits are fixed when the MessageArg is built and kept in its text field; the int32 case
  // checks that the most negative value keeps its sign.
  const Case cases[] = {
      {{"n", std::uint32_t{0}}, "0"},
      {{"n", std::uint32_t{4294967295u}}, "4294967295"},
      {{"n", std::uint64_t{1234567}}, "1234567"},
      {{"n", std::uint64_t{18446744073709551615ull}}, "18446744073709551615"},
      {{"n", std::int32_t{-42}}, "-42"},
      {{"n", std::int32_t{-2147483647 - 1}}, "-2147483648"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.arg.text, c.text);
}

TEST(LocalizedMessage, DoublesAreShortestRoundTripWithoutExponent) {
  struct Case {
    double value;
    const char* text;
  };
  // 1e21 and 5e-324 are spelled out in full rather than as exponents; infinities and NaN get the
  // fixed spellings inf, -inf and NaN.
  const Case cases[] = {
      {35.0, "35"},
      {3.5, "3.5"},
      {0.1, "0.1"},
      {1e21, "1000000000000000000000"},
      {123456789012345680000.0, "123456789012345680000"},
      {1e-7, "0.0000001"},
      {-2.25, "-2.25"},
      {123.456, "123.456"},
      {5e-324,
       "0."
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
       "000000000000000000000000000000000000000000000000005"},
      {0.0, "0"},
      {std::numeric_limits<double>::infinity(), "inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
      {std::nan(""), "NaN"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_double(c.value), c.text) << c.value;
  // Doubles and text can share one call: h, unit and w come out in name order, with 35.0 written
  // as 35.
  EXPECT_EQ(localized_message("rule.lengthNeedsDpi", {{"w", 3.5}, {"h", 35.0}, {"unit", "cm"}}),
            message("rule.lengthNeedsDpi", R"({"h":"35","unit":"cm","w":"3.5"})"));

  // The extremes still read back exactly.
  for (const double value : {std::numeric_limits<double>::max(),
                             std::numeric_limits<double>::denorm_min(), 0.30000000000000004}) {
    const std::string text = format_double(value);
    EXPECT_EQ(text.find_first_of("eE"), std::string::npos);
    // Parsing each text back with from_chars and comparing for exact equality shows that no digit
    // was lost, even at the largest and smallest doubles.
    double back = 0;
    std::from_chars(text.data(), text.data() + text.size(), back);
    EXPECT_EQ(back, value) << text;
  }
}

TEST(LocalizedMessage, TextIsEscapedAsJson) {
  // ErrorText values are escaped with the short JSON forms for quote, backslash, tab, newline,
  // carriage return, form feed and backspace.
  EXPECT_EQ(
      localized_message("engine.openFailed",
                        {{"error", ErrorText{"bad \"name\" in C:\\dir\there\nnext\r\f\b"}}}),
      message("engine.openFailed", R"({"error":"bad \"name\" in C:\\dir\there\nnext\r\f\b"})"));
  // Other control characters become \u00xx in lower-case hex; DEL and non-ASCII stay as they are.
  EXPECT_EQ(localized_message("k", {{"t", std::string("\x01\x1f\x7f", 3)}}),
            message("k", R"({"t":"\u0001\u001f)"
                         "\x7f"
                         R"("})"));
  // Multi-byte UTF-8 text passes through unescaped.
  EXPECT_EQ(localized_message("folder.readFailed", {{"error", ErrorText{"لا يوجد ملف – ошибка"}}}),
            message("folder.readFailed", R"({"error":"لا يوجد ملف – ошибка"})"));
}

TEST(LocalizedMessage, OnlyTheTwoSeparatorsAreRawControlBytes) {
  std::string every_control;
  // Starting at 0 makes the string hold all 32 control bytes, NUL included.
  for (char c = 0; c < 0x20; ++c) every_control += c;
  const std::string text =
      localized_message("k", {{"t", every_control}, {std::string_view("\x01", 1), "v"}});
  EXPECT_EQ(text.front(), '\x01');
  EXPECT_EQ(std::count(text.begin(), text.end(), '\x01'), 2);
  // Skipping the first three bytes, which are the separator, k and the separator, shows that every
  // control byte in values and in member names was escaped.
  EXPECT_TRUE(std::none_of(text.begin() + 3, text.end(),
                           [](char c) { return static_cast<unsigned char>(c) < 0x20; }));
}

TEST(LocalizedMessage, SystemErrorsCarryTheirCode) {
  const auto error = std::make_error_code(std::errc::no_such_file_or_directory);
  // The text is the system's message followed by " (os error N)", where N is the raw code.
  EXPECT_EQ(system_error_text(error).text,
            error.message() + " (os error " + std::to_string(error.value()) + ")");
}

// The common file errors travel as a message of their own, which the page words in its language;
// the code may come from errno (the system category) or from the portable conditions.
TEST(LocalizedMessage, CommonFileErrorsAreWordedByThePage) {
  const struct {
    int errno_value;
    const char* key;
  } known[] = {
      {ENOENT, "system.notFound"},        {EACCES, "system.permissionDenied"},
      {EPERM, "system.permissionDenied"}, {ENOSPC, "system.noSpace"},
      {EFBIG, "system.fileTooLarge"},     {ENAMETOOLONG, "system.nameTooLong"},
      {EROFS, "system.readOnly"},         {EISDIR, "system.isDirectory"},
      {EMLINK, "system.tooManyLinks"},
  };
  for (const auto& c : known) {
    EXPECT_EQ(
        system_error_message("engine.openFailed", c.errno_value),
        message("engine.openFailed", std::string(R"({"error":"\u0001)") + c.key + R"(\u0001{}"})"))
        << c.key;
  }
  // A std::errc code from the generic category maps to the same key as the matching errno.
  EXPECT_EQ(system_error_key(std::make_error_code(std::errc::no_space_on_device)),
            "system.noSpace");
  // Any other error keeps the system's own text and code.
  for (const int other : {EINVAL, ENOTDIR, EIO, ELOOP}) {
    const std::error_code error(other, std::system_category());
    // An empty key marks an error with no message of its own, so system_error_message falls back
    // to the plain system text.
    EXPECT_EQ(system_error_key(error), "");
    EXPECT_EQ(system_error_message("record.saveFailed", other),
              localized_message("record.saveFailed", {{"error", system_error_text(error)}}));
  }
}

}  // namespace
}  // namespace zorva
