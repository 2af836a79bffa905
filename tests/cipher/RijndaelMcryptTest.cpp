// Our reference cipher against libmcrypt's Rijndael, an independent
// implementation, over every block and key size pair with seeded random keys
// and blocks. libmcrypt's rijndael-N names the block size; the key size is
// chosen by the key length handed to mcrypt_generic_init.
#include <gtest/gtest.h>
#include <mcrypt.h>

#include <cstdint>
#include <random>
#include <string>

#include "CipherTestSupport.h"
#include "cipher/BulkCipher.h"
#include "cipher/Rijndael.h"

namespace vexo {
namespace {

using test::Bytes;
using test::FromHex;
using test::ToHex;

// One libmcrypt module in ECB mode, closed on every path.
class McryptEcb {
 public:
  explicit McryptEcb(int block_bits) {
    std::string algorithm = "rijndael-" + std::to_string(block_bits);
    char mode[] = "ecb";
    td_ = mcrypt_module_open(algorithm.data(), nullptr, mode, nullptr);
  }
  ~McryptEcb() {
    if (ok()) mcrypt_module_close(td_);
  }
  McryptEcb(const McryptEcb&) = delete;
  McryptEcb& operator=(const McryptEcb&) = delete;

  bool ok() const { return td_ != MCRYPT_FAILED; }

  // Enciphers one block in place with `key`; false when libmcrypt refuses.
  bool Encrypt(Bytes key, Bytes& block) {
    if (mcrypt_generic_init(td_, key.data(), static_cast<int>(key.size()), nullptr) < 0) return false;
    const int result = mcrypt_generic(td_, block.data(), static_cast<int>(block.size()));
    mcrypt_generic_deinit(td_);
    return result == 0;
  }

 private:
  MCRYPT td_ = MCRYPT_FAILED;
};

// The harness itself: a 24-byte key must select a 192-bit key.
TEST(McryptHarness, KeyLengthChoosesTheKeySize) {
  McryptEcb mcrypt(128);
  ASSERT_TRUE(mcrypt.ok());
  Bytes block = FromHex("00112233445566778899aabbccddeeff");
  ASSERT_TRUE(mcrypt.Encrypt(FromHex("000102030405060708090a0b0c0d0e0f1011121314151617"), block));
  EXPECT_EQ(ToHex(block), "dda97ca4864cdfe06eaf70a0ec0d7191");  // FIPS-197 C.2
}

struct SizePair {
  int key_bits;
  int block_bits;
};

class RijndaelAgainstMcrypt : public ::testing::TestWithParam<SizePair> {};

TEST_P(RijndaelAgainstMcrypt, RandomKeysAndBlocks) {
  constexpr int kTrials = 200;
  const auto [key_bits, block_bits] = GetParam();
  McryptEcb mcrypt(block_bits);
  ASSERT_TRUE(mcrypt.ok()) << "libmcrypt has no rijndael-" << block_bits;

  std::mt19937 rng(static_cast<unsigned>(0x5EED0000 + key_bits * 1000 + block_bits));
  for (int trial = 0; trial < kTrials; ++trial) {
    Bytes key(static_cast<std::size_t>(key_bits / 8));
    Bytes plain(static_cast<std::size_t>(block_bits / 8));
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    for (auto& b : plain) b = static_cast<std::uint8_t>(rng());

    Bytes expected = plain;
    ASSERT_TRUE(mcrypt.Encrypt(key, expected));
    const Bytes ours = test::EncryptBytes(key, plain, key_bits, block_bits);
    ASSERT_EQ(ToHex(ours), ToHex(expected)) << "trial " << trial << ", key " << ToHex(key) << ", plain "
                                            << ToHex(plain);
    ASSERT_EQ(ToHex(test::DecryptBytes(key, ours, key_bits, block_bits)), ToHex(plain)) << "trial " << trial;
  }
}

INSTANTIATE_TEST_SUITE_P(AllSizes, RijndaelAgainstMcrypt,
                         ::testing::Values(SizePair{128, 128}, SizePair{192, 128}, SizePair{256, 128},
                                           SizePair{128, 192}, SizePair{192, 192}, SizePair{256, 192},
                                           SizePair{128, 256}, SizePair{192, 256}, SizePair{256, 256}),
                         [](const auto& info) {
                           return "Key" + std::to_string(info.param.key_bits) + "Block" +
                                  std::to_string(info.param.block_bits);
                         });

// Every bulk engine this processor has, on many blocks at once, against
// libmcrypt's rijndael-256 one block at a time.
TEST(BulkEnginesAgainstMcrypt, ManyBlocksUnderOneKey) {
  McryptEcb mcrypt(256);
  ASSERT_TRUE(mcrypt.ok());
  std::mt19937 rng(0x5EED1234);
  Bytes key(32);
  Bytes plain(32 * 101);
  for (auto& b : key) b = static_cast<std::uint8_t>(rng());
  for (auto& b : plain) b = static_cast<std::uint8_t>(rng());
  Bytes expected;
  for (std::size_t at = 0; at < plain.size(); at += 32) {
    Bytes block(plain.begin() + static_cast<long>(at), plain.begin() + static_cast<long>(at + 32));
    ASSERT_TRUE(mcrypt.Encrypt(key, block));
    expected.insert(expected.end(), block.begin(), block.end());
  }
  for (const CipherEngine engine :
       {CipherEngine::kReference, CipherEngine::kTable, CipherEngine::kAesNi, CipherEngine::kVaes}) {
    if (!CipherEngineSupported(engine)) continue;
    SCOPED_TRACE(std::string(CipherEngineName(engine)));
    const BlockCipher cipher(engine, std::span<const std::uint8_t, 32>(key.data(), 32));
    Bytes ours(plain.size());
    cipher.EncryptBlocks(plain.data(), ours.data(), plain.size() / 32);
    EXPECT_EQ(ToHex(ours), ToHex(expected));
    cipher.DecryptBlocks(ours.data(), ours.data(), ours.size() / 32);
    EXPECT_EQ(ToHex(ours), ToHex(plain));
  }
}

}  // namespace
}  // namespace vexo
