// The resampler against a plain one: separable, floating point, weights computed once per axis,
// no fixed point, no vectors and one thread. Both bring a real photo to the sizes a compress run
// asks for; times are wall-clock, since ours shares its rows among threads, and max_diff and
// mean_diff compare the samples of the two results (ours rounds to 8 bits between its passes and
// runs the column pass first when shrinking, so they differ by a little at hard edges).
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>

#include "common/photos.h"
#include "engine/open_and_decode.h"
#include "imaging/resize.h"

namespace zorva::bench {
namespace {

using imaging::Image;

double lanczos3(double x) {
  x = std::abs(x);
  if (x >= 3) return 0;
  if (x == 0) return 1;
  const double a = x * std::numbers::pi;
  return 3 * std::sin(a) * std::sin(a / 3) / (a * a);
}

struct Tap {
  std::uint32_t first;
  std::vector<float> weights;
};

std::vector<Tap> taps(std::uint32_t in, std::uint32_t out) {
  const double scale = double(in) / out, widen = std::max(scale, 1.0), support = 3 * widen;
  std::vector<Tap> result(out);
  for (std::uint32_t i = 0; i < out; ++i) {
    const double centre = (i + 0.5) * scale;
    const auto lo = static_cast<std::uint32_t>(std::max(0.0, std::floor(centre - support + 0.5)));
    const auto hi =
        static_cast<std::uint32_t>(std::min<double>(in, std::floor(centre + support + 0.5)));
    double total = 0;
    for (std::uint32_t j = lo; j < hi; ++j) {
      result[i].weights.push_back(static_cast<float>(lanczos3((j + 0.5 - centre) / widen)));
      total += result[i].weights.back();
    }
    for (float& w : result[i].weights) w = static_cast<float>(w / total);
    result[i].first = lo;
  }
  return result;
}

Image reference_resize(const Image& in, std::uint32_t w, std::uint32_t h) {
  const auto tx = taps(in.width, w), ty = taps(in.height, h);
  std::vector<float> rows(static_cast<std::size_t>(in.height) * w * 3);
  for (std::uint32_t y = 0; y < in.height; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        float v = 0;
        for (std::size_t t = 0; t < tx[x].weights.size(); ++t)
          v += tx[x].weights[t] *
               in.data[(static_cast<std::size_t>(y) * in.width + tx[x].first + t) * 3 + c];
        rows[(static_cast<std::size_t>(y) * w + x) * 3 + c] = v;
      }
  Image out{w, h, imaging::PixelLayout::Rgb8,
            imaging::PixelBuffer(static_cast<std::size_t>(w) * h * 3)};
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 3; ++c) {
        float v = 0;
        for (std::size_t t = 0; t < ty[y].weights.size(); ++t)
          v += ty[y].weights[t] * rows[((ty[y].first + t) * w + x) * 3 + c];
        out.data[(static_cast<std::size_t>(y) * w + x) * 3 + c] =
            static_cast<std::uint8_t>(std::clamp(std::lround(v), 0l, 255l));
      }
  return out;
}

const Image& photo() {
  static const Image image = [] {
    for (const auto& path : photos()) {
      if (path.filename().string().starts_with("phone_12mp")) return *open_and_decode(path);
    }
    std::fprintf(stderr, "no phone_12mp photo in %s\n", photo_folder().c_str());
    std::exit(1);
  }();
  return image;
}

void BM_Resize(benchmark::State& state) {
  const Image& in = photo();
  const auto w = static_cast<std::uint32_t>(state.range(0));
  const auto h = static_cast<std::uint32_t>(std::lround(double(in.height) * w / in.width));
  for (auto _ : state)
    benchmark::DoNotOptimize(imaging::resize_exact(in, w, h, imaging::Filter::Lanczos3));
  // Speed counts only if the pixels are right: the largest difference from the plain resampler.
  const Image ours = *imaging::resize_exact(in, w, h, imaging::Filter::Lanczos3);
  const Image reference = reference_resize(in, w, h);
  int largest = 0;
  double total = 0;
  for (std::size_t i = 0; i < ours.data.size(); ++i) {
    const int diff = std::abs(ours.data[i] - reference.data[i]);
    largest = std::max(largest, diff);
    total += diff;
  }
  state.counters["max_diff"] = largest;
  state.counters["mean_diff"] = total / static_cast<double>(ours.data.size());
  state.SetLabel(std::to_string(in.width) + "x" + std::to_string(in.height) + " -> " +
                 std::to_string(w) + "x" + std::to_string(h));
}

void BM_ReferenceResize(benchmark::State& state) {
  const Image& in = photo();
  const auto w = static_cast<std::uint32_t>(state.range(0));
  const auto h = static_cast<std::uint32_t>(std::lround(double(in.height) * w / in.width));
  for (auto _ : state) benchmark::DoNotOptimize(reference_resize(in, w, h));
  state.SetLabel(std::to_string(in.width) + "x" + std::to_string(in.height) + " -> " +
                 std::to_string(w) + "x" + std::to_string(h));
}

}  // namespace
}  // namespace zorva::bench

BENCHMARK(zorva::bench::BM_Resize)
    ->Arg(1600)
    ->Arg(400)
    ->Arg(3680)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(zorva::bench::BM_ReferenceResize)
    ->Arg(1600)
    ->Arg(400)
    ->Arg(3680)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_MAIN();
