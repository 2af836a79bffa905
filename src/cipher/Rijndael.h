// Rijndael with 128-, 192- and 256-bit blocks and keys, in the byte-oriented
// form of the algorithm's reference description. This is the program's
// reference cipher: readable step by step, no allocation, no round tables.
#pragma once

#include <array>
#include <cstdint>
#include <span>

namespace vexo {

// 4 rows by 8 columns; element [r][c]. Only columns 0..Nb-1 take part.
using RijndaelState = std::array<std::array<std::uint8_t, 8>, 4>;
// Round key i is used in round i; 15 covers the longest case (Nr = 14).
using RijndaelRoundKeys = std::array<RijndaelState, 15>;

// Byte 4c + r goes to row r, column c (the AES byte order), both ways.
void RijndaelLoadState(std::span<const std::uint8_t, 32> bytes, RijndaelState& state);
void RijndaelStoreState(const RijndaelState& state, std::span<std::uint8_t, 32> bytes);

// Sizes are in bits: 128, 192 or 256. Returns 0; -1 bad key size, -2 bad
// block size, -3 no valid larger size. On an error nothing is written.
int RijndaelKeySchedule(const RijndaelState& key, int key_bits, int block_bits, RijndaelRoundKeys& round_keys);
// Returns 0; -2 bad block size, -3 when the larger of the two sizes is not
// valid. The key size only chooses the number of rounds. On an error the
// state is untouched.
int RijndaelEncryptBlock(RijndaelState& state, int key_bits, int block_bits, const RijndaelRoundKeys& round_keys);
int RijndaelDecryptBlock(RijndaelState& state, int key_bits, int block_bits, const RijndaelRoundKeys& round_keys);

// The internal steps, exposed for the tests.
namespace rijndael_detail {
extern const std::array<std::uint8_t, 256> kLog;
extern const std::array<std::uint8_t, 256> kAntilog;
extern const std::array<std::uint8_t, 256> kSBox;
extern const std::array<std::uint8_t, 256> kInvSBox;
extern const std::array<std::uint8_t, 30> kRoundConstants;
std::uint8_t GfMultiply(std::uint8_t a, std::uint8_t b);
}  // namespace rijndael_detail

}  // namespace vexo
