// Compress to target: one decoded image and the options of a compress run in, the bytes of the
// output file and everything its result row reports out. Nothing here reads or writes files.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "base/spare_cores.h"
#include "engine/encode.h"
#include "engine/targets_and_reports.h"
#include "imaging/image.h"
#include "imaging/rows.h"

namespace zorva {

struct CompressOutcome {
  Bytes bytes;                         // the complete output file
  std::vector<std::string> notes;      // localized messages, in the order they were added
  std::string sizeCounts;              // "row.bothCounts" for the final length
  std::optional<std::string> warning;  // "row.windowMissed" or "row.belowMinimum"
  std::optional<std::string> verdict;  // "row.withinRange"
  std::uint32_t width = 0;             // the image that was encoded into bytes
  std::uint32_t height = 0;
  std::optional<std::uint8_t> quality;  // none for a lossless format
  bool floorMissed = false;             // a minimum was given and the file is below it
};

// The encoders a run calls. Tests put counting wrappers here to see every encoding a run makes.
struct Encoders {
  std::function<Result<Bytes>(const imaging::Image&, OutFormat, std::uint8_t, std::uint64_t)>
      at_quality = encode_at_quality;
  std::function<Result<Bytes>(const imaging::Image&, OutFormat, std::uint8_t)> in_format =
      encode_in_format;
};

// Signature clean-up, fitting to the pixel target, then one of three paths (convert only, no
// maximum, size window), the resolution stamp and the size counts. Fails with a localized
// message when the target cannot be met, or with an encoder's text.
// An exact pixel target is never shrunk to meet a size. A minimum given alone raises the quality
// until the file reaches it. same_format_source is the source file's length when that file is in
// the output format: when its pixels go out unchanged and it already meets the size target, a
// lossy output is kept no longer than it.
// The size window's encodings that may come next are computed ahead on spare's workers; the run
// takes them in its own order, so the outcome is the same with any number of workers. The
// encoders are then called from several threads at once.
Result<CompressOutcome> compress_to_target(
    imaging::Image image, const Options& options, const Encoders& encoders = {},
    SpareCores& spare = SpareCores::shared(),
    std::optional<std::uint64_t> same_format_source = std::nullopt);

// compress_to_target(decode(feed), options) with the decode on this thread and a failed decode's
// error returned as it is. When the size window's first candidate is the decoded image as it
// stands (a JPEG or PDF target, a JPEG decoded upright as stored, no signature clean-up, no fit
// that changes it), its first encoding runs on one of spare's workers meanwhile, reading each row
// as soon as the decoder has it: the same outcome, sooner.
Result<CompressOutcome> decode_and_compress(
    const std::function<Result<imaging::Image>(imaging::RowFeed&)>& decode, const Options& options,
    SpareCores& spare = SpareCores::shared(),
    std::optional<std::uint64_t> same_format_source = std::nullopt);

struct QualityFind {
  Bytes bytes;
  std::uint8_t quality = 0;
};

// Bisection over lo..hi (inclusive) for the highest quality whose encoding of rgb is at most limit
// bytes long, taking the length to grow with quality. Nothing when no tried quality fits; the
// first encoder error of the bisection's own course ends the search. The next few levels of the
// bisection are encoded ahead on spare's workers.
Result<std::optional<QualityFind>> search_quality(const imaging::Image& rgb, OutFormat format,
                                                  std::uint64_t limit, std::uint8_t lo,
                                                  std::uint8_t hi, const Encoders& encoders = {},
                                                  SpareCores& spare = SpareCores::shared());

}  // namespace zorva
