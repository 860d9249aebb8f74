// One compress run of one file, as a separate process, so that a script can time it and read its
// peak memory beside other programs doing the same job:
//
//   bench_compress_cli [--webp] <input> <output> <maxKb> [<minKb>]   decode and compress to JPEG
//                                                                    (or WebP), write
//   bench_compress_cli --floor <input> <output>      decode, one full-size JPEG encode at 60
//
// The second form is the least any size search pays. Prints "width height quality bytes".
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "engine/compress.h"
#include "engine/open_and_decode.h"
#include "imaging/convert.h"
#include "imaging/encoders.h"

namespace {

int usage() {
  std::fputs(
      "usage: bench_compress_cli [--webp] <input> <output> <maxKb> [<minKb>]\n"
      "       bench_compress_cli --floor <input> <output>\n",
      stderr);
  return 2;
}

bool write_file(const char* path, const zorva::Bytes& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

bool parse_kb(const char* text, std::uint32_t& kb) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0' || value > 0xFFFFFFFFul) return false;
  kb = static_cast<std::uint32_t>(value);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace zorva;
  const bool webp = argc > 1 && std::string(argv[1]) == "--webp";
  if (webp) {
    --argc;
    ++argv;
  }
  const bool floor = !webp && argc == 4 && std::string(argv[1]) == "--floor";
  if (!floor && argc != 4 && argc != 5) return usage();
  const char* input = argv[floor ? 2 : 1];
  const char* output = argv[floor ? 3 : 2];

  if (floor) {
    auto image = open_and_decode(input);
    if (!image) {
      std::fprintf(stderr, "%s\n", image.error().c_str());
      return 1;
    }
    auto rgb = imaging::to_rgb8(std::move(*image));
    auto jpeg = imaging::encode_jpeg(rgb, 60);
    if (!jpeg || !write_file(output, *jpeg)) return 1;
    std::printf("%u %u 60 %zu\n", rgb.width, rgb.height, jpeg->size());
    return 0;
  }

  Options options;
  options.format = webp ? OutFormat::Webp : OutFormat::Jpeg;
  std::uint32_t max_kb = 0, min_kb = 0;
  if (!parse_kb(argv[3], max_kb) || (argc == 5 && !parse_kb(argv[4], min_kb))) return usage();
  options.maxKb = max_kb;
  if (argc == 5) options.minKb = min_kb;
  // As the program runs one file: the first encoding may read the rows while they are decoded.
  auto out = decode_and_compress(
      [&](imaging::RowFeed& feed) { return open_and_decode(input, &feed); }, options);
  if (!out) {
    std::fprintf(stderr, "%s\n", out.error().c_str());
    return 1;
  }
  if (!write_file(output, out->bytes)) return 1;
  std::printf("%u %u %u %zu\n", out->width, out->height, out->quality.value_or(0),
              out->bytes.size());
  return 0;
}
