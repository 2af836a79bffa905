// Small helpers shared by the cipher suites: hex text to bytes, and one block
// enciphered or deciphered from byte strings of the block's and key's own
// lengths (shorter than the 32-byte shape).
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "cipher/Rijndael.h"

namespace vexo::test {

using Bytes = std::vector<std::uint8_t>;

// Spaces are allowed between the digits.
inline Bytes FromHex(std::string_view hex) {
  Bytes bytes;
  int high = -1;
  for (char ch : hex) {
    if (ch == ' ') continue;
    const int digit = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0' : std::tolower(ch) - 'a' + 10;
    if (high < 0) {
      high = digit;
    } else {
      bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
      high = -1;
    }
  }
  return bytes;
}

inline std::string ToHex(const Bytes& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex;
  for (std::uint8_t b : bytes) {
    hex += kDigits[b >> 4];
    hex += kDigits[b & 0x0F];
  }
  return hex;
}

// Bytes into the 4 x 8 shape; the unused tail is zero.
inline RijndaelState ToState(const Bytes& bytes) {
  std::uint8_t padded[32] = {};
  for (std::size_t i = 0; i < bytes.size() && i < 32; ++i) padded[i] = bytes[i];
  RijndaelState state{};
  RijndaelLoadState(padded, state);
  return state;
}

inline Bytes FromState(const RijndaelState& state, int bits) {
  std::uint8_t out[32] = {};
  RijndaelStoreState(state, out);
  return Bytes(out, out + bits / 8);
}

inline RijndaelRoundKeys ExpandKey(const Bytes& key, int key_bits, int block_bits) {
  RijndaelRoundKeys round_keys{};
  RijndaelKeySchedule(ToState(key), key_bits, block_bits, round_keys);
  return round_keys;
}

inline Bytes EncryptBytes(const Bytes& key, const Bytes& block, int key_bits, int block_bits) {
  const RijndaelRoundKeys round_keys = ExpandKey(key, key_bits, block_bits);
  RijndaelState state = ToState(block);
  RijndaelEncryptBlock(state, key_bits, block_bits, round_keys);
  return FromState(state, block_bits);
}

inline Bytes DecryptBytes(const Bytes& key, const Bytes& block, int key_bits, int block_bits) {
  const RijndaelRoundKeys round_keys = ExpandKey(key, key_bits, block_bits);
  RijndaelState state = ToState(block);
  RijndaelDecryptBlock(state, key_bits, block_bits, round_keys);
  return FromState(state, block_bits);
}

}  // namespace vexo::test
