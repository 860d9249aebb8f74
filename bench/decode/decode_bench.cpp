// Decoding the benchmark photos through open_and_decode (file read, detection, decode,
// orientation), beside the reference for the same file measured in the same run: libjpeg-turbo's
// own djpeg tool for JPEG (a whole process per decode, as a user would run it), and for PNG a
// bare read through libpng's simplified API.
//
// The folder of photos is $ZORVA_PHOTOS, else the one named at build time.
#include <benchmark/benchmark.h>
#include <png.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/open_and_decode.h"

// posix_spawnp is given the process's own environment, so djpeg is looked up on the same PATH the
// benchmark was started with.
extern char** environ;

namespace {

// An empty ZORVA_PHOTOS counts as unset, so the folder named at build time is used.
std::filesystem::path photo_folder() {
  const char* env = std::getenv("ZORVA_PHOTOS");
  return env != nullptr && *env != '\0' ? env : ZORVA_PHOTOS;
}

// Each iteration reads, detects and decodes the whole file again. A failure stops this benchmark
// with the engine's own error text.
void decode_with_engine(benchmark::State& state, const std::filesystem::path& path) {
  for (auto _ : state) {
    auto image = zorva::open_and_decode(path);
    if (!image) {
      state.SkipWithError(image.error().c_str());
      return;
    }
    // Keeps the decoded pixels observable so the decode is not optimised away.
    benchmark::DoNotOptimize(image->data.data());
  }
  // Throughput is counted in bytes of the file on disk, the same measure the djpeg rows use, so
  // the two read as compressed input per second.
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

void decode_with_djpeg(benchmark::State& state, const std::filesystem::path& path) {
  // argv needs non-const char pointers, so the strings live in locals for the whole loop and argv
  // is built once.
  std::string program = "djpeg", out = "-outfile", sink = "/dev/null", file = path.string();
  char* argv[] = {program.data(), out.data(), sink.data(), file.data(), nullptr};
  for (auto _ : state) {
    pid_t pid;
    int status = 0;
    // A failed spawn or wait, a signal, or a non-zero exit, such as djpeg missing from PATH, all
    // end the benchmark as one failure.
    if (posix_spawnp(&pid, "djpeg", nullptr, nullptr, argv, environ) != 0 ||
        waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("djpeg failed");
      return;
    }
  }
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * std::filesystem::file_size(path)));
}

// The file is read inside the loop, as open_and_decode does, so both sides pay for the read. No
// byte count is set here.
void decode_with_libpng(benchmark::State& state, const std::filesystem::path& path) {
  for (auto _ : state) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size())) {
      state.SkipWithError("libpng failed");
      return;
    }
    // A row stride of 0 in finish_read means packed rows, which is the size PNG_IMAGE_SIZE gives.
    std::vector<std::uint8_t> pixels(PNG_IMAGE_SIZE(image));
    png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
    benchmark::DoNotOptimize(pixels.data());
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::filesystem::path> photos;
  std::error_code error;
  // With the error_code form, a missing folder yields no photos and registers nothing instead of
  // throwing.
  for (const auto& entry : std::filesystem::directory_iterator(photo_folder(), error)) {
    const std::string extension = entry.path().extension().string();
    if (extension == ".jpg" || extension == ".png") photos.push_back(entry.path());
  }
  // Sorting fixes the order in which benchmarks register and report.
  std::sort(photos.begin(), photos.end());
  for (const auto& photo : photos) {
    const std::string name = photo.filename().string();
    // Wall-clock time is used because djpeg works in a child process, whose CPU time the parent's
    // clock would not count.
    benchmark::RegisterBenchmark(("open_and_decode/" + name).c_str(), decode_with_engine, photo)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    // Only .jpg and .png files are collected, so the else branch is always PNG.
    if (photo.extension() == ".jpg") {
      benchmark::RegisterBenchmark(("djpeg/" + name).c_str(), decode_with_djpeg, photo)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    } else {
      benchmark::RegisterBenchmark(("libpng/" + name).c_str(), decode_with_libpng, photo)
          ->Unit(benchmark::kMillisecond)
          ->UseRealTime();
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
