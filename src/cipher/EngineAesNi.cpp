// The AES-NI engine: Rijndael-256 on pairs of 128-bit registers.
//
// A block is two halves, columns 0..3 and 4..7. Before every AESENC (or
// AESDEC) the bytes of the pair are moved with two blends and two pshufb
// (PreShift in EngineKernels.h) so that AES's own ShiftRows, applied to each
// half, gives the 256-bit ShiftRows; everything else in an AES round already
// works column by column. Eight blocks go through each round together to
// keep the AES unit busy, and the pair form runs the second key while the
// blocks are still in registers.
//
// Only the functions below that carry VEXO_AESNI use the AES instructions;
// the file is compiled for plain x86-64 and BulkCipher.cpp calls in here only
// when the processor has AES-NI, SSSE3 and SSE4.1.
#include "cipher/EngineKernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#define VEXO_AESNI __attribute__((target("aes,sse4.1,ssse3")))

namespace vexo::engine_detail {
namespace {

constexpr std::size_t kGroup = 8;  // blocks per trip through the rounds

constexpr HalfShuffle kEncShuffle = SplitPreShift(false);
constexpr HalfShuffle kDecShuffle = SplitPreShift(true);

struct Moves {
  __m128i blend;
  __m128i shuffle;
};

VEXO_AESNI inline Moves LoadMoves(const HalfShuffle& split) {
  return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(split.blend.data())),
          _mm_loadu_si128(reinterpret_cast<const __m128i*>(split.shuffle.data()))};
}

VEXO_AESNI inline void PreShiftPair(__m128i& lo, __m128i& hi, const Moves& m) {
  const __m128i a = _mm_blendv_epi8(lo, hi, m.blend);
  const __m128i b = _mm_blendv_epi8(hi, lo, m.blend);
  lo = _mm_shuffle_epi8(a, m.shuffle);
  hi = _mm_shuffle_epi8(b, m.shuffle);
}

VEXO_AESNI inline __m128i KeyHalf(const std::uint8_t* keys, std::size_t round, std::size_t half) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(keys + round * kRoundKeyBytes + 16 * half));
}

// One AES round step on a half: inner or last, enciphering or deciphering.
template <bool kDecipher, bool kLast>
VEXO_AESNI inline __m128i AesStep(__m128i x, __m128i k) {
  if constexpr (kDecipher) {
    if constexpr (kLast) return _mm_aesdeclast_si128(x, k);
    return _mm_aesdec_si128(x, k);
  } else {
    if constexpr (kLast) return _mm_aesenclast_si128(x, k);
    return _mm_aesenc_si128(x, k);
  }
}

// Round `round` (1 to kRounds; kLast for the last) over n blocks: the row
// shift the AES instructions leave out, then their round.
template <bool kDecipher, bool kLast, std::size_t n>
VEXO_AESNI inline void RunRound(const std::uint8_t* keys, std::size_t round, const Moves& m, __m128i (&lo)[n],
                                __m128i (&hi)[n]) {
  const __m128i k0 = KeyHalf(keys, round, 0);
  const __m128i k1 = KeyHalf(keys, round, 1);
#pragma GCC unroll 16
  for (std::size_t b = 0; b < n; ++b) {
    PreShiftPair(lo[b], hi[b], m);
    lo[b] = AesStep<kDecipher, kLast>(lo[b], k0);
    hi[b] = AesStep<kDecipher, kLast>(hi[b], k1);
  }
}

// One key over n blocks held in lo[0..n) and hi[0..n).
template <bool kDecipher, std::size_t n>
VEXO_AESNI inline void RunKey(const std::uint8_t* keys, const Moves& m, __m128i (&lo)[n], __m128i (&hi)[n]) {
  {
    const __m128i k0 = KeyHalf(keys, 0, 0);
    const __m128i k1 = KeyHalf(keys, 0, 1);
#pragma GCC unroll 16
    for (std::size_t b = 0; b < n; ++b) {
      lo[b] = _mm_xor_si128(lo[b], k0);
      hi[b] = _mm_xor_si128(hi[b], k1);
    }
  }
  for (std::size_t round = 1; round < kRounds; ++round) RunRound<kDecipher, false>(keys, round, m, lo, hi);
  RunRound<kDecipher, true>(keys, kRounds, m, lo, hi);
}

