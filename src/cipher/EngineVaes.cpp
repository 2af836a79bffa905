// The VAES engine: Rijndael-256 on 512-bit registers.
//
// A register holds two whole blocks (four 128-bit lanes: block 0 low half,
// block 0 high half, block 1 low half, block 1 high half), so the byte move
// before each AES round (PreShift in EngineKernels.h) is a single vpermb
// across the register; VAESENC then runs the AES round on all four lanes.
// Twelve registers (24 blocks) go through each round together, enough to
// cover the latency of vpermb and VAESENC one after the other; a tail
// shorter than that goes one register at a time, the last odd block through
// a masked load and store of 32 bytes.
//
// Only the functions that carry VEXO_VAES use AVX-512; BulkCipher.cpp calls
// in here only when the processor has VAES, AVX-512F/BW/VL and AVX-512VBMI.
#include "cipher/EngineKernels.h"

#if defined(__x86_64__)

#include <immintrin.h>

#include <cstring>

#define VEXO_VAES __attribute__((target("vaes,avx512f,avx512bw,avx512vl,avx512vbmi")))

namespace vexo::engine_detail {
namespace {

constexpr std::size_t kGroup = 12;  // registers (two blocks each) per trip through the rounds

// The vpermb index for two blocks: PreShift within each 32-byte half.
constexpr std::array<std::uint8_t, 64> RegisterPreShift(bool decipher) {
  const std::array<std::uint8_t, 32> source = PreShift(decipher);
  std::array<std::uint8_t, 64> index{};
  for (std::size_t i = 0; i < 64; ++i) index[i] = static_cast<std::uint8_t>(32 * (i / 32) + source[i % 32]);
  return index;
}

constexpr std::array<std::uint8_t, 64> kEncIndex = RegisterPreShift(false);
constexpr std::array<std::uint8_t, 64> kDecIndex = RegisterPreShift(true);

// Both keys' round keys, each repeated in both 256-bit halves of a register.
struct alignas(64) WideKeys {
  __m512i round[2][kRounds + 1];
};

VEXO_VAES void Widen(const std::uint8_t* keys, __m512i (&wide)[kRounds + 1]) {
  alignas(64) std::uint8_t bytes[64];
  for (std::size_t i = 0; i <= kRounds; ++i) {
    std::memcpy(bytes, keys + i * kRoundKeyBytes, kRoundKeyBytes);
    std::memcpy(bytes + kRoundKeyBytes, keys + i * kRoundKeyBytes, kRoundKeyBytes);
    wide[i] = _mm512_load_si512(bytes);
  }
  WipeBytes(bytes, sizeof bytes);
}

// vpermb; the zero-masking form with every lane kept is the same instruction.
VEXO_VAES inline __m512i PermuteBytes(__m512i index, __m512i x) {
  return _mm512_maskz_permutexvar_epi8(~__mmask64{0}, index, x);
}

// One key over the n registers in x.
template <bool kDecipher, std::size_t n>
VEXO_VAES inline void RunKey(const __m512i (&k)[kRounds + 1], __m512i index, __m512i (&x)[n]) {
#pragma GCC unroll 16
  for (std::size_t r = 0; r < n; ++r) x[r] = _mm512_xor_si512(x[r], k[0]);
  for (std::size_t round = 1; round < kRounds; ++round) {
#pragma GCC unroll 16
    for (std::size_t r = 0; r < n; ++r) {
      const __m512i moved = PermuteBytes(index, x[r]);
      x[r] = kDecipher ? _mm512_aesdec_epi128(moved, k[round]) : _mm512_aesenc_epi128(moved, k[round]);
    }
  }
#pragma GCC unroll 16
  for (std::size_t r = 0; r < n; ++r) {
    const __m512i moved = PermuteBytes(index, x[r]);
    x[r] = kDecipher ? _mm512_aesdeclast_epi128(moved, k[kRounds]) : _mm512_aesenclast_epi128(moved, k[kRounds]);
  }
}

template <bool kDecipher, std::size_t n>
VEXO_VAES inline void RunRegisters(const WideKeys& keys, std::size_t key_count, __m512i index, __m512i (&x)[n]) {
  RunKey<kDecipher>(keys.round[0], index, x);
  if (key_count == 2) RunKey<kDecipher>(keys.round[1], index, x);
}

// Leaves no round key and no block in the registers the rounds used: all
// of zmm0-zmm31, the upper halves included (vzeroall clears zmm0-zmm15
// whole, the others are cleared one by one).
VEXO_VAES inline void ClearZmmRegisters() {
  asm volatile("vpxord %%zmm16, %%zmm16, %%zmm16\n\tvpxord %%zmm17, %%zmm17, %%zmm17\n\tvpxord %%zmm18, %%zmm18, %%zmm18\n\tvpxord %%zmm19, %%zmm19, %%zmm19\n\tvpxord %%zmm20, %%zmm20, %%zmm20\n\tvpxord %%zmm21, %%zmm21, %%zmm21\n\tvpxord %%zmm22, %%zmm22, %%zmm22\n\tvpxord %%zmm23, %%zmm23, %%zmm23\n\tvpxord %%zmm24, %%zmm24, %%zmm24\n\tvpxord %%zmm25, %%zmm25, %%zmm25\n\tvpxord %%zmm26, %%zmm26, %%zmm26\n\tvpxord %%zmm27, %%zmm27, %%zmm27\n\tvpxord %%zmm28, %%zmm28, %%zmm28\n\tvpxord %%zmm29, %%zmm29, %%zmm29\n\tvpxord %%zmm30, %%zmm30, %%zmm30\n\tvpxord %%zmm31, %%zmm31, %%zmm31\n\tvzeroall" ::: "xmm0","xmm1","xmm2","xmm3","xmm4","xmm5","xmm6","xmm7","xmm8","xmm9","xmm10","xmm11","xmm12","xmm13","xmm14","xmm15","xmm16","xmm17","xmm18","xmm19","xmm20","xmm21","xmm22","xmm23","xmm24","xmm25","xmm26","xmm27","xmm28","xmm29","xmm30","xmm31");
}

template <bool kDecipher>
VEXO_VAES void RunBlocks(const std::uint8_t* first, const std::uint8_t* second, const std::uint8_t* in,
                         std::uint8_t* out, std::size_t blocks) {
  WideKeys keys;
  Widen(first, keys.round[0]);
  const std::size_t key_count = second != nullptr ? 2 : 1;
  if (second != nullptr) Widen(second, keys.round[1]);
  const __m512i index = _mm512_loadu_si512(kDecipher ? kDecIndex.data() : kEncIndex.data());

  std::size_t b = 0;
  for (; b + 2 * kGroup <= blocks; b += 2 * kGroup) {
    __m512i x[kGroup];
#pragma GCC unroll 16
    for (std::size_t r = 0; r < kGroup; ++r) x[r] = _mm512_loadu_si512(in + 32 * b + 64 * r);
    RunRegisters<kDecipher>(keys, key_count, index, x);
#pragma GCC unroll 16
    for (std::size_t r = 0; r < kGroup; ++r) _mm512_storeu_si512(out + 32 * b + 64 * r, x[r]);
  }
  for (; b < blocks; b += 2) {
    // The last register may hold one block only: its upper 32 bytes are
    // neither read nor written.
    const __mmask64 mask = b + 1 < blocks ? ~__mmask64{0} : __mmask64{0xFFFFFFFF};
    __m512i x[1] = {_mm512_maskz_loadu_epi8(mask, in + 32 * b)};
    RunRegisters<kDecipher>(keys, key_count, index, x);
    _mm512_mask_storeu_epi8(out + 32 * b, mask, x[0]);
  }
  WipeBytes(&keys, sizeof keys);
  ClearZmmRegisters();
}

}  // namespace

const BlockKernels kVaesKernels{RunBlocks<false>, RunBlocks<true>};

}  // namespace vexo::engine_detail

#endif  // __x86_64__
