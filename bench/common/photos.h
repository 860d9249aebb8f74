// The benchmark photos: where they are (ZORVA_PHOTOS in the environment, else the folder the build
// was told of) and which files to take.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace zorva::bench {

inline std::filesystem::path photo_folder() {
  const char* env = std::getenv("ZORVA_PHOTOS");
  return env && *env ? env : ZORVA_PHOTOS;
}

inline std::vector<std::filesystem::path> photos() {
  std::vector<std::filesystem::path> out;
  std::error_code error;
  for (const auto& entry : std::filesystem::directory_iterator(photo_folder(), error)) {
    const auto ext = entry.path().extension();
    if (ext == ".jpg" || ext == ".png") out.push_back(entry.path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

}  // namespace zorva::bench
