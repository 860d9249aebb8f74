// One complete compress run for one source file: read its size, decode it, compress it to the
// options' target, and write the output under a name that takes no existing file's name.
#pragma once

#include <optional>
#include <string>

#include "base/result.h"
#include "engine/records.h"

namespace zorva {

// The row of the written output. The first failure ends the run and is returned unchanged:
// "engine.statFailed" {error}, the decoder's and the compressor's own errors, "output folder: …",
// "write failed: …" or the error that every output name is taken. No output file is left behind
// on failure; a failure before the write creates no folder either.
Result<CompressRow> process_file(const std::string& path, const std::optional<std::string>& outDir,
                                 const Options& options);

}  // namespace zorva
