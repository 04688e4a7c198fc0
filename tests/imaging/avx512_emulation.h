// SPDX-License-Identifier: Apache-2.0
// The AVX-512 kernel over a portable emulation, so that its tests run on processors without AVX-512.
//
// tests/imaging/avx512_emulated.cc compiles imaging/search_kernel_avx512.cc a second time with SIMDe's
// AVX-512 (libsimde-dev: plain C++ behind the intrinsics' names), its entry points renamed to the two
// below; the kernel tests then run it as the kernel "avx512-emulated" beside the real ones. The version
// of SIMDe that Debian 12 ships lacks a few intrinsics the kernel uses; they are written out here, lane
// by lane, from their definitions.
#pragma once

#include <cstdint>
#include <cstring>

#define SIMDE_ENABLE_NATIVE_ALIASES
#include <simde/x86/avx512.h>

#include "imaging/search_kernels.h"

namespace vora::detail {
void SearchBlockRowAvx512Emulated(const BlockRowJob& job);
bool NarrowRowsAvx512Emulated(const std::int32_t* from, std::ptrdiff_t fromStride, int count, int rows,
                              std::uint8_t* to, std::ptrdiff_t toStride);
}  // namespace vora::detail

#if !defined(__AVX512F__)
using __mmask16 = simde__mmask16;
using __mmask32 = simde__mmask32;

namespace vora::emulation {
template <typename Lane, int kLanes>
struct Lanes {
  template <typename Vector>
  explicit Lanes(const Vector& v) {
    static_assert(sizeof v >= sizeof lane);
    std::memcpy(lane, &v, sizeof lane);
  }
  Lanes() = default;
  template <typename To>
  To As() const {
    To v;
    std::memcpy(&v, lane, sizeof v);
    return v;
  }
  Lane lane[kLanes] = {};
};

template <typename Lane, typename Compare>
__mmask32 Compare32(__m512i a, __m512i b, Compare compare) {
  const Lanes<Lane, 32> x(a);
  const Lanes<Lane, 32> y(b);
  __mmask32 mask = 0;
  for (int i = 0; i < 32; ++i) mask |= compare(x.lane[i], y.lane[i]) ? __mmask32{1} << i : 0;
  return mask;
}

template <typename From, typename To, typename Vector>
__m512i Widen(const Vector& v) {
  const Lanes<From, 16> x(v);
  Lanes<To, 16> wide;
  for (int i = 0; i < 16; ++i) wide.lane[i] = x.lane[i];
  return wide.template As<__m512i>();
}
}  // namespace vora::emulation

inline __mmask32 _mm512_cmpeq_epi16_mask(__m512i a, __m512i b) {
  return vora::emulation::Compare32<std::uint16_t>(a, b, [](auto x, auto y) { return x == y; });
}
inline __mmask32 _mm512_cmpgt_epi16_mask(__m512i a, __m512i b) {
  return vora::emulation::Compare32<std::int16_t>(a, b, [](auto x, auto y) { return x > y; });
}
inline __mmask32 _mm512_cmplt_epu16_mask(__m512i a, __m512i b) {
  return vora::emulation::Compare32<std::uint16_t>(a, b, [](auto x, auto y) { return x < y; });
}
inline __m512i _mm512_mask_sub_epi16(__m512i src, __mmask32 k, __m512i a, __m512i b) {
  vora::emulation::Lanes<std::uint16_t, 32> s(src);
  const vora::emulation::Lanes<std::uint16_t, 32> x(a);
  const vora::emulation::Lanes<std::uint16_t, 32> y(b);
  for (int i = 0; i < 32; ++i) {
    if ((k >> i) & 1) s.lane[i] = static_cast<std::uint16_t>(x.lane[i] - y.lane[i]);
  }
  return s.As<__m512i>();
}
inline __m512i _mm512_cvtepu16_epi32(__m256i a) {
  return vora::emulation::Widen<std::uint16_t, std::uint32_t>(a);
}
inline __m512i _mm512_cvtepi16_epi32(__m256i a) { return vora::emulation::Widen<std::int16_t, std::int32_t>(a); }
inline __m512i _mm512_cvtepi8_epi32(__m128i a) { return vora::emulation::Widen<std::int8_t, std::int32_t>(a); }
inline std::uint32_t _mm512_reduce_min_epu32(__m512i a) {
  const vora::emulation::Lanes<std::uint32_t, 16> x(a);
  std::uint32_t least = x.lane[0];
  for (const std::uint32_t lane : x.lane) least = lane < least ? lane : least;
  return least;
}
// 128-bit lanes 0 and 1 from a, 2 and 3 from b, each chosen by two bits of the immediate.
inline __m512i _mm512_shuffle_i64x2(__m512i a, __m512i b, int imm) {
  const vora::emulation::Lanes<std::uint64_t, 8> x(a);
  const vora::emulation::Lanes<std::uint64_t, 8> y(b);
  vora::emulation::Lanes<std::uint64_t, 8> r;
  for (int l = 0; l < 4; ++l) {
    const int from = (imm >> (2 * l)) & 3;
    const auto& source = l < 2 ? x : y;
    r.lane[2 * l] = source.lane[2 * from];
    r.lane[2 * l + 1] = source.lane[2 * from + 1];
  }
  return r.As<__m512i>();
}
#endif
