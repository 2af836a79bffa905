// Rijndael in the byte-oriented reference form: every step works on the
// 4 x 8 state one byte at a time, and GF(2^8) products go through the
// log/antilog tables. The tables are computed by the compiler from their
// definitions, so no hand-typed constant can hide a mistake.
#include "cipher/Rijndael.h"

#include <cstddef>

namespace vexo {

namespace rijndael_detail {
namespace {

// Multiplication by x (0x02) modulo x^8 + x^4 + x^3 + x + 1.
constexpr std::uint8_t XTime(std::uint8_t a) {
  return static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) != 0 ? 0x1B : 0x00));
}

// 0x03^i for i = 0..255; 0x03 generates the whole multiplicative group, so
// entry 255 is 0x01 again.
constexpr std::array<std::uint8_t, 256> BuildAntilog() {
  std::array<std::uint8_t, 256> table{};
  std::uint8_t power = 0x01;
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = power;
    power = static_cast<std::uint8_t>(power ^ XTime(power));  // times 0x03
  }
  return table;
}

// The inverse of the antilog table over exponents 0..254; entry 0 has no
// logarithm and stays 0.
constexpr std::array<std::uint8_t, 256> BuildLog() {
  const std::array<std::uint8_t, 256> antilog = BuildAntilog();
  std::array<std::uint8_t, 256> table{};
  for (std::size_t i = 0; i < 255; ++i) table[antilog[i]] = static_cast<std::uint8_t>(i);
  return table;
}

constexpr std::uint8_t RotateLeft(std::uint8_t v, int n) {
  return static_cast<std::uint8_t>((v << n) | (v >> (8 - n)));
}

// S-box: the multiplicative inverse (0 maps to 0) followed by the affine map
// b ^ rotl(b,1) ^ rotl(b,2) ^ rotl(b,3) ^ rotl(b,4) ^ 0x63.
constexpr std::array<std::uint8_t, 256> BuildSBox() {
  const std::array<std::uint8_t, 256> antilog = BuildAntilog();
  const std::array<std::uint8_t, 256> log = BuildLog();
  std::array<std::uint8_t, 256> table{};
  for (std::size_t x = 0; x < table.size(); ++x) {
    const std::uint8_t inverse = x == 0 ? 0 : antilog[(255 - log[x]) % 255];
    table[x] = static_cast<std::uint8_t>(inverse ^ RotateLeft(inverse, 1) ^ RotateLeft(inverse, 2) ^
                                         RotateLeft(inverse, 3) ^ RotateLeft(inverse, 4) ^ 0x63);
  }
  return table;
}

constexpr std::array<std::uint8_t, 256> BuildInvSBox() {
  const std::array<std::uint8_t, 256> sbox = BuildSBox();
  std::array<std::uint8_t, 256> table{};
  for (std::size_t x = 0; x < table.size(); ++x) table[sbox[x]] = static_cast<std::uint8_t>(x);
  return table;
}

// rc(0) = 0x01, rc(i+1) = 0x02 * rc(i). Thirty cover a 128-bit key with a
// 256-bit block, the case with the most expansion passes (29).
constexpr std::array<std::uint8_t, 30> BuildRoundConstants() {
  std::array<std::uint8_t, 30> table{};
  std::uint8_t rc = 0x01;
  for (std::size_t i = 0; i < table.size(); ++i) {
    table[i] = rc;
    rc = XTime(rc);
  }
  return table;
}

}  // namespace

// These redeclare the extern constants of the header, so they keep external
// linkage while being constant-initialised.
constexpr std::array<std::uint8_t, 256> kAntilog = BuildAntilog();
constexpr std::array<std::uint8_t, 256> kLog = BuildLog();
constexpr std::array<std::uint8_t, 256> kSBox = BuildSBox();
constexpr std::array<std::uint8_t, 256> kInvSBox = BuildInvSBox();
constexpr std::array<std::uint8_t, 30> kRoundConstants = BuildRoundConstants();

static_assert(kSBox[0x00] == 0x63 && kSBox[0x01] == 0x7C && kSBox[0x53] == 0xED);
static_assert(kInvSBox[0x00] == 0x52 && kInvSBox[0x01] == 0x09);
static_assert(kRoundConstants[8] == 0x1B && kRoundConstants[29] == 0x91);

