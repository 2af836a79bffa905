// The block loops behind BlockCipher and BlockPairCipher, one set per engine,
// and the key layouts they read. Internal to the cipher module: the rest of
// the program goes through BulkCipher.h.
//
// Every loop runs `blocks` 32-byte blocks through one key or through two
// keys in a row (`second` may be null): the pair form keeps each block in
// registers from the first key to the second. Deciphering callers pass the
// keys in the order they are undone (B, then A). `in` and `out` are the same
// buffer or do not overlap. Key arrays are the 15 x 32-byte arrays of
// BlockCipher. Nothing needs any alignment.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "cipher/Rijndael.h"
#include "base/FileHelpers.h"

namespace vexo::engine_detail {

inline constexpr std::size_t kRounds = 14;
inline constexpr std::size_t kRoundKeyBytes = 32;
inline constexpr std::size_t kKeyArrayBytes = (kRounds + 1) * kRoundKeyBytes;

using ::vexo::WipeBytes;  // key material is wiped once used

// An engine's two block functions: each enciphers (or deciphers) `blocks`
// blocks of `in` into `out` with the key `first`, then with `second` as
// well when it is not null.
using BlocksFn = void (*)(const std::uint8_t* first, const std::uint8_t* second, const std::uint8_t* in,
                          std::uint8_t* out, std::size_t blocks);
struct BlockKernels {
  BlocksFn encrypt;
  BlocksFn decrypt;
};

// Portable 32-bit lookup tables. Layout: round key i is 8 native-endian
// words, column c = rows 0..3 in bits 0..31 (row r in bits 8r..8r+7).
void TableLayoutKeys(const RijndaelRoundKeys& round_keys, std::uint8_t* enc, std::uint8_t* dec);
extern const BlockKernels kTableKernels;

// --- The AES instruction engines -------------------------------------------
//
// Both hold a block as two 128-bit halves in the byte order of the block
// itself (columns 0..3, then 4..7); round keys are laid out the same way,
// and VAES reads the AES-NI layout. Deciphering keys are in the order they
// are used: round key 14, then round keys 13..1 through InvMixColumns, then
// round key 0.
//
// AESENC applies the 128-bit ShiftRows to each half on its own. SubBytes
// works byte by byte, so it does not care where a byte sits: moving the bytes
// of the two halves first (PreShift below) makes AES's ShiftRows land every
// byte where the 256-bit ShiftRows (rows rotated by 0, 1, 3, 4 columns) puts
// it. The same holds for AESDEC and the inverse rotation.

// Source byte (0..31) of each byte of the block before an AES round, for
// enciphering (AESENC) or deciphering (AESDEC).
constexpr std::array<std::uint8_t, 32> PreShift(bool decipher) {
  constexpr int kOffsets[4] = {0, 1, 3, 4};
  std::array<std::uint8_t, 32> source{};
  for (int half = 0; half < 2; ++half) {
    for (int j = 0; j < 4; ++j) {
      for (int r = 0; r < 4; ++r) {
        // AES moves the byte at (r, j) of a half to column (j - r) mod 4 when
        // enciphering and to (j + r) mod 4 when deciphering; that column of
        // the block must receive the byte the 256-bit rotation brings there.
        const int lands = 4 * half + (decipher ? (j + r) % 4 : (j - r + 4) % 4);
        const int from = decipher ? (lands - kOffsets[r] + 8) % 8 : (lands + kOffsets[r]) % 8;
        source[static_cast<std::size_t>(16 * half + 4 * j + r)] = static_cast<std::uint8_t>(4 * from + r);
      }
    }
  }
  return source;
}

// The same move on 128-bit registers, as a blend and a byte shuffle: both
// halves first swap the bytes at the `blend` positions with each other, then
// each half shuffles its own bytes by `shuffle`. This works because the move
// is a swap of the same positions seen from both halves, followed by one
// shuffle that is the same for both; the check below holds that true.
struct HalfShuffle {
  std::array<std::uint8_t, 16> blend;    // 0x80 where the byte comes from the other half
  std::array<std::uint8_t, 16> shuffle;  // pshufb index, the same for both halves
};

constexpr HalfShuffle SplitPreShift(bool decipher) {
  const std::array<std::uint8_t, 32> source = PreShift(decipher);
  HalfShuffle split{};
  for (std::size_t d = 0; d < 16; ++d) {
    split.shuffle[d] = static_cast<std::uint8_t>(source[d] % 16);
    if (source[d] >= 16) split.blend[source[d] % 16] = 0x80;
  }
  return split;
}

constexpr bool SplitMatchesPreShift(bool decipher) {
  const std::array<std::uint8_t, 32> source = PreShift(decipher);
  const HalfShuffle split = SplitPreShift(decipher);
  for (std::size_t half = 0; half < 2; ++half) {
    for (std::size_t d = 0; d < 16; ++d) {
      const std::size_t position = split.shuffle[d];
      const bool swapped = split.blend[position] != 0;
      const std::size_t from_half = swapped ? 1 - half : half;
      if (source[16 * half + d] != 16 * from_half + position) return false;
    }
  }
  return true;
}

static_assert(SplitMatchesPreShift(false) && SplitMatchesPreShift(true));

#if defined(__x86_64__)
// AES-NI. The deciphering keys are made with AESIMC.
void AesNiLayoutKeys(const RijndaelRoundKeys& round_keys, std::uint8_t* enc, std::uint8_t* dec);
extern const BlockKernels kAesNiKernels;

// VAES on 512-bit registers, two blocks per register; AES-NI key layout.
extern const BlockKernels kVaesKernels;
#endif

}  // namespace vexo::engine_detail
