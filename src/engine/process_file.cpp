#include "engine/process_file.h"

#include <system_error>
#include <utility>

#include "engine/compress.h"
#include "engine/file_metadata.h"
#include "engine/open_and_decode.h"
#include "engine/output_write.h"
#include "rule/localized_message.h"

namespace zorva {

Result<CompressRow> process_file(const std::string& path, const std::optional<std::string>& outDir,
                                 const Options& options) {
  // The length comes from the file's metadata before anything reads it.
  std::uint64_t in_bytes = 0;
  if (const std::error_code error = file_length(path, in_bytes)) {
    return fail(system_error_message("engine.statFailed", error));
  }

  Result<imaging::Image> image = open_and_decode(path);
  if (!image) return fail(image.error());
  Result<CompressOutcome> outcome = compress_to_target(std::move(*image), options);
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

}  // namespace zorva
