// Built with AVX2 enabled (see CMakeLists.txt). Kept to this one function so that no shared
// inline code is compiled here with instructions older processors lack.
#include "imaging/resample_columns.h"

namespace zorva::imaging::detail {

std::size_t column_row_avx2(const std::uint8_t* first, std::size_t row, const std::int16_t* w,
                            std::uint32_t n, std::uint8_t* dst) {
  return column_row<Avx2>(first, row, w, n, dst, 0);
}

}  // namespace zorva::imaging::detail
