// The sample photograph that a user without a picture at hand can try the program on. It ships
// inside the executable and is staged as "zorva-sample.jpg" in the "sample" subfolder of the
// local folder, from where the page adds it to its file list like a picked file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>

#include "base/result.h"

namespace zorva {

// The stored photograph: a baseline JFIF JPEG, 2400 × 1600, 4:2:0, without EXIF or comment.
std::span<const std::uint8_t> sample_jpeg();

// Creates `sample_folder` with any missing parents, then writes the stored bytes to
// "zorva-sample.jpg" in it, replacing whatever file is there. Returns the file's path as text
// (bytes that are not valid UTF-8 shown as U+FFFD). Fails with "sample folder: " or
// "sample write: " followed by the system's text.
Result<std::string> stage_sample_file(const std::filesystem::path& sample_folder);

// Stages the sample in the "sample" subfolder of the local folder, as the shell's path resolver
// gave it; a failed lookup fails with "cache folder: " followed by the resolver's text.
Result<std::string> stage_sample(const Result<std::filesystem::path>& local_folder);

}  // namespace zorva
