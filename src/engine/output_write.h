// Writing one compress output: create its folder, then create the file under the first free name
// and write the bytes. An existing file is never replaced: the file is created exclusively, so a
// name taken by another writer after it was checked moves the output on to the next number.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/result.h"
#include "engine/output_naming.h"

namespace zorva {

// Creates names.folder() with its missing parents ("output folder: " and the system's text on
// failure), then writes `bytes` to the first free choice and returns its path as text. A failed
// write ("write failed: " and the system's text) removes the file it had created, so nothing is
// left behind; when every choice is taken, fails with OutputNames::all_taken_error().
Result<std::string> write_output(const OutputNames& names, std::span<const std::uint8_t> bytes);

}  // namespace zorva
