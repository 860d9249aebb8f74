// compress_to_target on each benchmark photo for three targets, beside the floor that any size
// search must pay: one full decode and one full-size 4:4:4 JPEG encode (quality 60, where every
// size search starts) of the same photo. Both include the program's decode of the file, as a
// compress run of a file does.
#include <benchmark/benchmark.h>

#include "common/photos.h"
#include "engine/compress.h"
#include "engine/open_and_decode.h"
#include "imaging/convert.h"
#include "imaging/encoders.h"

namespace zorva::bench {
namespace {

struct Target {
  const char* name;
  std::optional<std::uint32_t> min_kb;
  std::uint32_t max_kb;
};

constexpr Target kTargets[] = {
    {"max100", std::nullopt, 100}, {"max50", std::nullopt, 50}, {"20to50", 20, 50}};

imaging::Image decode(const std::filesystem::path& path) {
  auto image = open_and_decode(path);
  if (!image) std::abort();
  return std::move(*image);
}

void compress(benchmark::State& state, const std::filesystem::path& path, Target target) {
  Options options;
  options.maxKb = target.max_kb;
  options.minKb = target.min_kb;
  options.format = OutFormat::Jpeg;
  std::optional<CompressOutcome> last;
  for (auto _ : state) {
    auto out = compress_to_target(decode(path), options);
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

void floor(benchmark::State& state, const std::filesystem::path& path) {
  std::size_t length = 0;
  for (auto _ : state) {
    auto jpeg = imaging::encode_jpeg(imaging::to_rgb8(decode(path)), 60);
    length = jpeg->size();
  }
  state.counters["bytes"] = static_cast<double>(length);
}

}  // namespace
}  // namespace zorva::bench

int main(int argc, char** argv) {
  using namespace zorva::bench;
  for (const auto& path : photos()) {
    const std::string name = path.stem().string();
    benchmark::RegisterBenchmark(("floor/" + name).c_str(), floor, path)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(2);
    for (const Target& target : kTargets) {
      benchmark::RegisterBenchmark(("compress/" + name + "/" + target.name).c_str(), compress, path,
                                   target)
          ->Unit(benchmark::kMillisecond)
          ->Iterations(2);
    }
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
}
