// Writing one compress output: create its folder, write the bytes to a file that has no name yet,
// then give it the first free name. An existing file is never replaced: the name is taken by a
// call that fails when something stands there, so a name taken by another writer after it was
// checked moves the output on to the next number.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/result.h"
#include "engine/output_naming.h"

namespace zorva {

// Creates names.folder() with its missing parents ("output folder: " and the system's text on
// failure), then writes `bytes` to the first free choice and returns its path as text. The output
// appears under that name only whole and flushed; a failed write ("write failed: " and the
// system's text) leaves nothing behind; when every choice is taken, fails with
// OutputNames::all_taken_error().
Result<std::string> write_output(const OutputNames& names, std::span<const std::uint8_t> bytes);

// Removes from `folder` the temporary files that output writers killed half-way left there (only
// a file system without unnamed files gives them a name): a name of an output with one of the
// output extensions, then ".tmp-", a process id that names no running process, "-" and a number.
void remove_abandoned_outputs(const std::filesystem::path& folder);

}  // namespace zorva
