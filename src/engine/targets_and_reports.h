// The records that cross the engine's boundary: what a file is checked against or compressed
// with (read from a command's arguments), and what a check or compress run reports (written as a
// command's reply). Plain data; the JSON readers and writers live with the command table.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "rule/out_format.h"

namespace zorva {

// What a file is checked against.
struct Target {
  std::optional<std::uint32_t> minKb;
  std::optional<std::uint32_t> maxKb;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  Fit fit = Fit::Within;
  std::optional<OutFormat> format;
};

// Fractions of the image's width and height at which a crop is centred; stored as given, the
// engine clamps to 0..1 and reads a value that is not finite as 0.5.
struct Focus {
  float x = 0.5f;
  float y = 0.5f;
};

// How one file is compressed.
struct Options {
  std::optional<std::uint32_t> maxKb;
  std::optional<std::uint32_t> minKb;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  Fit fit = Fit::Within;
  OutFormat format = OutFormat::Jpeg;
  bool convertOnly = false;
  std::optional<std::string> outputName;
  std::optional<Focus> focus;
  std::optional<std::uint32_t> dpi;
  bool signature = false;
};

// The argument of one upload-set slot's compress call; no outDir means beside the source.
struct SlotArgs {
  std::string file;
  std::optional<std::string> outDir;
  Options options;
};

// The argument of a batch: files in processing order, and the crop focus placed on some of them.
struct BatchArgs {
  std::vector<std::string> files;
  std::optional<std::string> outDir;
  Options options;
  std::map<std::string, Focus> focus;
};

// One clause of a check; text is a localized message.
struct Clause {
  std::string text;
  bool pass = false;
};

// One file checked against a Target. width and height are absent for a PDF.
struct CheckReport {
  std::string file;
  bool pass = true;
  std::string sizeCounts;
  std::uint64_t bytes = 0;
  std::optional<std::string> countVerdict;
  std::optional<std::uint32_t> width;
  std::optional<std::uint32_t> height;
  std::string format;
  std::vector<Clause> clauses;
  std::vector<std::string> notes;
};

// One listed file of a folder check: a report, or the error that kept it from being checked.
struct FolderRow {
  std::string file;
  std::string name;
  std::uint64_t bytes = 0;
  std::optional<CheckReport> report;
  std::optional<std::string> error;
};

struct FolderReport {
  std::string folder;
  std::vector<FolderRow> rows;
  std::uint64_t passed = 0;
  std::uint64_t failed = 0;
  std::uint64_t unreadable = 0;
  std::uint64_t totalBytes = 0;
};

// The outcome of compressing one file; quality is absent for a lossless output.
struct CompressRow {
  std::string input;
  std::string output;
  std::uint64_t inBytes = 0;
  std::uint64_t outBytes = 0;
  std::optional<std::uint8_t> quality;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::string> notes;
  std::string sizeCounts;
  std::optional<std::string> warning;
  std::optional<std::string> verdict;
  bool floorMissed = false;
};

// One processed file of a slot or batch call: exactly one of result and error is present.
struct CompressItem {
  std::uint64_t index = 0;
  std::uint64_t total = 0;
  std::string file;
  std::optional<CompressRow> result;
  std::optional<std::string> error;
};

}  // namespace zorva
