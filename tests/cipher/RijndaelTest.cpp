/*
 * Checks the Rijndael cipher against published vectors and against its own rules. It goes through
 * the byte-level helpers from CipherTestSupport and through RijndaelKeySchedule,
 * RijndaelEncryptBlock and RijndaelDecryptBlock, which work on a state indexed as [row
 * 0..3][column 0..7] with round keys indexed 0..14. Parameterized suites cover all nine pairs of
 * 128, 192 and 256-bit key and block sizes. They check that decryption undoes encryption, that the
 * schedule and block calls touch only the round keys and columns their sizes allow, and that the
 * round count follows the larger size. Tables pin the result codes for bad sizes and compare the
 * S-boxes, round constants, log tables and GF(2^8) multiply with fixed entries and with an
 * independent product.
 */
#include "cipher/Rijndael.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <string>

#include "CipherTestSupport.h"

namespace vexo {
namespace {

using test::Bytes;
using test::DecryptBytes;
using test::EncryptBytes;
using test::FromHex;
using test::ToHex;

// --- Published results -----------------------------------------------------

struct KnownAnswer {
  // Used as the generated test name, so each entry needs a distinct value made of letters, digits
  // and underscores.
  const char* name;
  int key_bits;
  int block_bits;
  const char* key;
  const char* plain;
  const char* cipher;
};

class RijndaelKnownAnswer : public ::testing::TestWithParam<KnownAnswer> {};

TEST_P(RijndaelKnownAnswer, EnciphersAndDeciphers) {
  const KnownAnswer& v = GetParam();
  const Bytes key = FromHex(v.key);
  const Bytes plain = FromHex(v.plain);
  // Checks the sizes before any cipher call, so a mistyped hex string fails here as a bad vector
  // rather than as a wrong cipher result.
  ASSERT_EQ(key.size() * 8, static_cast<std::size_t>(v.key_bits));
  ASSERT_EQ(plain.size() * 8, static_cast<std::size_t>(v.block_bits));

  // The expected side also goes through FromHex and then ToHex, so both sides are compared in the
  // same text form.
  EXPECT_EQ(ToHex(EncryptBytes(key, plain, v.key_bits, v.block_bits)), ToHex(FromHex(v.cipher)));
  // The same vector run backwards shows that decryption of the published ciphertext gives back the
  // plaintext.
  EXPECT_EQ(ToHex(DecryptBytes(key, FromHex(v.cipher), v.key_bits, v.block_bits)), ToHex(plain));
}

// All-zero key and block strings for 16, 24 and 32 bytes, which are the 128, 192 and 256-bit
// sizes.
constexpr const char* kZero16 = "00000000000000000000000000000000";
constexpr const char* kZero24 = "000000000000000000000000000000000000000000000000";
constexpr const char* kZero32 = "0000000000000000000000000000000000000000000000000000000000000000";

INSTANTIATE_TEST_SUITE_P(
    Vectors, RijndaelKnownAnswer,
    ::testing::Values(
        // The block and key size the program uses.
        KnownAnswer{"Zero256Key256Block", 256, 256, kZero32, kZero32,
                    "c6227e7740b7e53b5cb77865278eab07 26f62366d9aabad908936123a1fc8af3"},
        // FIPS-197 Appendix B and Appendix C.1 to C.3.
        KnownAnswer{"Fips197AppendixB", 128, 128, "2b7e151628aed2a6abf7158809cf4f3c",
                    "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
        KnownAnswer{"Fips197Aes128", 128, 128, "000102030405060708090a0b0c0d0e0f",
                    "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
        KnownAnswer{"Fips197Aes192", 192, 128, "000102030405060708090a0b0c0d0e0f1011121314151617",
                    "00112233445566778899aabbccddeeff", "dda97ca4864cdfe06eaf70a0ec0d7191"},
        KnownAnswer{"Fips197Aes256", 256, 128,
                    "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f",
                    "00112233445566778899aabbccddeeff", "8ea2b7ca516745bfeafc49904b496089"},
        // All-zero key and block for the three AES key sizes.
        KnownAnswer{"ZeroAes128", 128, 128, kZero16, kZero16, "66e94bd4ef8a2c3b884cfa59ca342b2e"},
        KnownAnswer{"ZeroAes192", 192, 128, kZero24, kZero16, "aae06992acbf52a3e8f4a96ec9300bd7"},
        KnownAnswer{"ZeroAes256", 256, 128, kZero32, kZero16, "dc95c078a2408989ad48a21492842087"}),
    [](const ::testing::TestParamInfo<KnownAnswer>& info) { return std::string(info.param.name); });

// FIPS-197 Appendix A: the last four words of each expanded key.
struct LastRoundKey {
  int key_bits;
  int last_round;
  const char* key;
  const char* round_key;
};

class RijndaelKeyExpansion : public ::testing::TestWithParam<LastRoundKey> {};

TEST_P(RijndaelKeyExpansion, LastRoundKeyMatchesPublishedExpansion) {
  const LastRoundKey& v = GetParam();
  // Expands the key with a 128-bit block, so each round key fills columns 0..3 and FromState reads
  // back 16 bytes.
  const RijndaelRoundKeys round_keys = test::ExpandKey(FromHex(v.key), v.key_bits, 128);
  // Compares only round key last_round (10, 12 or 14), the final four words of the expansion.
  EXPECT_EQ(ToHex(test::FromState(round_keys[v.last_round], 128)), ToHex(FromHex(v.round_key)));
}

INSTANTIATE_TEST_SUITE_P(
    Fips197, RijndaelKeyExpansion,
    ::testing::Values(LastRoundKey{128, 10, "2b7e151628aed2a6abf7158809cf4f3c", "d014f9a8c9ee2589e13f0cc8b6630ca6"},
                      LastRoundKey{192, 12, "8e73b0f7da0e6452c810f32b809079e562f8ead2522c6b7b",
                                   "e98ba06f448c773c8ecc720401002202"},
                      LastRoundKey{256, 14, "603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4",
                                   "fe4890d1e6188d0b046df344706c631e"}));

// --- Byte order --------------------------------------------------------------

TEST(RijndaelState, BytesEnterAndLeaveColumnByColumn) {
  std::array<std::uint8_t, 32> bytes{};
  // Fills byte i with the value i, so each byte's value shows where it landed in the state.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(i);

  RijndaelState state{};
  RijndaelLoadState(bytes, state);
  for (int c = 0; c < 8; ++c) {
    // Byte 4c+r lands in row r, column c: for example byte 9 goes to row 1, column 2.
    EXPECT_EQ(state[0][c], 4 * c) << "row 0, column " << c;
    EXPECT_EQ(state[1][c], 4 * c + 1) << "row 1, column " << c;
    EXPECT_EQ(state[3][c], 4 * c + 3) << "row 3, column " << c;
  }

  std::array<std::uint8_t, 32> back{};
  // Storing must read the columns back in the same order, giving back the 32 input bytes
  // unchanged.
  RijndaelStoreState(state, back);
  EXPECT_EQ(back, bytes);
}

// --- Sizes -------------------------------------------------------------------

struct SizePair {
  int key_bits;
  int block_bits;
};

// For example key 192 and block 128 give the name Key192Block128.
std::string SizeName(const ::testing::TestParamInfo<SizePair>& info) {
  return "Key" + std::to_string(info.param.key_bits) + "Block" + std::to_string(info.param.block_bits);
}

// All nine pairs of the three key sizes and the three block sizes, shared by the RijndaelEverySize
// suite.
const auto kAllSizePairs = ::testing::Values(SizePair{128, 128}, SizePair{192, 128}, SizePair{256, 128},
                                             SizePair{128, 192}, SizePair{192, 192}, SizePair{256, 192},
                                             SizePair{128, 256}, SizePair{192, 256}, SizePair{256, 256});

class RijndaelEverySize : public ::testing::TestWithParam<SizePair> {};

TEST_P(RijndaelEverySize, DecryptionUndoesEncryption) {
  const auto [key_bits, block_bits] = GetParam();
  // Seeds from the sizes so each pair gets its own fixed sequence: key 256 and block 128 seed
  // 256128.
  std::mt19937 rng(static_cast<unsigned>(key_bits * 1000 + block_bits));
  for (int trial = 0; trial < 20; ++trial) {
    Bytes key(static_cast<std::size_t>(key_bits / 8));
    Bytes block(static_cast<std::size_t>(block_bits / 8));
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    for (auto& b : block) b = static_cast<std::uint8_t>(rng());
    const Bytes cipher = EncryptBytes(key, block, key_bits, block_bits);
    // A random block that enciphers to itself would be a near-impossible coincidence, so equality
    // points to the cipher doing nothing.
    EXPECT_NE(cipher, block);
    EXPECT_EQ(DecryptBytes(key, cipher, key_bits, block_bits), block);
  }
}

// The schedule writes round keys 0..Nr, columns 0..Nb-1, and nothing else;
// it reads only key columns 0..Nk-1.
TEST_P(RijndaelEverySize, KeyScheduleStaysInsideItsShapes) {
  const auto [key_bits, block_bits] = GetParam();
  const int nb = block_bits / 32;
  const int nk = key_bits / 32;
  // Nr comes from the larger size: key 192 with block 128 gives 192 / 32 + 6 = 12.
  const int nr = std::max(key_bits, block_bits) / 32 + 6;

  RijndaelState key{};
  RijndaelState key_with_junk{};
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 8; ++c) {
      // Both keys hold the same bytes in columns below nk. The extra columns are 0x00 in one and
      // 0xEE in the other, so reading them would make the two schedules differ.
      key[r][c] = c < nk ? static_cast<std::uint8_t>(37 * (8 * r + c) + 11) : 0x00;
      key_with_junk[r][c] = c < nk ? key[r][c] : 0xEE;
    }
  }

  // low starts all 0x00 and high all 0xFF, so any write outside the shape leaves a mark in at
  // least one of them.
  RijndaelRoundKeys low{};
  RijndaelRoundKeys high{};
  for (auto& round_key : high) {
    for (auto& row : round_key) row.fill(0xFF);
  }
  ASSERT_EQ(RijndaelKeySchedule(key, key_bits, block_bits, low), 0);
  ASSERT_EQ(RijndaelKeySchedule(key_with_junk, key_bits, block_bits, high), 0);

  // Walks all 15 round keys and all 8 columns, including those outside round keys 0..Nr and
  // columns 0..Nb-1.
  for (int i = 0; i < 15; ++i) {
    for (int r = 0; r < 4; ++r) {
      for (int c = 0; c < 8; ++c) {
        if (i <= nr && c < nb) {
          // Inside the shape both schedules must agree, because the two keys differ only in
          // columns the schedule must not read.
          EXPECT_EQ(low[i][r][c], high[i][r][c]) << "round key " << i << " (" << r << "," << c << ")";
        } else {
          EXPECT_EQ(low[i][r][c], 0x00) << "round key " << i << " (" << r << "," << c << ")";
          EXPECT_EQ(high[i][r][c], 0xFF) << "round key " << i << " (" << r << "," << c << ")";
        }
      }
    }
  }
}

// Columns beyond Nb belong to nobody: the cipher leaves them alone.
TEST_P(RijndaelEverySize, UnusedStateColumnsAreLeftAlone) {
  const auto [key_bits, block_bits] = GetParam();
  const int nb = block_bits / 32;
  const RijndaelRoundKeys round_keys = test::ExpandKey(FromHex("0123456789abcdef"), key_bits, block_bits);

  RijndaelState state{};
  // Every byte starts as 0x5A. With a 256-bit block Nb is 8, no column lies beyond Nb, and the
  // check loop below does not run.
  for (auto& row : state) row.fill(0x5A);
  RijndaelEncryptBlock(state, key_bits, block_bits, round_keys);
  RijndaelDecryptBlock(state, key_bits, block_bits, round_keys);
  RijndaelEncryptBlock(state, key_bits, block_bits, round_keys);
  for (int r = 0; r < 4; ++r) {
    for (int c = nb; c < 8; ++c) EXPECT_EQ(state[r][c], 0x5A) << "(" << r << "," << c << ")";
  }
}

INSTANTIATE_TEST_SUITE_P(AllSizes, RijndaelEverySize, kAllSizePairs, SizeName);

// Nr comes from the larger size; the key size only chooses it. Round key Nr
// must change the result and round key Nr + 1 must not.
struct RoundCount {
  int key_bits;
  int block_bits;
  int rounds;
};

class RijndaelRoundCount : public ::testing::TestWithParam<RoundCount> {};

TEST_P(RijndaelRoundCount, UsesExactlyTheRoundKeysUpToNr) {
  const auto [key_bits, block_bits, rounds] = GetParam();
  RijndaelRoundKeys round_keys{};
  for (int i = 0; i < 15; ++i) {
    for (int r = 0; r < 4; ++r) {
      // Gives each round key, row and column a varied byte, so changing any single round key would
      // show in the result.
      for (int c = 0; c < 8; ++c) round_keys[i][r][c] = static_cast<std::uint8_t>(i * 29 + r * 7 + c * 3);
    }
  }
  const RijndaelState start = test::ToState(FromHex("00112233445566778899aabbccddeeff"));

  auto run = [&](const RijndaelRoundKeys& keys, bool decrypt) {
    RijndaelState state = start;
    const int result = decrypt ? RijndaelDecryptBlock(state, key_bits, block_bits, keys)
                               : RijndaelEncryptBlock(state, key_bits, block_bits, keys);
    EXPECT_EQ(result, 0);
    return state;
  };

  for (bool decrypt : {false, true}) {
    SCOPED_TRACE(decrypt ? "decrypt" : "encrypt");
    const RijndaelState reference = run(round_keys, decrypt);

    RijndaelRoundKeys last_changed = round_keys;
    // Flipping one bit of round key Nr must change the result, which shows that round Nr is used.
    last_changed[rounds][0][0] ^= 0x01;
    EXPECT_NE(run(last_changed, decrypt), reference);

    // Round key 14 is the last of the 15, so with Nr = 14 there is no round key Nr + 1 to change.
    if (rounds < 14) {
      RijndaelRoundKeys beyond_changed = round_keys;
      for (auto& row : beyond_changed[rounds + 1]) row.fill(0xC3);
      // Overwriting round key Nr + 1 must leave the result as it was, which shows that no round
      // beyond Nr is read.
      EXPECT_EQ(run(beyond_changed, decrypt), reference);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    LargerSizeDecides, RijndaelRoundCount,
    ::testing::Values(RoundCount{128, 128, 10}, RoundCount{192, 128, 12}, RoundCount{256, 128, 14},
                      RoundCount{128, 192, 12}, RoundCount{128, 256, 14}, RoundCount{192, 192, 12},
                      // An invalid key size still runs when the block size decides.
                      RoundCount{100, 256, 14}, RoundCount{100, 128, 10}, RoundCount{-1, 192, 12}));

// --- Result codes ----------------------------------------------------------

struct SizeCode {
  int key_bits;
  int block_bits;
  int schedule_result;
  int block_result;
};

class RijndaelSizeCodes : public ::testing::TestWithParam<SizeCode> {};

TEST_P(RijndaelSizeCodes, KeyScheduleRefusesWithoutWriting) {
  const SizeCode& v = GetParam();
  RijndaelState key{};
  // Fills the key and the round keys with known bytes, so a refused call that wrote anything is
  // caught by the comparison.
  for (auto& row : key) row.fill(0x11);
  RijndaelRoundKeys round_keys{};
  for (auto& round_key : round_keys) {
    for (auto& row : round_key) row.fill(0xA5);
  }
  const RijndaelRoundKeys before = round_keys;

  EXPECT_EQ(RijndaelKeySchedule(key, v.key_bits, v.block_bits, round_keys), v.schedule_result);
  // Only a refusal promises untouched round keys; the one accepted row, 256 and 256, is free to
  // write them.
  if (v.schedule_result != 0) {
    EXPECT_EQ(round_keys, before);
  }
}

TEST_P(RijndaelSizeCodes, BlockCallsRefuseWithoutTouchingTheState) {
  const SizeCode& v = GetParam();
  RijndaelRoundKeys round_keys{};
  for (auto& round_key : round_keys) {
    for (auto& row : round_key) row.fill(0x3C);
  }
  RijndaelState state{};
  for (auto& row : state) row.fill(0x42);
  const RijndaelState before = state;

  EXPECT_EQ(RijndaelEncryptBlock(state, v.key_bits, v.block_bits, round_keys), v.block_result);
  if (v.block_result != 0) {
    EXPECT_EQ(state, before);
  }

  // Restores the state before decrypting, since an accepted encryption has changed it.
  state = before;
  EXPECT_EQ(RijndaelDecryptBlock(state, v.key_bits, v.block_bits, round_keys), v.block_result);
  if (v.block_result != 0) {
    EXPECT_EQ(state, before);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, RijndaelSizeCodes,
    ::testing::Values(
        // The key size is tested first by the schedule.
        SizeCode{100, 100, -1, -2}, SizeCode{256, 100, -2, -2}, SizeCode{100, 256, -1, 0},
        SizeCode{512, 256, -1, -3}, SizeCode{256, 512, -2, -2}, SizeCode{0, 0, -1, -2},
        SizeCode{-128, 128, -1, 0}, SizeCode{160, 128, -1, -3}, SizeCode{128, 64, -2, -2},
        SizeCode{256, 256, 0, 0}));

// --- Tables and GF(2^8) --------------------------------------------------------

TEST(RijndaelTables, SBoxesStartWithThePublishedEntries) {
  using rijndael_detail::kInvSBox;
  using rijndael_detail::kSBox;
  EXPECT_EQ(kSBox[0], 0x63);
  EXPECT_EQ(kSBox[1], 0x7C);
  EXPECT_EQ(kSBox[2], 0x77);
  EXPECT_EQ(kSBox[3], 0x7B);
  EXPECT_EQ(kSBox[0xFF], 0x16);
  EXPECT_EQ(kInvSBox[0], 0x52);
  EXPECT_EQ(kInvSBox[1], 0x09);
  EXPECT_EQ(kInvSBox[2], 0x6A);
  EXPECT_EQ(kInvSBox[3], 0xD5);
  EXPECT_EQ(kInvSBox[0xFF], 0x7D);
}

TEST(RijndaelTables, SBoxAndInverseUndoEachOther) {
  using rijndael_detail::kInvSBox;
  using rijndael_detail::kSBox;
  for (int x = 0; x < 256; ++x) {
    // Checking both directions for all 256 values shows that each table is a permutation and that
    // each undoes the other.
    EXPECT_EQ(kInvSBox[kSBox[x]], x) << x;
    EXPECT_EQ(kSBox[kInvSBox[x]], x) << x;
  }
}

TEST(RijndaelTables, RoundConstants) {
  constexpr std::array<std::uint8_t, 30> kExpected = {
      0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36, 0x6C, 0xD8, 0xAB, 0x4D, 0x9A,
      0x2F, 0x5E, 0xBC, 0x63, 0xC6, 0x97, 0x35, 0x6A, 0xD4, 0xB3, 0x7D, 0xFA, 0xEF, 0xC5, 0x91};
  // Each entry is the one before doubled in GF(2^8): doubling 0x80 overflows the byte and is
  // reduced with 0x1B, as in SlowMultiply.
  EXPECT_EQ(rijndael_detail::kRoundConstants, kExpected);
}

TEST(RijndaelTables, LogAndAntilogAreInverse) {
  using rijndael_detail::kAntilog;
  using rijndael_detail::kLog;
  EXPECT_EQ(kAntilog[0], 0x01);
  EXPECT_EQ(kAntilog[1], 0x03);
  // Entry 255 wraps back to 0x01 because the nonzero field elements form a cyclic group of order
  // 255.
  EXPECT_EQ(kAntilog[255], 0x01);
  // Zero has no logarithm, so kLog[0] only holds a fill value, here equal to kLog[1].
  EXPECT_EQ(kLog[0], 0);
  EXPECT_EQ(kLog[1], 0);
  EXPECT_EQ(kLog[3], 1);
  for (int i = 0; i < 255; ++i) EXPECT_EQ(kLog[kAntilog[i]], i) << i;
  // Starts at 1 because the round trip holds only for nonzero values.
  for (int x = 1; x < 256; ++x) EXPECT_EQ(kAntilog[kLog[x]], x) << x;
}

// Shift-and-add multiplication, a different road to the same product.
std::uint8_t SlowMultiply(std::uint8_t a, std::uint8_t b) {
  // Each pass adds a when the low bit of b is set, then doubles a modulo the field polynomial:
  // 0x02 times 0x80 doubles 0x02 seven times to 0x1B, which is then added once.
  std::uint8_t product = 0;
  while (b != 0) {
    if (b & 1) product ^= a;
    a = static_cast<std::uint8_t>((a << 1) ^ ((a & 0x80) ? 0x1B : 0));
    b >>= 1;
  }
  return product;
}

TEST(RijndaelGf, KnownProducts) {
  using rijndael_detail::GfMultiply;
  EXPECT_EQ(GfMultiply(0x00, 0x00), 0x00);
  EXPECT_EQ(GfMultiply(0x00, 0x57), 0x00);
  EXPECT_EQ(GfMultiply(0x57, 0x00), 0x00);
  EXPECT_EQ(GfMultiply(0x02, 0x80), 0x1B);
  EXPECT_EQ(GfMultiply(0x01, 0xC9), 0xC9);
  EXPECT_EQ(GfMultiply(0x57, 0x83), 0xC1);  // FIPS-197 section 4.2
  EXPECT_EQ(GfMultiply(0x57, 0x13), 0xFE);  // FIPS-197 section 4.2.1
}

TEST(RijndaelGf, AgreesWithShiftAndAddForEveryPair) {
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      const auto x = static_cast<std::uint8_t>(a);
      const auto y = static_cast<std::uint8_t>(b);
      // ASSERT stops at the first mismatch, so a wrong table does not flood the log with 65536
      // failures.
      ASSERT_EQ(rijndael_detail::GfMultiply(x, y), SlowMultiply(x, y)) << a << " * " << b;
    }
  }
}

}  // namespace
}  // namespace vexo
