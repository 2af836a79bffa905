// The table engine: each round of Rijndael-256 as 32 lookups in four tables
// of 256 words and 8 XORs with the round key, for any processor.
//
// A word is one column, row r in bits 8r..8r+7. Enciphering table Tr[x]
// holds the column MixColumns makes of S(x) standing alone in row r; the
// four of them are the same word rotated by 8 bits per row. Deciphering
// uses the equivalent inverse cipher: the tables hold InvMixColumns of
// InvS(x), and round keys 1..13 go through InvMixColumns beforehand, so a
// deciphering round has the same shape as an enciphering one.
#include <cstring>

#include "cipher/EngineKernels.h"

namespace vexo::engine_detail {
namespace {

using rijndael_detail::GfMultiply;

struct Tables {
  std::uint32_t enc[4][256];
  std::uint32_t dec[4][256];
  std::uint8_t sbox[256];
  std::uint8_t inv_sbox[256];
};

constexpr std::uint32_t RotateLeft(std::uint32_t v, int bits) {
  return bits == 0 ? v : (v << bits) | (v >> (32 - bits));
}

constexpr std::uint32_t Column(std::uint8_t row0, std::uint8_t row1, std::uint8_t row2, std::uint8_t row3) {
  return std::uint32_t{row0} | std::uint32_t{row1} << 8 | std::uint32_t{row2} << 16 | std::uint32_t{row3} << 24;
}

Tables BuildTables() {
  Tables t{};
  for (int x = 0; x < 256; ++x) {
    const std::uint8_t s = rijndael_detail::kSBox[static_cast<std::size_t>(x)];
    const std::uint8_t is = rijndael_detail::kInvSBox[static_cast<std::size_t>(x)];
    t.sbox[x] = s;
    t.inv_sbox[x] = is;
    // MixColumns of (s, 0, 0, 0): rows 02 s, s, s, 03 s.
    const std::uint32_t e = Column(GfMultiply(0x02, s), s, s, GfMultiply(0x03, s));
    // InvMixColumns of (is, 0, 0, 0): rows 0E, 09, 0D, 0B times is.
    const std::uint32_t d =
        Column(GfMultiply(0x0E, is), GfMultiply(0x09, is), GfMultiply(0x0D, is), GfMultiply(0x0B, is));
    for (int r = 0; r < 4; ++r) {
      t.enc[r][x] = RotateLeft(e, 8 * r);
      t.dec[r][x] = RotateLeft(d, 8 * r);
    }
  }
  return t;
}

// Built on first use (thread-safe), from the S-boxes of the reference form.
const Tables& GetTables() {
  static const Tables tables = BuildTables();
  return tables;
}

inline std::uint32_t LoadColumn(const std::uint8_t* p) { return Column(p[0], p[1], p[2], p[3]); }

inline void StoreColumn(std::uint32_t w, std::uint8_t* p) {
  p[0] = static_cast<std::uint8_t>(w);
  p[1] = static_cast<std::uint8_t>(w >> 8);
  p[2] = static_cast<std::uint8_t>(w >> 16);
  p[3] = static_cast<std::uint8_t>(w >> 24);
}

// Key words are native-endian words laid out by TableLayoutKeys.
inline std::uint32_t KeyWord(const std::uint8_t* keys, std::size_t round, std::size_t column) {
  std::uint32_t w;
  std::memcpy(&w, keys + round * kRoundKeyBytes + 4 * column, sizeof w);
  return w;
}

inline std::uint32_t Byte(std::uint32_t w, int row) { return (w >> (8 * row)) & 0xFF; }

// Columns by which row r is rotated left when enciphering.
constexpr int kShiftOffsets[4] = {0, 1, 3, 4};

// The column whose row-r byte lands in column c.
template <bool kDecipher>
constexpr int From(int c, int r) {
  return kDecipher ? (c - kShiftOffsets[r] + 8) % 8 : (c + kShiftOffsets[r]) % 8;
}

// One key over one block held in s[0..7]. Enciphering rotates row r left by
// 0, 1, 3, 4 columns; deciphering rotates right by as much.
template <bool kDecipher>
inline void RunKey(const Tables& t, const std::uint8_t* keys, std::uint32_t (&s)[8]) {
  constexpr auto from = From<kDecipher>;
  const auto& mix = kDecipher ? t.dec : t.enc;
  const std::uint8_t* box = kDecipher ? t.inv_sbox : t.sbox;

  for (std::size_t c = 0; c < 8; ++c) s[c] ^= KeyWord(keys, 0, c);
  // Two rounds per trip: the state then alternates between two sets of
  // registers instead of being copied back at the end of every round.
#pragma GCC unroll 2
  for (std::size_t round = 1; round < kRounds; ++round) {
    std::uint32_t n[8];
#pragma GCC unroll 8
    for (int c = 0; c < 8; ++c) {
      n[c] = mix[0][Byte(s[from(c, 0)], 0)] ^ mix[1][Byte(s[from(c, 1)], 1)] ^ mix[2][Byte(s[from(c, 2)], 2)] ^
             mix[3][Byte(s[from(c, 3)], 3)] ^ KeyWord(keys, round, static_cast<std::size_t>(c));
    }
    for (int c = 0; c < 8; ++c) s[c] = n[c];
  }
  std::uint32_t n[8];
#pragma GCC unroll 8
  for (int c = 0; c < 8; ++c) {
    n[c] = Column(box[Byte(s[from(c, 0)], 0)], box[Byte(s[from(c, 1)], 1)], box[Byte(s[from(c, 2)], 2)],
                  box[Byte(s[from(c, 3)], 3)]) ^
           KeyWord(keys, kRounds, static_cast<std::size_t>(c));
  }
  for (int c = 0; c < 8; ++c) s[c] = n[c];
}

template <bool kDecipher>
void RunBlocks(const std::uint8_t* first, const std::uint8_t* second, const std::uint8_t* in, std::uint8_t* out,
               std::size_t blocks) {
  const Tables& t = GetTables();
  std::uint32_t s[8];
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::uint8_t* src = in + b * 32;
    std::uint8_t* dst = out + b * 32;
    for (int c = 0; c < 8; ++c) s[c] = LoadColumn(src + 4 * c);
    RunKey<kDecipher>(t, first, s);
    if (second != nullptr) RunKey<kDecipher>(t, second, s);
    for (int c = 0; c < 8; ++c) StoreColumn(s[c], dst + 4 * c);
  }
  WipeBytes(s, sizeof s);
}

// InvMixColumns of one column word.
std::uint32_t InvMixColumn(std::uint32_t w) {
  std::uint8_t a[4];
  for (int r = 0; r < 4; ++r) a[r] = static_cast<std::uint8_t>(Byte(w, r));
  std::uint8_t m[4];
  for (int r = 0; r < 4; ++r) {
    m[r] = static_cast<std::uint8_t>(GfMultiply(0x0E, a[r]) ^ GfMultiply(0x0B, a[(r + 1) % 4]) ^
                                     GfMultiply(0x0D, a[(r + 2) % 4]) ^ GfMultiply(0x09, a[(r + 3) % 4]));
  }
  const std::uint32_t mixed = Column(m[0], m[1], m[2], m[3]);
  WipeBytes(a, sizeof a);
  WipeBytes(m, sizeof m);
  return mixed;
}

}  // namespace

void TableLayoutKeys(const RijndaelRoundKeys& round_keys, std::uint8_t* enc, std::uint8_t* dec) {
  for (std::size_t i = 0; i <= kRounds; ++i) {
    // Deciphering meets round key 14 first and round key 0 last.
    const std::size_t dec_slot = kRounds - i;
    const bool inner = i != 0 && i != kRounds;
    for (std::size_t c = 0; c < 8; ++c) {
      const RijndaelState& k = round_keys[i];
      std::uint32_t w = Column(k[0][c], k[1][c], k[2][c], k[3][c]);
      std::memcpy(enc + i * kRoundKeyBytes + 4 * c, &w, sizeof w);
      if (inner) w = InvMixColumn(w);
      std::memcpy(dec + dec_slot * kRoundKeyBytes + 4 * c, &w, sizeof w);
      WipeBytes(&w, sizeof w);
    }
  }
}

const BlockKernels kTableKernels{RunBlocks<false>, RunBlocks<true>};

}  // namespace vexo::engine_detail
