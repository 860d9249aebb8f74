// Arbitrary bytes straight into one of the decoders written here, named by ZORVA_DECODER.
#include <cstddef>
#include <cstdint>

#include "decode_image/whole_image.h"
#include "imaging/decoders.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto decoded = zorva::imaging::detail::ZORVA_DECODER({data, size});
  if (decoded)
    zorva::fuzz::require_whole(decoded->image);
  else
    zorva::fuzz::require(!decoded.error().empty());
  return 0;
}