std::uint8_t GfMultiply(std::uint8_t a, std::uint8_t b) {
  if (a == 0 || b == 0) return 0;
  return kAntilog[(kLog[a] + kLog[b]) % 255];
}

}  // namespace rijndael_detail

namespace {

using rijndael_detail::GfMultiply;
using rijndael_detail::kInvSBox;
using rijndael_detail::kRoundConstants;
using rijndael_detail::kSBox;

constexpr int kRows = 4;
constexpr int kMaxColumns = 8;

enum Direction { kEncrypt = 0, kDecrypt = 1 };

// How far row r is rotated left, by (Nb - 4) / 2, row and direction. The
// decrypt offset is Nb minus the encrypt offset.
constexpr std::uint8_t kShiftOffsets[3][kRows][2] = {
    {{0, 0}, {1, 3}, {2, 2}, {3, 1}},  // Nb = 4
    {{0, 0}, {1, 5}, {2, 4}, {3, 3}},  // Nb = 6
    {{0, 0}, {1, 7}, {3, 5}, {4, 4}},  // Nb = 8
};

bool IsValidSize(int bits) { return bits == 128 || bits == 192 || bits == 256; }

int Columns(int bits) { return bits / 32; }

// Nr from the larger of the two sizes: 10, 12 or 14.
int Rounds(int larger_bits) { return larger_bits / 32 + 6; }

void AddRoundKey(RijndaelState& state, const RijndaelState& round_key, int nb) {
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < nb; ++c) state[r][c] ^= round_key[r][c];
  }
}

void SubBytes(RijndaelState& state, const std::array<std::uint8_t, 256>& box, int nb) {
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < nb; ++c) state[r][c] = box[state[r][c]];
  }
}

void ShiftRows(RijndaelState& state, Direction direction, int nb) {
  const auto& offsets = kShiftOffsets[(nb - 4) / 2];
  for (int r = 1; r < kRows; ++r) {
    const int offset = offsets[r][direction];
    std::array<std::uint8_t, kMaxColumns> row{};
    for (int c = 0; c < nb; ++c) row[c] = state[r][(c + offset) % nb];
    for (int c = 0; c < nb; ++c) state[r][c] = row[c];
  }
}

// b(r,c) = 02 a(r,c) + 03 a(r+1,c) + a(r+2,c) + a(r+3,c), rows mod 4.
void MixColumns(RijndaelState& state, int nb) {
  RijndaelState mixed{};
  for (int c = 0; c < nb; ++c) {
    for (int r = 0; r < kRows; ++r) {
      mixed[r][c] = static_cast<std::uint8_t>(GfMultiply(0x02, state[r][c]) ^
                                              GfMultiply(0x03, state[(r + 1) % kRows][c]) ^
                                              state[(r + 2) % kRows][c] ^ state[(r + 3) % kRows][c]);
    }
  }
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < nb; ++c) state[r][c] = mixed[r][c];
  }
}

// The inverse: coefficients 0E, 0B, 0D, 09 for rows r, r+1, r+2, r+3.
void InvMixColumns(RijndaelState& state, int nb) {
  RijndaelState mixed{};
  for (int c = 0; c < nb; ++c) {
    for (int r = 0; r < kRows; ++r) {
      mixed[r][c] = static_cast<std::uint8_t>(
          GfMultiply(0x0E, state[r][c]) ^ GfMultiply(0x0B, state[(r + 1) % kRows][c]) ^
          GfMultiply(0x0D, state[(r + 2) % kRows][c]) ^ GfMultiply(0x09, state[(r + 3) % kRows][c]));
    }
  }
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < nb; ++c) state[r][c] = mixed[r][c];
  }
}

// Checks shared by encryption and decryption. On success sets Nb and Nr.
int CheckBlockSizes(int key_bits, int block_bits, int& nb, int& nr) {
  if (!IsValidSize(block_bits)) return -2;
  const int larger = key_bits > block_bits ? key_bits : block_bits;
  if (!IsValidSize(larger)) return -3;
  nb = Columns(block_bits);
  nr = Rounds(larger);
  return 0;
}

}  // namespace

