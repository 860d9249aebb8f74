/*
 * Tests the readers that turn the page's JSON arguments into Target, Options, Focus, SlotArgs and
 * BatchArgs, along with their enumerations. Inputs cover both shapes a reader takes, an object
 * keyed by field name and an array in field order, and the Failures table checks the exact error
 * text of each rejected input. read_ok parses and reads its text, records a failed read together
 * with the input and its error, and returns a default value so that the checks after it still run.
 */
#include "app/arguments.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zorva {
namespace {

// Every test text is written as valid JSON, so the parsed value is taken without checking.
Json parse(std::string_view text) { return *json::parse_json(text); }

// T is deduced from the reader's function-pointer type, so one helper serves every reader.
template <class T>
T read_ok(Result<T> (*reader)(const Json&), std::string_view text) {
  Result<T> read = reader(parse(text));
  EXPECT_TRUE(read) << text << ": " << (read ? "" : read.error());
  return read ? *read : T{};
}

// Only fit is required in a Target; every size and the format are left empty when absent.
TEST(Arguments, TargetWithOnlyFitIsComplete) {
  Target target = read_ok(read_target, R"({"fit":"within"})");
  EXPECT_EQ(target.minKb, std::nullopt);
  EXPECT_EQ(target.maxKb, std::nullopt);
  EXPECT_EQ(target.width, std::nullopt);
  EXPECT_EQ(target.height, std::nullopt);
  EXPECT_EQ(target.fit, Fit::Within);
  EXPECT_EQ(target.format, std::nullopt);
}

// Field orders differ between the two array forms: Target starts minKb, maxKb, while Options
// starts maxKb, minKb, so the same 50 at index 1 lands in different fields.
TEST(Arguments, TargetAndOptionsArraysNameTheSizesInTheirOwnOrder) {
  const std::string_view text = R"([null,50,null,null,"exact","jpeg"])";
  Target target = read_ok(read_target, text);
  EXPECT_EQ(target.minKb, std::nullopt);
  EXPECT_EQ(target.maxKb, 50u);
  EXPECT_EQ(target.fit, Fit::Exact);
  EXPECT_EQ(target.format, OutFormat::Jpeg);

  Options options = read_ok(read_options, text);
  EXPECT_EQ(options.maxKb, std::nullopt);
  EXPECT_EQ(options.minKb, 50u);
  // the six-element array is complete: every later field takes its default
  EXPECT_FALSE(options.convertOnly);
  EXPECT_EQ(options.outputName, std::nullopt);
  EXPECT_FALSE(options.focus.has_value());
  EXPECT_EQ(options.dpi, std::nullopt);
  EXPECT_FALSE(options.signature);
}

// Nested values pick their shape independently of their parent: the array form holds focus as an
// object and format as a single-key map, while the object form holds focus as an array. Object
// keys may come in any order.
TEST(Arguments, FullOptionsInBothForms) {
  for (const char* text :
       {R"([1,2,3,4,"within",{"webp":null},true,"id",{"x":0.25,"y":1},300,true])",
        R"({"signature":true,"dpi":300,"focus":[0.25,1],"outputName":"id","convertOnly":true,
            "format":"webp","fit":"within","height":4,"width":3,"minKb":2,"maxKb":1})"}) {
    Options options = read_ok(read_options, text);
    EXPECT_EQ(options.maxKb, 1u) << text;
    EXPECT_EQ(options.minKb, 2u);
    EXPECT_EQ(options.width, 3u);
    EXPECT_EQ(options.height, 4u);
    EXPECT_EQ(options.format, OutFormat::Webp);
    EXPECT_TRUE(options.convertOnly);
    EXPECT_EQ(options.outputName, "id");
    ASSERT_TRUE(options.focus.has_value());
    // 0.25 and 1 are exact in a float, so exact equality is meaningful here.
    EXPECT_EQ(options.focus->x, 0.25f);
    EXPECT_EQ(options.focus->y, 1.0f);
    EXPECT_EQ(options.dpi, 300u);
    EXPECT_TRUE(options.signature);
  }
}

// The reader checks no range: 1.7 and -3 are kept as given, and 1e40, beyond float range, becomes
// infinity rather than an error.
TEST(Arguments, FocusIsStoredUnclamped) {
  Focus focus = read_ok(read_focus, R"({"x":1.7,"y":-3})");
  EXPECT_EQ(focus.x, 1.7f);
  EXPECT_EQ(focus.y, -3.0f);
  focus = read_ok(read_focus, R"({"x":1e40,"y":0})");
  EXPECT_TRUE(std::isinf(focus.x));
  // read_optional_focus turns JSON null into an empty optional.
  EXPECT_FALSE(read_ok(read_optional_focus, "null").has_value());
  EXPECT_EQ(read_ok(read_optional_focus, R"({"x":0,"y":0.5})")->y, 0.5f);
}

