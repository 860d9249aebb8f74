// compress_to_target on each benchmark photo for three targets, beside the floor that any size
// search must pay: one full decode and one full-size 4:4:4 JPEG encode of the same photo. Both
// include the decode, as a compress run of a file does.
#include <benchmark/benchmark.h>

#include "common/photos.h"
#include "engine/compress.h"
#include "imaging/encode.h"

namespace zorva::bench {
namespace {

struct Target {
  const char* name;
  std::optional<std::uint32_t> min_kb;
  std::uint32_t max_kb;
};

constexpr Target kTargets[] = {{"max100", std::nullopt, 100}, {"max50", std::nullopt, 50}, {"20to50", 20, 50}};

imaging::Image decode(const std::vector<std::uint8_t>& bytes, bool png) {
  auto image = decode_photo(bytes, png);
  if (!image) std::abort();
  return std::move(*image);
}

void compress(benchmark::State& state, const std::vector<std::uint8_t>& file, bool png, Target target) {
  Options options;
  options.maxKb = target.max_kb;
  options.minKb = target.min_kb;
  options.format = OutFormat::Jpeg;
  std::optional<CompressOutcome> last;
  for (auto _ : state) {
    auto out = compress_to_target(decode(file, png), options);
    if (!out) {
      state.SkipWithError(out.error().c_str());
      return;
    }
    last = std::move(*out);
  }
  state.counters["bytes"] = static_cast<double>(last->bytes.size());
  state.counters["quality"] = last->quality.value_or(0);
  state.counters["width"] = last->width;
  state.counters["height"] = last->height;
}

void floor(benchmark::State& state, const std::vector<std::uint8_t>& file, bool png) {
  std::size_t length = 0;
  for (auto _ : state) {
    auto jpeg = imaging::encode_jpeg(decode(file, png), 60);
    length = jpeg->size();
  }
  state.counters["bytes"] = static_cast<double>(length);
}

}  // namespace
}  // namespace zorva::bench

int main(int argc, char** argv) {
  using namespace zorva::bench;
  static std::vector<std::vector<std::uint8_t>> files;
  const auto paths = photos();
  files.reserve(paths.size());
  for (const auto& path : paths) {
    files.push_back(read_file(path));
    const auto& file = files.back();
    const bool png = path.extension() == ".png";
    const std::string name = path.stem().string();
    benchmark::RegisterBenchmark(("floor/" + name).c_str(), floor, file, png)
        ->Unit(benchmark::kMillisecond)->Iterations(2);
    for (const Target& target : kTargets) {
      benchmark::RegisterBenchmark(("compress/" + name + "/" + target.name).c_str(), compress, file, png, target)
          ->Unit(benchmark::kMillisecond)->Iterations(2);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
