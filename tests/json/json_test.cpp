#include "json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <functional>
#include <limits>

namespace zorva::json {
namespace {

// A record with one field of each presence, as the program's own records have them.
struct Sample {
  std::string name;                    // required
  std::optional<std::uint32_t> count;  // optional: null or left out of an object
  bool flag = false;                   // defaulted: may be left off the end of the array too
  std::optional<std::string> note;     // defaulted
};

constexpr Field<Sample> kSampleFields[] = {
    field<&Sample::name, read_string>("name", Presence::Required),
    field<&Sample::count, read_optional_whole_number>("count", Presence::Optional),
    field<&Sample::flag, read_bool>("flag", Presence::Defaulted),
    field<&Sample::note, read_optional_string>("note", Presence::Defaulted),
};
constexpr RecordShape<Sample> kSample{"struct Sample", kSampleFields};

Result<Sample> read_sample(std::string_view text) {
  return read_record(Json::parse(text), kSample);
}

std::string error_of(std::string_view text) {
  Result<Sample> read = read_sample(text);
  return read ? "read" : read.error();
}

TEST(Records, TheReadersTableWritesEveryFieldInItsOrder) {
  const Sample sample{"a", std::nullopt, true, "n"};
  const std::string text = write_compact(write_record(sample, std::span(kSampleFields)));
  EXPECT_EQ(text, R"({"name":"a","count":null,"flag":true,"note":"n"})");
  Result<Sample> read = read_sample(text);
  ASSERT_TRUE(read) << read.error();
  EXPECT_EQ(read->name, sample.name);
  EXPECT_EQ(read->count, sample.count);
  EXPECT_EQ(read->flag, sample.flag);
  EXPECT_EQ(read->note, sample.note);
}

TEST(Records, ObjectAndArrayFormsReadTheSameRecord) {
  for (const char* text : {R"({"name":"a","count":7,"flag":true})", R"(["a",7,true])"}) {
    Result<Sample> sample = read_sample(text);
    ASSERT_TRUE(sample) << text << ": " << sample.error();
    EXPECT_EQ(sample->name, "a");
    EXPECT_EQ(sample->count, 7u);
    EXPECT_TRUE(sample->flag);
  }
}

TEST(Records, LeftOutFieldsKeepTheirDefaults) {
  for (const char* text : {R"({"name":"a"})", R"({"name":"a","count":null})", R"(["a",null])"}) {
    Result<Sample> sample = read_sample(text);
    ASSERT_TRUE(sample) << text << ": " << sample.error();
    EXPECT_EQ(sample->count, std::nullopt) << text;
    EXPECT_FALSE(sample->flag) << text;
    EXPECT_EQ(sample->note, std::nullopt) << text;
  }
}

TEST(Records, UnknownKeysAreSkippedWithoutLookingAtTheirValues) {
  Result<Sample> sample = read_sample(R"({"zz":[1,{"x":null}],"Name":5,"name":"a","aa":{}})");
  ASSERT_TRUE(sample) << sample.error();
  EXPECT_EQ(sample->name, "a");
}

TEST(Records, Failures) {
  struct Case {
    const char* text;
    const char* error;
  };
  const Case cases[] = {
      {"{}", "missing field `name`"},
      {R"({"count":1})", "missing field `name`"},
      {R"({"name":null})", "invalid type: null, expected a string"},
      // keys are visited in byte order: "count" fails before "name" is looked at
      {R"({"name":1,"count":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"name":"a","flag":null})", "invalid type: null, expected a boolean"},
      {"[]", "invalid length 0, expected struct Sample with 4 elements"},
      {R"(["a"])", "invalid length 1, expected struct Sample with 4 elements"},
      {R"(["a",1,true,null,4])", "invalid length 5, expected fewer elements in array"},
      // elements are read in order: a bad element is reported before the length
      {R"([1])", "invalid type: integer `1`, expected a string"},
      {"null", "invalid type: null, expected struct Sample"},
      {"true", "invalid type: boolean `true`, expected struct Sample"},
      {"\"a\"", "invalid type: string \"a\", expected struct Sample"},
      {"2.5", "invalid type: floating point `2.5`, expected struct Sample"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(Records, WholeNumbers) {
  struct Case {
    const char* text;
    std::optional<std::uint32_t> value;
    const char* error;
  };
  const Case cases[] = {
      {"0", 0u, ""},
      {"50", 50u, ""},
      {"4294967295", 4294967295u, ""},
      {"-0", 0u, ""},
      {"4294967296", std::nullopt, "invalid value: integer `4294967296`, expected u32"},
      {"-1", std::nullopt, "invalid value: integer `-1`, expected u32"},
      {"18446744073709551615", std::nullopt,
       "invalid value: integer `18446744073709551615`, expected u32"},
      {"18446744073709551616", std::nullopt,
       "invalid type: floating point `1.8446744073709552e+19`, expected u32"},
      {"50.0", std::nullopt, "invalid type: floating point `50.0`, expected u32"},
      {"5e1", std::nullopt, "invalid type: floating point `50.0`, expected u32"},
      {"50.5", std::nullopt, "invalid type: floating point `50.5`, expected u32"},
      {"\"50\"", std::nullopt, "invalid type: string \"50\", expected u32"},
      {"null", std::nullopt, "invalid type: null, expected u32"},
      {"[]", std::nullopt, "invalid type: sequence, expected u32"},
      {"{}", std::nullopt, "invalid type: map, expected u32"},
  };
  for (const Case& c : cases) {
    Result<std::uint32_t> read = read_whole_number(Json::parse(c.text));
    if (c.value) {
      ASSERT_TRUE(read) << c.text << ": " << read.error();
      EXPECT_EQ(*read, *c.value) << c.text;
    } else {
      ASSERT_FALSE(read) << c.text;
      EXPECT_EQ(read.error(), c.error) << c.text;
    }
  }
  EXPECT_EQ(*read_optional_whole_number(Json(nullptr)), std::nullopt);
}

TEST(Records, FloatsRoundToTheNearestFloat) {
  EXPECT_EQ(*read_float(Json::parse("0.25")), 0.25f);
  EXPECT_EQ(*read_float(Json::parse("1")), 1.0f);
  EXPECT_EQ(*read_float(Json::parse("-3")), -3.0f);
  EXPECT_EQ(*read_float(Json::parse("0.1")), 0.1f);
  EXPECT_EQ(*read_float(Json::parse("1e40")), std::numeric_limits<float>::infinity());
  EXPECT_EQ(*read_float(Json::parse("-1e40")), -std::numeric_limits<float>::infinity());
  // just under the midpoint between the largest float and 2^128: still the largest float
  EXPECT_EQ(*read_float(Json(0x1p128 - 0x1p104)), std::numeric_limits<float>::max());
  EXPECT_EQ(read_float(Json::parse("\"0.5\"")).error(),
            "invalid type: string \"0.5\", expected f32");
  EXPECT_EQ(read_float(Json(nullptr)).error(), "invalid type: null, expected f32");
}

TEST(Records, StringsAndStringLists) {
  EXPECT_EQ(*read_string(Json("\x01key\x01{}")), "\x01key\x01{}");
  EXPECT_EQ(read_string(Json(nullptr)).error(), "invalid type: null, expected a string");
  EXPECT_EQ(*read_optional_string(Json(nullptr)), std::nullopt);
  EXPECT_EQ(*read_string_list(Json::parse(R"(["b","a"])")), (std::vector<std::string>{"b", "a"}));
  EXPECT_EQ(read_string_list(Json::parse(R"(["b",1])")).error(),
            "invalid type: integer `1`, expected a string");
  EXPECT_EQ(read_string_list(Json::parse(R"({"a":"b"})")).error(),
            "invalid type: map, expected a sequence");
}

constexpr std::string_view kColourNames[] = {"red", "green", "blue"};
constexpr EnumShape kColour{"enum Colour", kColourNames};

TEST(Records, EnumerationsReadFromANameOrASingleKeyObject) {
  struct Case {
    const char* text;
    std::optional<std::size_t> index;
    const char* error;
  };
  const Case cases[] = {
      {"\"green\"", 1, ""},
      {R"({"blue":null})", 2, ""},
      {"\"Green\"", std::nullopt,
       "unknown variant `Green`, expected one of `red`, `green`, `blue`"},
      {R"({"teal":null})", std::nullopt,
       "unknown variant `teal`, expected one of `red`, `green`, `blue`"},
      {R"({"blue":1})", std::nullopt, "invalid type: integer `1`, expected null"},
      {R"({"blue":null,"red":null})", std::nullopt,
       "invalid value: map, expected map with a single key"},
      {"{}", std::nullopt, "invalid value: map, expected map with a single key"},
      {"null", std::nullopt, "invalid type: null, expected enum Colour"},
      {"1", std::nullopt, "invalid type: integer `1`, expected enum Colour"},
      {R"(["red"])", std::nullopt, "invalid type: sequence, expected enum Colour"},
  };
  for (const Case& c : cases) {
    Result<std::size_t> read = read_variant(Json::parse(c.text), kColour);
    if (c.index) {
      ASSERT_TRUE(read) << c.text << ": " << read.error();
      EXPECT_EQ(*read, *c.index) << c.text;
    } else {
      ASSERT_FALSE(read) << c.text;
      EXPECT_EQ(read.error(), c.error) << c.text;
    }
  }
  constexpr std::string_view kOne[] = {"only"};
  EXPECT_EQ(variant_by_name("x", EnumShape{"enum One", kOne}).error(),
            "unknown variant `x`, expected `only`");
}

TEST(Records, RepeatedKeysKeepTheLastValueOrAreRejected) {
  const std::string_view text = R"({"name":"a","count":1,"count":2})";
  Result<Json> kept = parse_json(text);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(read_record(*kept, kSample)->count, 2u);

  // Read from a file, a field named twice fails the record, whatever the first value was; a key
  // that the record skips may repeat, and so may a key inside a skipped value.
  const struct {
    std::string_view text;
    std::string error;
  } cases[] = {
      {text, "duplicate field `count`"},
      {R"({"name":"a","note":null,"note":"b"})", "duplicate field `note`"},
      {R"({"name":"a","flag":{"x":1},"flag":true,"flag":false})", "duplicate field `flag`"},
      {R"({"name":"a","extra":1,"extra":[2]})", "read"},
      {R"({"name":"a","extra":{"b":1,"b":2},"more":[{"c":1,"c":2}]})", "read"},
      // the same key in two different objects is no repetition
      {R"({"name":"a","x":{"name":1},"y":[{"name":1},{"name":2}]})", "read"},
  };
  for (const auto& c : cases) {
    Result<Json> parsed = parse_json(c.text, RepeatedKeys::Reject);
    ASSERT_TRUE(parsed) << c.text << ": " << parsed.error();
    Result<Sample> read = read_record(*parsed, kSample);
    EXPECT_EQ(read ? "read" : read.error(), c.error) << c.text;
  }
}

TEST(Records, SyntaxErrorsAreFailures) {
  using namespace std::string_view_literals;
  // A NUL byte is no JSON anywhere: not as the end of the text, nor raw inside a string.
  for (std::string_view text :
       {""sv, "{"sv, R"({"a":})"sv, "[1,]"sv, "nul"sv, "{\"a\":1} x"sv, "\"\xFF\""sv, "{}\0"sv,
        "{}\0x"sv, "\0{}"sv, "[1\0]"sv, "\"a\0b\""sv}) {
    EXPECT_FALSE(parse_json(text)) << text;
    EXPECT_FALSE(parse_json(text, RepeatedKeys::Reject)) << text;
  }
}

TEST(Records, CompactWritingKeepsOrderAndNeverFails) {
  OrderedJson record;
  record["z"] = nullptr;
  record["a"] = OrderedJson::array();
  record["m"] = "\x01k\x01{}";
  EXPECT_EQ(write_compact(record), R"({"z":null,"a":[],"m":"\u0001k\u0001{}"})");
  // a path holding a byte that is not UTF-8
  EXPECT_EQ(write_compact(Json("a\xFF"
                               "b")),
            "\"a\xEF\xBF\xBD"
            "b\"");
}

// Each float is written with the fewest digits that read back as the same double, laid out as
// before: a fraction or ".0", an exponent of at least two digits beyond 15 integer digits or
// below 0.0001. The first rows once came out one digit string too long (1.0098800000000001).
TEST(Records, FloatsAreWrittenInTheirShortestForm) {
  const std::pair<double, const char*> cases[] = {
      {1.00988, "1.00988"},
      {0.10218, "0.10218"},
      {0.27001, "0.27001"},
      {2.00383, "2.00383"},
      {8.01471, "8.01471"},
      {1.1094e-5, "1.1094e-05"},
      {1.2504e-7, "1.2504e-07"},
      {1.002e22, "1.002e+22"},
      {1.0599e300, "1.0599e+300"},
      {35.0, "35.0"},
      {3.5, "3.5"},
      {-2.5, "-2.5"},
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {0.1, "0.1"},
      {12345.678, "12345.678"},
      {1e14, "100000000000000.0"},
      {1e15, "1e+15"},
      {123456789012345678.0, "1.2345678901234568e+17"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
      {std::numeric_limits<double>::infinity(), "null"},
      {std::numeric_limits<double>::quiet_NaN(), "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(write_compact(Json(value)), text) << text;
  OrderedJson nested;
  nested["list"] = {1.00988, 2, "x"};
  nested["inner"]["w"] = 0.27001;
  EXPECT_EQ(write_compact(nested), R"({"list":[1.00988,2,"x"],"inner":{"w":0.27001}})");
  EXPECT_EQ(describe(Json(1.00988)), "floating point `1.00988`");
}

// Nesting: under, at and over the limit, in arrays, objects and both, in either reading.
TEST(ParseJson, NestingUpToTheLimit) {
  const auto arrays = [](std::size_t depth) {
    return std::string(depth, '[') + "1" + std::string(depth, ']');
  };
  const auto objects = [](std::size_t depth) {
    std::string text;
    for (std::size_t i = 0; i < depth; ++i) text += R"({"a":)";
    return text + "null" + std::string(depth, '}');
  };
  const auto mixed = [](std::size_t depth) {
    std::string open, close;
    for (std::size_t i = 0; i < depth; ++i) {
      open += i % 2 ? "[" : R"({"a":)";
      close.insert(0, i % 2 ? "]" : "}");
    }
    return open + "true" + close;
  };
  for (RepeatedKeys repeated : {RepeatedKeys::KeepLast, RepeatedKeys::Reject}) {
    for (const auto& make : {std::function<std::string(std::size_t)>(arrays), {objects}, {mixed}}) {
      for (std::size_t depth : {std::size_t{1}, kDeepestNesting - 1, kDeepestNesting}) {
        Result<Json> parsed = parse_json(make(depth), repeated);
        ASSERT_TRUE(parsed) << depth << ": " << parsed.error();
      }
      Result<Json> deeper = parse_json(make(kDeepestNesting + 1), repeated);
      ASSERT_FALSE(deeper);
      EXPECT_EQ(deeper.error(), "nested more than 256 levels deep");
    }
  }
  EXPECT_EQ(parse_json(arrays(kDeepestNesting))->flatten().begin().value(), Json(1));
}

// The largest call body, all of it opening brackets, is refused as soon as the limit is passed,
// without the memory or time that building it would take.
TEST(ParseJson, TheDeepestBodyIsRefusedAtOnce) {
  const std::string text(std::size_t{64} << 20, '[');
  const std::clock_t start = std::clock();
  Result<Json> parsed = parse_json(text);
  EXPECT_LT(std::clock() - start, CLOCKS_PER_SEC / 2);
  ASSERT_FALSE(parsed);
  EXPECT_EQ(parsed.error(), "nested more than 256 levels deep");
}

// Time grows with the text alone: 160,000 small objects in one list (1.3 MB), with repeated keys
// looked for, took 22 s of processor time when each closing bracket went over its parent's values
// again; now a fraction of a second, and about 2 s in the unoptimised sanitizer build.
TEST(ParseJson, TimeGrowsWithTheTextAlone) {
  constexpr std::size_t kObjects = 160000;
  std::string text = R"({"name":"a","extra":[)";
  for (std::size_t i = 0; i < kObjects; ++i) text += i ? R"(,{"a":1})" : R"({"a":1})";
  text += R"(],"count":1,"count":2})";
  const std::clock_t start = std::clock();
  Result<Json> parsed = parse_json(text, RepeatedKeys::Reject);
  EXPECT_LT(std::clock() - start, 8 * CLOCKS_PER_SEC);
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["extra"].size(), kObjects);
  EXPECT_EQ(read_record(*parsed, kSample).error(), "duplicate field `count`");
}

TEST(ParseJson, ARepeatedKeyKeepsTheLastValueWhateverTheFirstWas) {
  Result<Json> parsed = parse_json(R"({"name":"a","count":{"x":[1]},"count":2})");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(read_record(*parsed, kSample)->count, 2u);
  EXPECT_EQ(parse_json(R"([{"a":1,"a":[2]},{"a":3}])")->dump(), R"([{"a":[2]},{"a":3}])");
}

}  // namespace
}  // namespace zorva::json