template <bool kDecipher, std::size_t n>
VEXO_AESNI inline void RunGroup(const std::uint8_t* first, const std::uint8_t* second, const Moves& m,
                                const std::uint8_t* in, std::uint8_t* out) {
  __m128i lo[n];
  __m128i hi[n];
#pragma GCC unroll 16
  for (std::size_t b = 0; b < n; ++b) {
    lo[b] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32 * b));
    hi[b] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 32 * b + 16));
  }
  RunKey<kDecipher>(first, m, lo, hi);
  if (second != nullptr) RunKey<kDecipher>(second, m, lo, hi);
#pragma GCC unroll 16
  for (std::size_t b = 0; b < n; ++b) {
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * b), lo[b]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 32 * b + 16), hi[b]);
  }
}

// Leaves no round key and no block in the registers the rounds used: the
// compiler keeps them in xmm0-xmm15 and nothing else would clear them.
inline void ClearXmmRegisters() {
  asm volatile("pxor %%xmm0, %%xmm0\n\tpxor %%xmm1, %%xmm1\n\tpxor %%xmm2, %%xmm2\n\tpxor %%xmm3, %%xmm3\n\tpxor %%xmm4, %%xmm4\n\tpxor %%xmm5, %%xmm5\n\tpxor %%xmm6, %%xmm6\n\tpxor %%xmm7, %%xmm7\n\tpxor %%xmm8, %%xmm8\n\tpxor %%xmm9, %%xmm9\n\tpxor %%xmm10, %%xmm10\n\tpxor %%xmm11, %%xmm11\n\tpxor %%xmm12, %%xmm12\n\tpxor %%xmm13, %%xmm13\n\tpxor %%xmm14, %%xmm14\n\tpxor %%xmm15, %%xmm15" ::: "xmm0","xmm1","xmm2","xmm3","xmm4","xmm5","xmm6","xmm7","xmm8","xmm9","xmm10","xmm11","xmm12","xmm13","xmm14","xmm15");
}

template <bool kDecipher>
VEXO_AESNI void RunBlocks(const std::uint8_t* first, const std::uint8_t* second, const std::uint8_t* in,
                          std::uint8_t* out, std::size_t blocks) {
  const Moves m = LoadMoves(kDecipher ? kDecShuffle : kEncShuffle);
  std::size_t b = 0;
  for (; b + kGroup <= blocks; b += kGroup) RunGroup<kDecipher, kGroup>(first, second, m, in + 32 * b, out + 32 * b);
  for (; b < blocks; ++b) RunGroup<kDecipher, 1>(first, second, m, in + 32 * b, out + 32 * b);
  ClearXmmRegisters();
}

VEXO_AESNI void LayoutKeys(const RijndaelRoundKeys& round_keys, std::uint8_t* enc, std::uint8_t* dec) {
  for (std::size_t i = 0; i <= kRounds; ++i) {
    std::uint8_t bytes[kRoundKeyBytes];
    RijndaelStoreState(round_keys[i], bytes);
    std::uint8_t* enc_slot = enc + i * kRoundKeyBytes;
    std::uint8_t* dec_slot = dec + (kRounds - i) * kRoundKeyBytes;
    for (std::size_t half = 0; half < 2; ++half) {
      __m128i k = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + 16 * half));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(enc_slot + 16 * half), k);
      // AESDEC adds its key after InvMixColumns: the inner round keys are
      // moved through InvMixColumns to match (the equivalent inverse cipher).
      if (i != 0 && i != kRounds) k = _mm_aesimc_si128(k);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(dec_slot + 16 * half), k);
    }
    WipeBytes(bytes, sizeof bytes);
  }
  ClearXmmRegisters();
}

}  // namespace

void AesNiLayoutKeys(const RijndaelRoundKeys& round_keys, std::uint8_t* enc, std::uint8_t* dec) {
  LayoutKeys(round_keys, enc, dec);
}

const BlockKernels kAesNiKernels{RunBlocks<false>, RunBlocks<true>};

}  // namespace vexo::engine_detail

#endif  // __x86_64__