// A key repeated within one object is not an error; the later value replaces the earlier.
TEST(Arguments, RepeatedKeyKeepsTheLaterValue) {
  Target target = read_ok(read_target, R"({"fit":"within","maxKb":10,"maxKb":20})");
  EXPECT_EQ(target.maxKb, 20u);
}

// outDir may be null or left out, with the same result, and an array-form SlotArgs may hold an
// array-form Options.
TEST(Arguments, SlotArgs) {
  for (const char* text :
       {R"({"file":"a.png","outDir":null,"options":{"fit":"within","format":"png"}})",
        R"({"file":"a.png","options":{"fit":"within","format":"png"}})",
        R"(["a.png",null,[null,null,null,null,"within","png"]])"}) {
    SlotArgs slot = read_ok(read_slot_args, text);
    EXPECT_EQ(slot.file, "a.png") << text;
    EXPECT_EQ(slot.outDir, std::nullopt);
    EXPECT_EQ(slot.options.format, OutFormat::Png);
  }
  EXPECT_EQ(read_ok(read_slot_args,
                    R"({"file":"a","outDir":"/out","options":{"fit":"exact","format":"pdf"}})")
                .outDir,
            "/out");
}

// An empty focus map, a null in the array form and an absent key all give an empty focus.
TEST(Arguments, BatchArgs) {
  const std::string_view options = R"({"fit":"within","format":"jpeg"})";
  for (std::string text :
       {R"({"files":["b","a"],"options":)" + std::string(options) + "}",
        R"({"files":["b","a"],"focus":{},"options":)" + std::string(options) + "}",
        R"([["b","a"],null,)" + std::string(options) + "]"}) {
    BatchArgs batch = read_ok(read_batch_args, text);
    EXPECT_EQ(batch.files, (std::vector<std::string>{"b", "a"})) << text;
    EXPECT_EQ(batch.outDir, std::nullopt);
    EXPECT_TRUE(batch.focus.empty());
  }
  BatchArgs batch = read_ok(read_batch_args, R"([["a"],"/out",)" + std::string(options) +
                                                 R"(,{"a":{"x":0.1,"y":0.2},"other":[0.3,0.4]}])");
  EXPECT_EQ(batch.outDir, "/out");
  ASSERT_EQ(batch.focus.size(), 2u);  // a path that names no listed file stays, unused
  EXPECT_EQ(batch.focus.at("a").y, 0.2f);
  EXPECT_EQ(batch.focus.at("other").x, 0.3f);
}

// An enumeration is read from a plain name or from a map with one key whose value is null; names
// must match in lower case.
TEST(Arguments, Enumerations) {
  EXPECT_EQ(read_ok(read_out_format_value, R"({"png":null})"), OutFormat::Png);
  EXPECT_EQ(read_ok(read_out_format_value, R"("tiff")"), OutFormat::Tiff);
  EXPECT_EQ(read_ok(read_fit_value, R"({"exact":null})"), Fit::Exact);
  EXPECT_EQ(*fit_by_name("exact"), Fit::Exact);
  EXPECT_EQ(*out_format_by_name("pdf"), OutFormat::Pdf);
  // The error lists every variant in the order the reader knows them.
  EXPECT_EQ(fit_by_name("Within").error(),
            "unknown variant `Within`, expected one of `within`, `exact`");
  EXPECT_EQ(out_format_by_name("jpg").error(),
            "unknown variant `jpg`, expected one of `jpeg`, `png`, `webp`, `bmp`, `tiff`, `pdf`");
}

// Inner lists may be empty, but each element must be a string; the error names the first wrong
// value and the type expected there.
TEST(Arguments, Cells) {
  EXPECT_EQ(read_ok(read_cells, R"([["a","b"],[],["c"]])"),
            (std::vector<std::vector<std::string>>{{"a", "b"}, {}, {"c"}}));
  EXPECT_EQ(read_cells(parse(R"([["a"],"b"])")).error(),
            "invalid type: string \"b\", expected a sequence");
  EXPECT_EQ(read_cells(parse(R"([[null]])")).error(), "invalid type: null, expected a string");
}

