// Arbitrary bytes as an EXIF block: the answer is always one of the eight orientations.
#include <cstddef>
#include <cstdint>

#include "decode_image/whole_image.h"
#include "imaging/decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const int orientation = zorva::imaging::detail::exif_orientation({data, size});
  zorva::fuzz::require(orientation >= 1 && orientation <= 8);
  return 0;
}
