// The inner loop of the column pass of the resampler, written once over a vector width: SSE2 (16
// bytes a step), and AVX2 (32 bytes) in the file built for AVX2. Every lane does the same integer
// work in both, so both give the same bytes. Used by resize.cpp and resize_avx2.cpp only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <immintrin.h>

namespace zorva::imaging::detail {

// Weights are fixed-point with this many fraction bits: enough for exact 8-bit results, and small
// enough that a sum of products of 8-bit samples and weights stays well inside 32 bits.
inline constexpr int kWeightBits = 14;
inline constexpr std::int32_t kRoundingBias = 1 << (kWeightBits - 1);

struct Sse2 {
  using V = __m128i;
  static constexpr std::size_t kBytes = 16;
  static V load(const std::uint8_t* p) {
    return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  }
  static void store(std::uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
  static V zero() { return _mm_setzero_si128(); }
  static V splat(std::int32_t v) { return _mm_set1_epi32(v); }
  static V lo8(V a, V b) { return _mm_unpacklo_epi8(a, b); }
  static V hi8(V a, V b) { return _mm_unpackhi_epi8(a, b); }
  static V lo16(V a, V b) { return _mm_unpacklo_epi16(a, b); }
  static V hi16(V a, V b) { return _mm_unpackhi_epi16(a, b); }
  static V madd(V a, V b) { return _mm_madd_epi16(a, b); }
  static V add(V a, V b) { return _mm_add_epi32(a, b); }
  static V shift(V a) { return _mm_srai_epi32(a, kWeightBits); }
  static V pack(V a, V b, V c, V d) {
    return _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
  }
};

#ifdef __AVX2__
// The unpacks and packs work within each 16-byte half, so their round trip keeps byte order.
struct Avx2 {
  using V = __m256i;
  static constexpr std::size_t kBytes = 32;
  static V load(const std::uint8_t* p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  }
  static void store(std::uint8_t* p, V v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
  static V zero() { return _mm256_setzero_si256(); }
  static V splat(std::int32_t v) { return _mm256_set1_epi32(v); }
  static V lo8(V a, V b) { return _mm256_unpacklo_epi8(a, b); }
  static V hi8(V a, V b) { return _mm256_unpackhi_epi8(a, b); }
  static V lo16(V a, V b) { return _mm256_unpacklo_epi16(a, b); }
  static V hi16(V a, V b) { return _mm256_unpackhi_epi16(a, b); }
  static V madd(V a, V b) { return _mm256_madd_epi16(a, b); }
  static V add(V a, V b) { return _mm256_add_epi32(a, b); }
  static V shift(V a) { return _mm256_srai_epi32(a, kWeightBits); }
  static V pack(V a, V b, V c, V d) {
    return _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
  }
};
#endif

// One output row of the column pass, for the bytes from `from` on in whole vectors: the weighted
// sum of n source rows starting at `first`, `row` bytes apart, two source rows per step so that
// the multiply-add takes interleaved 16-bit samples of both rows and the pair of weights at once.
// Returns where it stopped; the caller finishes the rest of the row.
template <class S>
std::size_t column_row(const std::uint8_t* first, std::size_t row, const std::int16_t* w,
                       std::uint32_t n, std::uint8_t* dst, std::size_t from) {
  using V = typename S::V;
  const V zero = S::zero();
  const V bias = S::splat(kRoundingBias);
  std::size_t i = from;
  for (; i + S::kBytes <= row; i += S::kBytes) {
    V acc[4] = {bias, bias, bias, bias};
    for (std::uint32_t t = 0; t < n; t += 2) {
      const bool pair = t + 1 < n;
      const V a = S::load(first + t * row + i);
      const V b = pair ? S::load(first + (t + 1) * row + i) : zero;
      std::int32_t both;  // two weights as one 32-bit value, the pair the multiply-add wants
      if (pair) {
        std::memcpy(&both, w + t, 4);
      } else {
        both = static_cast<std::uint16_t>(w[t]);
      }
      const V weights = S::splat(both);
      const V a_lo = S::lo8(a, zero), a_hi = S::hi8(a, zero);
      const V b_lo = S::lo8(b, zero), b_hi = S::hi8(b, zero);
      acc[0] = S::add(acc[0], S::madd(S::lo16(a_lo, b_lo), weights));
      acc[1] = S::add(acc[1], S::madd(S::hi16(a_lo, b_lo), weights));
      acc[2] = S::add(acc[2], S::madd(S::lo16(a_hi, b_hi), weights));
      acc[3] = S::add(acc[3], S::madd(S::hi16(a_hi, b_hi), weights));
    }
    // Shift out the fraction, then saturate to 16 and to 8 bits: the clamp to 0..255.
    for (V& v : acc) v = S::shift(v);
    S::store(dst + i, S::pack(acc[0], acc[1], acc[2], acc[3]));
  }
  return i;
}

// The AVX2 build of column_row (resize_avx2.cpp); call it only where the processor has AVX2.
std::size_t column_row_avx2(const std::uint8_t* first, std::size_t row, const std::int16_t* w,
                            std::uint32_t n, std::uint8_t* dst);

}  // namespace zorva::imaging::detail