void RijndaelLoadState(std::span<const std::uint8_t, 32> bytes, RijndaelState& state) {
  for (int c = 0; c < kMaxColumns; ++c) {
    for (int r = 0; r < kRows; ++r) state[r][c] = bytes[static_cast<std::size_t>(4 * c + r)];
  }
}

void RijndaelStoreState(const RijndaelState& state, std::span<std::uint8_t, 32> bytes) {
  for (int c = 0; c < kMaxColumns; ++c) {
    for (int r = 0; r < kRows; ++r) bytes[static_cast<std::size_t>(4 * c + r)] = state[r][c];
  }
}

int RijndaelKeySchedule(const RijndaelState& key, int key_bits, int block_bits, RijndaelRoundKeys& round_keys) {
  if (!IsValidSize(key_bits)) return -1;
  if (!IsValidSize(block_bits)) return -2;
  const int larger = key_bits > block_bits ? key_bits : block_bits;
  if (!IsValidSize(larger)) return -3;
  const int nk = Columns(key_bits);
  const int nb = Columns(block_bits);
  const int nr = Rounds(larger);
  // At most 15 round keys of 8 columns: t never leaves round_keys.
  const int total_columns = (nr + 1) * nb;

  RijndaelState tk{};
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < nk; ++c) tk[r][c] = key[r][c];
  }

  int t = 0;
  auto copy_working_key = [&]() {
    for (int j = 0; j < nk && t < total_columns; ++j, ++t) {
      for (int r = 0; r < kRows; ++r) round_keys[t / nb][r][t % nb] = tk[r][j];
    }
  };
  copy_working_key();

  int rc_index = 0;
  while (t < total_columns) {
    // The last column, rotated up one row and substituted, into column 0.
    for (int r = 0; r < kRows; ++r) tk[r][0] ^= kSBox[tk[(r + 1) % kRows][nk - 1]];
    tk[0][0] ^= kRoundConstants[rc_index++];
    if (nk != 8) {
      for (int j = 1; j < nk; ++j) {
        for (int r = 0; r < kRows; ++r) tk[r][j] ^= tk[r][j - 1];
      }
    } else {
      for (int j = 1; j < 4; ++j) {
        for (int r = 0; r < kRows; ++r) tk[r][j] ^= tk[r][j - 1];
      }
      // 256-bit keys substitute the middle column once more.
      for (int r = 0; r < kRows; ++r) tk[r][4] ^= kSBox[tk[r][3]];
      for (int j = 5; j < 8; ++j) {
        for (int r = 0; r < kRows; ++r) tk[r][j] ^= tk[r][j - 1];
      }
    }
    copy_working_key();
  }
  return 0;
}

int RijndaelEncryptBlock(RijndaelState& state, int key_bits, int block_bits, const RijndaelRoundKeys& round_keys) {
  int nb = 0;
  int nr = 0;
  if (const int result = CheckBlockSizes(key_bits, block_bits, nb, nr); result != 0) return result;

  AddRoundKey(state, round_keys[0], nb);
  for (int round = 1; round < nr; ++round) {
    SubBytes(state, kSBox, nb);
    ShiftRows(state, kEncrypt, nb);
    MixColumns(state, nb);
    AddRoundKey(state, round_keys[round], nb);
  }
  SubBytes(state, kSBox, nb);
  ShiftRows(state, kEncrypt, nb);
  AddRoundKey(state, round_keys[nr], nb);
  return 0;
}

int RijndaelDecryptBlock(RijndaelState& state, int key_bits, int block_bits, const RijndaelRoundKeys& round_keys) {
  int nb = 0;
  int nr = 0;
  if (const int result = CheckBlockSizes(key_bits, block_bits, nb, nr); result != 0) return result;

  AddRoundKey(state, round_keys[nr], nb);
  SubBytes(state, kInvSBox, nb);
  ShiftRows(state, kDecrypt, nb);
  for (int round = nr - 1; round >= 1; --round) {
    AddRoundKey(state, round_keys[round], nb);
    InvMixColumns(state, nb);
    SubBytes(state, kInvSBox, nb);
    ShiftRows(state, kDecrypt, nb);
  }
  AddRoundKey(state, round_keys[0], nb);
  return 0;
}

}  // namespace vexo
