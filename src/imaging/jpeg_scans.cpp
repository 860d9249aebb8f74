// The work a JPEG stream's scans ask for, read from its markers before anything is decoded. The
// walk finds the markers where libjpeg finds them: segments are skipped by their length, bytes
// between segments and a scan's coded data are passed over up to the next marker that is not a
// stuffed byte or a restart, and the stream ends at its end-of-image marker.
#include <algorithm>
#include <string>
#include <vector>

#include "imaging/decoders.h"

namespace zorva::imaging::detail {

namespace {

struct Component {
  int id = 0, h = 1, v = 1;
  std::uint64_t blocks = 0;  // its blocks in a scan of its own
};

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

std::uint64_t divide_up(std::uint64_t n, std::uint64_t d) { return (n + d - 1) / d; }

// The position of the next marker's code byte at or after `at` (after any fill bytes), or the end.
std::size_t next_marker(Bytes stream, std::size_t at, bool in_scan) {
  for (;;) {
    const auto ff = std::find(stream.begin() + static_cast<std::ptrdiff_t>(at), stream.end(), 0xff);
    at = static_cast<std::size_t>(ff - stream.begin());
    while (at < stream.size() && stream[at] == 0xff) ++at;
    if (at >= stream.size()) return stream.size();
    const std::uint8_t code = stream[at];
    // Inside a scan, a restart marker belongs to the scan's data.
    if (code != 0 && !(in_scan && code >= 0xd0 && code <= 0xd7)) return at;
  }
}

}  // namespace

void JpegScanWork::add(const JpegScanWork& other) {
  pass_blocks = saturating_add(pass_blocks, other.pass_blocks);
  scan_blocks = saturating_add(scan_blocks, other.scan_blocks);
  scans = saturating_add(scans, other.scans);
}

JpegScanWork jpeg_scan_work(Bytes stream) {
  JpegScanWork work;
  if (stream.size() < 2 || stream[0] != 0xff || stream[1] != 0xd8) return work;
  std::vector<Component> components;
  std::uint64_t mcus = 0;  // the MCUs of an interleaved scan
  int h_max = 1, v_max = 1;
  for (std::size_t at = next_marker(stream, 2, false); at + 2 < stream.size();) {
    const std::uint8_t code = stream[at];
    if (code == 0xd9) break;                               // end of image
    if ((code >= 0xd0 && code <= 0xd7) || code == 0x01) {  // no length
      at = next_marker(stream, at + 1, false);
      continue;
    }
    ByteReader segment(stream, at + 1);
    const std::uint16_t length = segment.be16();
    if (length < 2) {  // libjpeg reads on right after such a length
      at = next_marker(stream, at + 3, false);
      continue;
    }
    ByteReader body(segment.take(length - 2u));
    if (!segment.ok()) break;
    const bool frame = code >= 0xc0 && code <= 0xcf && code != 0xc4 && code != 0xc8 && code != 0xcc;
    if (frame && components.empty()) {
      body.skip(1);  // precision
      const std::uint16_t height = body.be16(), width = body.be16();
      components.resize(body.u8());
      for (Component& c : components) {
        c.id = body.u8();
        const std::uint8_t sampling = body.u8();
        c.h = std::max(1, sampling >> 4), c.v = std::max(1, sampling & 15);
        body.skip(1);
        h_max = std::max(h_max, c.h), v_max = std::max(v_max, c.v);
      }
      if (!body.ok()) break;
      for (Component& c : components) {
        c.blocks = divide_up(std::uint64_t{width} * c.h, h_max * 8ull) *
                   divide_up(std::uint64_t{height} * c.v, v_max * 8ull);
        work.pass_blocks += c.blocks;
      }
      mcus = divide_up(width, h_max * 8ull) * divide_up(height, v_max * 8ull);
    } else if (code == 0xda) {
      const int count = body.u8();
      std::uint64_t blocks = 0, blocks_in_mcu = 0;
      for (int i = 0; i < count; ++i) {
        const int id = body.u8();
        body.skip(1);
        const auto c = std::find_if(components.begin(), components.end(),
                                    [&](const Component& c) { return c.id == id; });
        if (c == components.end()) continue;
        blocks = c->blocks;
        blocks_in_mcu += std::uint64_t(c->h) * c->v;
      }
      ++work.scans;
      work.scan_blocks =
          saturating_add(work.scan_blocks, count == 1 ? blocks : mcus * blocks_in_mcu);
      at = next_marker(stream, segment.position(), true);
      continue;
    }
    at = next_marker(stream, segment.position(), false);
  }
  return work;
}

Result<void> check_jpeg_passes(const JpegScanWork& work) {
  std::uint64_t allowed = 0;
  if (__builtin_mul_overflow(kMaxJpegPasses, work.pass_blocks, &allowed) ||
      work.scan_blocks <= allowed) {
    return {};
  }
  const std::uint64_t passes =
      divide_up(work.scan_blocks, std::max<std::uint64_t>(work.pass_blocks, 1));
  return fail("the JPEG's scans make " + std::to_string(passes) +
              " passes over the image, more than the limit of " + std::to_string(kMaxJpegPasses));
}

}  // namespace zorva::imaging::detail
