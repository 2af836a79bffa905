// Rijndael-256/256 over many 32-byte blocks at once, for the file job.
//
// Every engine gives exactly the bytes of the reference form in Rijndael.h;
// they differ only in speed. The round keys always come from the reference
// key schedule and are only rearranged for each engine.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vexo {

enum class CipherEngine : int {
  kReference = 0,  // the byte-wise reference form, one block at a time
  kTable = 1,      // 32-bit lookup tables, any processor
  kAesNi = 2,      // x86-64 AES instructions on 128-bit registers
  kVaes = 3,       // x86-64 VAES on 512-bit registers (AVX-512)
};

// "reference", "table", "aesni", "vaes".
std::string_view CipherEngineName(CipherEngine engine);
// True when this build and this processor can run the engine.
bool CipherEngineSupported(CipherEngine engine);
// The fastest engine this processor runs.
CipherEngine BestCipherEngine();

// Reads a VEXO_CIPHER_ENGINE value: empty or null means the best engine. A
// name that is not known, or an engine this processor lacks, gives the best
// engine too and puts a one-line reason into `refusal` (emptied otherwise).
CipherEngine ChooseCipherEngine(const char* setting, std::string& refusal);

// The engine the program runs. Chosen once, from VEXO_CIPHER_ENGINE, the
// first time it is asked for (the reason of a refusal is kept for start-up
// to report), unless start-up or a test sets it first.
CipherEngine ActiveCipherEngine();
void SetActiveCipherEngine(CipherEngine engine);
// The reason the setting was refused when the active engine was chosen, or "".
std::string ActiveCipherEngineRefusal();

// One 32-byte key prepared for one engine. Blocks are whole 32-byte blocks;
// `in` and `out` are either the same buffer or do not overlap; no alignment
// is needed. Key material is wiped when the object goes.
class BlockCipher {
 public:
  BlockCipher(CipherEngine engine, std::span<const std::uint8_t, 32> key);
  ~BlockCipher();
  BlockCipher(const BlockCipher&) = delete;
  BlockCipher& operator=(const BlockCipher&) = delete;

  CipherEngine Engine() const { return engine_; }
  void EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;
  void DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;

 private:
  friend class BlockPairCipher;
  CipherEngine engine_;
  // Encryption round keys 0..14 and the decryption round keys of the
  // engine's own form, 32 bytes each; each engine reads its own layout.
  alignas(64) std::uint8_t enc_[15 * 32];
  alignas(64) std::uint8_t dec_[15 * 32];
};

// The file job's two keys: each block is enciphered with key A and then key
// B, and deciphered with B and then A, in one pass over the buffer.
class BlockPairCipher {
 public:
  BlockPairCipher(CipherEngine engine, std::span<const std::uint8_t, 32> key_a,
                  std::span<const std::uint8_t, 32> key_b);
  CipherEngine Engine() const { return a_.engine_; }
  void EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;
  void DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;

 private:
  BlockCipher a_;
  BlockCipher b_;
};

}  // namespace vexo
