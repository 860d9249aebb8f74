// One complete compress run for one source file: read its size, decode it, compress it to the
// options' target, and write the output under a name that takes no existing file's name.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "engine/file_metadata.h"
#include "engine/targets_and_reports.h"
#include "imaging/image.h"

namespace zorva {

// A file decoded before its turn, with the identity the file had before that read began.
struct DecodedAhead {
  FileIdentity identity;
  Result<imaging::Image> image;
};

// Reads and decodes the file at path now, for a process_file run later on. Nothing when it cannot
// be looked up or is not a regular file: a pipe or a device is read only at its turn.
std::optional<DecodedAhead> decode_ahead(const std::string& path);

// The row of the written output. The first failure ends the run and is returned unchanged:
// "engine.statFailed" {error}, the decoder's and the compressor's own errors, "output folder: …",
// "write failed: …" or the error that every output name is taken. No output file is left behind
// on failure; a failure before the write creates no folder either.
// A file decoded ahead is used only when its identity is still the one it was read with;
// otherwise it is read again.
Result<CompressRow> process_file(const std::string& path, const std::optional<std::string>& outDir,
                                 const Options& options,
                                 std::optional<DecodedAhead> ahead = std::nullopt);

}  // namespace zorva