// Each case: a reader, its argument, the exact error.
TEST(Arguments, Failures) {
  using Reader = std::function<std::string(const Json&)>;
  auto error_of = [](auto reader) -> Reader {
    return [reader](const Json& value) {
      auto read = reader(value);
      return read ? std::string("read") : read.error();
    };
  };
  const Reader target = error_of(read_target), options = error_of(read_options),
               focus = error_of(read_focus), slot = error_of(read_slot_args),
               batch = error_of(read_batch_args), format = error_of(read_out_format_value);
  constexpr const char* kFormats = "expected one of `jpeg`, `png`, `webp`, `bmp`, `tiff`, `pdf`";
  // Case holds a reference to a Reader; the Readers are locals declared above and outlive the
  // array.
  struct Case {
    const Reader& reader;
    std::string text;
    std::string error;
  };
  // Notable rules: u32 fields take 4294967295 but not 4294967296 or -1, and reject any number
  // written as floating point, even 50.0 or 5e1, both reported as 50.0. Unknown keys are ignored
  // whatever they hold. A null optional field reads as absent in Target, yet Options rejects null
  // for its required format. An array shorter than required is reported against the full field
  // count, so Options needs at least 6 of its 11 elements, and a longer array is refused. Names
  // are case-sensitive, and a format map with two keys is refused.
  const Case cases[] = {
      {target, "{}", "missing field `fit`"},
      {target, R"({"fit":null})", "invalid type: null, expected enum Fit"},
      {target, R"({"fit":"within","maxKb":4294967295})", "read"},
      {target, R"({"fit":"within","maxKb":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {target, R"({"fit":"within","maxKb":-1})", "invalid value: integer `-1`, expected u32"},
      {target, R"({"fit":"within","maxKb":50.5})",
       "invalid type: floating point `50.5`, expected u32"},
      {target, R"({"fit":"within","maxKb":50.0})",
       "invalid type: floating point `50.0`, expected u32"},
      {target, R"({"fit":"within","maxKb":5e1})",
       "invalid type: floating point `50.0`, expected u32"},
      {target, R"({"fit":"within","format":null})", "read"},
      {target, R"({"fit":"within","zzz":{"maxKb":-1},"aaa":[1,2]})", "read"},
      {target, R"([null,null,null,null,"within"])",
       "invalid length 5, expected struct Target with 6 elements"},
      {target, R"([null,null,null,null,"within",null,null])",
       "invalid length 7, expected fewer elements in array"},
      {target, "null", "invalid type: null, expected struct Target"},
      {target, R"("within")", "invalid type: string \"within\", expected struct Target"},
      {options, R"({"fit":"exact","format":null})", "invalid type: null, expected enum OutFormat"},
      {options, "{}", "missing field `fit`"},
      {options, R"({"fit":"exact"})", "missing field `format`"},
      {options, R"({"format":"png"})", "missing field `fit`"},
      {options, R"([null,null,null,null,"within"])",
       "invalid length 5, expected struct Options with 11 elements"},
      {options, R"([null,null,null,null,"within","png",false,null,null,null,false,1])",
       "invalid length 12, expected fewer elements in array"},
      {options, R"({"fit":"within","format":"png","convertOnly":null})",
       "invalid type: null, expected a boolean"},
      {options, R"({"fit":"within","format":"png","focus":"centre"})",
       "invalid type: string \"centre\", expected struct Focus"},
      {format, R"({"png":1})", "invalid type: integer `1`, expected null"},
      {format, R"({"bmp":null,"png":null})", "invalid value: map, expected map with a single key"},
      {format, R"("PNG")", std::string("unknown variant `PNG`, ") + kFormats},
      {format, R"("jpg")", std::string("unknown variant `jpg`, ") + kFormats},
      {format, R"({"JPEG":null})", std::string("unknown variant `JPEG`, ") + kFormats},
      {focus, R"({"x":0.5})", "missing field `y`"},
      {focus, R"({"y":0.5})", "missing field `x`"},
      {focus, R"({"x":"0.5","y":0.5})", "invalid type: string \"0.5\", expected f32"},
      {focus, R"({"x":null,"y":0.5})", "invalid type: null, expected f32"},
      {focus, "[0.5]", "invalid length 1, expected struct Focus with 2 elements"},
      {focus, "0.5", "invalid type: floating point `0.5`, expected struct Focus"},
      {slot, R"({"file":null,"options":[null,null,null,null,"within","png"]})",
       "invalid type: null, expected a string"},
      {slot, R"({"file":"a","options":null})", "invalid type: null, expected struct Options"},
      {slot, R"({"file":"a","options":{"fit":"within","format":"png","dpi":-5}})",
       "invalid value: integer `-5`, expected u32"},
      {slot, R"({"options":{"fit":"within","format":"png"}})", "missing field `file`"},
      {slot, R"({"file":"a"})", "missing field `options`"},
      {slot, R"(["a",null])", "invalid length 2, expected struct SlotArgs with 3 elements"},
      {batch, R"({"files":"a","options":7})", "invalid type: string \"a\", expected a sequence"},
      {batch, R"({"files":[],"options":{"fit":"within","format":"png"},"focus":null})",
       "invalid type: null, expected a map"},
      {batch, R"({"files":[],"options":{"fit":"within","format":"png"},"focus":{"a":{"x":1}}})",
       "missing field `y`"},
      {batch, R"({"files":null,"options":{"fit":"within","format":"png"}})",
       "invalid type: null, expected a sequence"},
      {batch, R"({"options":{"fit":"within","format":"png"}})", "missing field `files`"},
      {batch, R"([[],null])", "invalid length 2, expected struct BatchArgs with 4 elements"},
      {batch, "[[],null,[null,null,null,null,\"within\",\"png\"],{},1]",
       "invalid length 5, expected fewer elements in array"},
  };
  // Each case runs through its own reader, and a mismatch reports the input text.
  for (const Case& c : cases) EXPECT_EQ(c.reader(parse(c.text)), c.error) << c.text;
}

}  // namespace
}  // namespace zorva
