#include "engine/process_file.h"

#include <system_error>
#include <utility>

#include "base/localized_message.h"
#include "engine/call_budget.h"
#include "engine/check.h"
#include "engine/compress.h"
#include "engine/file_metadata.h"
#include "engine/open_and_decode.h"
#include "engine/output_write.h"

namespace zorva {

namespace {

// Whether a file decoded as `source` is written in the same format as `output`.
bool same_format(imaging::ImageFormat source, OutFormat output) {
  using imaging::ImageFormat;
  switch (output) {
    case OutFormat::Jpeg:
      return source == ImageFormat::Jpeg;
    case OutFormat::Png:
      return source == ImageFormat::Png;
    case OutFormat::Webp:
      return source == ImageFormat::Webp;
    case OutFormat::Bmp:
      return source == ImageFormat::Bmp;
    case OutFormat::Tiff:
      return source == ImageFormat::Tiff;
    case OutFormat::Pdf:
      return false;
  }
  return false;
}

}  // namespace

std::optional<DecodedAhead> decode_ahead(const std::string& path) {
  // The identity is taken before the read, so that a change during the read shows at the turn.
  FileIdentity identity;
  if (file_identity(path, identity) || !identity.regular) return std::nullopt;
  return DecodedAhead{identity, open_and_decode(path)};
}

namespace {

Result<CompressRow> process_in_budget(const std::string& path,
                                      const std::optional<std::string>& outDir,
                                      const Options& options, std::optional<DecodedAhead> ahead) {
  // The length comes from the file's metadata before anything reads it.
  FileIdentity now;
  if (const std::error_code error = file_identity(path, now)) {
    return fail(system_error_message("engine.statFailed", error));
  }
  const std::uint64_t in_bytes = now.size;

  // A source already in the output format may cap the output's length.
  std::optional<std::uint64_t> same_format_source;
  if (const auto format = file_format(path);
      format && *format && same_format(**format, options.format) && !is_heic_path(path)) {
    same_format_source = in_bytes;
  }

  if (ahead && ahead->identity != now) ahead.reset();  // freed before the file is read again
  Result<CompressOutcome> outcome = [&]() -> Result<CompressOutcome> {
    if (!ahead) {
      return decode_and_compress(
          [&](imaging::RowFeed& feed) { return open_and_decode(path, &feed); }, options,
          SpareCores::shared(), same_format_source);
    }
    if (!ahead->image) return fail(ahead->image.error());
    return compress_to_target(std::move(*ahead->image), options, {}, SpareCores::shared(),
                              same_format_source);
  }();
  if (!outcome) return fail(outcome.error());

  const Result<std::string> output = write_output(
      choose_output_names(path, outDir, options.outputName, options.format), outcome->bytes);
  if (!output) return fail(output.error());

  CompressRow row;
  row.input = path;
  row.output = *output;
  row.inBytes = in_bytes;
  row.outBytes = outcome->bytes.size();
  row.quality = outcome->quality;
  row.width = outcome->width;
  row.height = outcome->height;
  row.notes = std::move(outcome->notes);
  row.sizeCounts = std::move(outcome->sizeCounts);
  row.warning = std::move(outcome->warning);
  row.verdict = std::move(outcome->verdict);
  row.floorMissed = outcome->floorMissed;
  return row;
}

}  // namespace

Result<CompressRow> process_file(const std::string& path, const std::optional<std::string>& outDir,
                                 const Options& options, std::optional<DecodedAhead> ahead) {
  return within_call_budget(
      [&] { return process_in_budget(path, outDir, options, std::move(ahead)); });
}

}  // namespace zorva
