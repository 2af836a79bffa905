// Block throughput of the reference Rijndael-256/256 and, on the same data,
// libmcrypt's rijndael-256 in ECB mode with a 32-byte key. Every benchmark
// works on one 1 MiB buffer of 32-byte blocks, enciphered in place.
//
// BM_Engine/<engine> and BM_EngineDecrypt/<engine> run the file job's two
// keys (BlockPairCipher) on each engine; BM_Libmcrypt_Rijndael256_Double is
// the same double pass with libmcrypt, and BM_OpenSSL_AES256_ECB a single
// AES-256 pass as a yardstick for what the processor's AES unit does.
#include <benchmark/benchmark.h>
#include <mcrypt.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "cipher/BufferCrypt.h"
#include "cipher/BulkCipher.h"
#include "cipher/Rijndael.h"
#include "base/FixedText.h"

namespace {

using namespace vexo;

// The buffer is 2^20 = 1,048,576 bytes, a whole multiple of the 32-byte block, so every block loop
// covers it exactly: 32,768 blocks per pass.
constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr std::size_t kBlockBytes = 32;

// A fixed seed gives every run and every benchmark the same starting bytes; each Mersenne Twister
// output is cut to its low byte.
std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

// Seed 7 is the default key; the two-key benchmarks draw their second key with seed 8 so that the
// pair differs.
std::array<std::uint8_t, 32> RandomKey(unsigned seed = 7) {
  const std::vector<std::uint8_t> bytes = RandomBytes(32, seed);
  std::array<std::uint8_t, 32> key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

// The 32 key bytes are loaded into a state and expanded for a 256-bit key and a 256-bit block, the
// same sizes every reference call below passes.
RijndaelRoundKeys ExpandedKey() {
  RijndaelState key_shape{};
  RijndaelLoadState(RandomKey(), key_shape);
  RijndaelRoundKeys round_keys{};
  RijndaelKeySchedule(key_shape, 256, 256, round_keys);
  return round_keys;
}

// The round keys are expanded once, outside the timed loop, so only block work is measured; each
// iteration enciphers the previous iteration's output in place.
void ReferenceBlocks(benchmark::State& bench, bool decrypt) {
  const RijndaelRoundKeys round_keys = ExpandedKey();
  std::vector<std::uint8_t> data = RandomBytes(kBufferBytes, 1);
  RijndaelState state{};
  for (auto _ : bench) {
    for (std::size_t offset = 0; offset < data.size(); offset += kBlockBytes) {
      // The offset steps by 32 and stays below the size, so the fixed 32-byte view never runs past
      // the end of the buffer.
      const std::span<std::uint8_t, 32> block = std::span<std::uint8_t>(data).subspan(offset).first<32>();
      RijndaelLoadState(block, state);
      if (decrypt) {
        RijndaelDecryptBlock(state, 256, 256, round_keys);
      } else {
        RijndaelEncryptBlock(state, 256, 256, round_keys);
      }
      RijndaelStoreState(state, block);
    }
    // Nothing reads the results, so DoNotOptimize and ClobberMemory keep the compiler from
    // dropping the stores.
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  // The rate is counted per 1 MiB pass; for example, 100 iterations report 104,857,600 bytes.
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * static_cast<std::int64_t>(kBufferBytes));
}

void BM_ReferenceEncrypt(benchmark::State& bench) { ReferenceBlocks(bench, false); }
void BM_ReferenceDecrypt(benchmark::State& bench) { ReferenceBlocks(bench, true); }

void McryptBlocks(benchmark::State& bench, bool decrypt) {
  // mcrypt_module_open takes non-const char pointers, so the names are held in writable arrays.
  char algorithm[] = "rijndael-256";
  char mode[] = "ecb";
  MCRYPT td = mcrypt_module_open(algorithm, nullptr, mode, nullptr);
  // Without this algorithm the benchmark reports an error and ends before any timing.
  if (td == MCRYPT_FAILED) {
    bench.SkipWithError("libmcrypt has no rijndael-256");
    return;
  }
  std::array<std::uint8_t, 32> key = RandomKey();
  // ECB takes no IV, so null is passed. A failed init must close the module opened above before
  // returning.
  if (mcrypt_generic_init(td, key.data(), static_cast<int>(key.size()), nullptr) < 0) {
    mcrypt_module_close(td);
    bench.SkipWithError("mcrypt_generic_init failed");
    return;
  }
  std::vector<std::uint8_t> data = RandomBytes(kBufferBytes, 1);
  for (auto _ : bench) {
    if (decrypt) {
      // One call covers the whole buffer in place; its length, a multiple of 32, needs no padding
      // in ECB.
      mdecrypt_generic(td, data.data(), static_cast<int>(data.size()));
    } else {
      mcrypt_generic(td, data.data(), static_cast<int>(data.size()));
    }
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  // Teardown runs in the reverse order of setup: deinit before close.
  mcrypt_generic_deinit(td);
  mcrypt_module_close(td);
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * static_cast<std::int64_t>(kBufferBytes));
}

void BM_McryptEncrypt(benchmark::State& bench) { McryptBlocks(bench, false); }
void BM_McryptDecrypt(benchmark::State& bench) { McryptBlocks(bench, true); }

// The whole buffer operation: key schedule, padding and trace included.
void BM_EncryptBuffer(benchmark::State& bench) {
  // Input and output are one 32-byte block longer than the length passed in, because this
  // benchmark includes the padding step.
  const std::array<std::uint8_t, 32> key = RandomKey();
  std::vector<std::uint8_t> input = RandomBytes(kBufferBytes + 32, 1);
  std::vector<std::uint8_t> output(kBufferBytes + 32);
  FixedText<1000> trace;
  std::uint32_t padded_length = 0;
  std::uint32_t pad_length = 0;
  for (auto _ : bench) {
    // The input is never overwritten, so every iteration encrypts the same plaintext;
    // padded_length and pad_length are outputs that each call sets again.
    EncryptBuffer(input, output, static_cast<std::uint32_t>(kBufferBytes), padded_length, key, pad_length, trace,
                  1000);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * static_cast<std::int64_t>(kBufferBytes));
}

// The rate is per 1 MiB buffer, even where an iteration makes two passes over it.
void SetBufferBytes(benchmark::State& bench) {
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * static_cast<std::int64_t>(kBufferBytes));
}

// The two keys of the file job, one pass over the buffer.
void EngineBlocks(benchmark::State& bench, CipherEngine engine, bool decrypt) {
  // For an engine that cannot run here, ChooseCipherEngine is called only to get its refusal text,
  // which becomes the skip message.
  if (!CipherEngineSupported(engine)) {
    std::string refusal;
    ChooseCipherEngine(std::string(CipherEngineName(engine)).c_str(), refusal);
    bench.SkipWithError(refusal.c_str());
    return;
  }
  // Seeds 7 and 8 match the libmcrypt double pass, so both use the same two keys.
  const BlockPairCipher pair(engine, RandomKey(7), RandomKey(8));
  std::vector<std::uint8_t> data = RandomBytes(kBufferBytes, 1);
  for (auto _ : bench) {
    if (decrypt) {
      // The source and destination are the same pointer, and the count is in blocks: 1 MiB / 32 =
      // 32,768.
      pair.DecryptBlocks(data.data(), data.data(), kBufferBytes / kBlockBytes);
    } else {
      pair.EncryptBlocks(data.data(), data.data(), kBufferBytes / kBlockBytes);
    }
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  SetBufferBytes(bench);
}

// libmcrypt's rijndael-256 in ECB mode, once with each of the two keys.
void BM_Libmcrypt_Rijndael256_Double(benchmark::State& bench) {
  char algorithm[] = "rijndael-256";
  char mode[] = "ecb";
  // Each libmcrypt handle is initialised with a single key, so the two keys need two handles.
  MCRYPT tds[2] = {mcrypt_module_open(algorithm, nullptr, mode, nullptr),
                   mcrypt_module_open(algorithm, nullptr, mode, nullptr)};
  // ready goes false at the first step that fails, and the loop stops there.
  bool ready = tds[0] != MCRYPT_FAILED && tds[1] != MCRYPT_FAILED;
  std::array<std::uint8_t, 32> keys[2] = {RandomKey(7), RandomKey(8)};
  for (int i = 0; i < 2 && ready; ++i) {
    ready = mcrypt_generic_init(tds[i], keys[i].data(), static_cast<int>(keys[i].size()), nullptr) >= 0;
  }
  if (ready) {
    std::vector<std::uint8_t> data = RandomBytes(kBufferBytes, 1);
    for (auto _ : bench) {
      // The second handle enciphers the first handle's output. One iteration is therefore two full
      // passes, while the bytes reported stay at 1 MiB.
      mcrypt_generic(tds[0], data.data(), static_cast<int>(data.size()));
      mcrypt_generic(tds[1], data.data(), static_cast<int>(data.size()));
      benchmark::DoNotOptimize(data.data());
      benchmark::ClobberMemory();
    }
    SetBufferBytes(bench);
  } else {
    bench.SkipWithError("libmcrypt rijndael-256 could not be set up");
  }
  // Handles that failed to open are skipped, and deinit is called only when every init succeeded.
  for (MCRYPT td : tds) {
    if (td == MCRYPT_FAILED) continue;
    if (ready) mcrypt_generic_deinit(td);
    mcrypt_module_close(td);
  }
}

// OpenSSL's AES-256 in ECB mode, one pass, no padding.
void BM_OpenSSL_AES256_ECB(benchmark::State& bench) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  const std::array<std::uint8_t, 32> key = RandomKey(7);
  // With padding off, the 1 MiB update writes exactly 1 MiB and never needs a final block.
  if (ctx == nullptr || EVP_EncryptInit_ex(ctx, EVP_aes_256_ecb(), nullptr, key.data(), nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
    bench.SkipWithError("OpenSSL aes-256-ecb could not be set up");
    EVP_CIPHER_CTX_free(ctx);
    return;
  }
  std::vector<std::uint8_t> data = RandomBytes(kBufferBytes, 1);
  for (auto _ : bench) {
    int written = 0;
    // An error or a short write ends the loop with an error, so a partial pass is never timed.
    if (EVP_EncryptUpdate(ctx, data.data(), &written, data.data(), static_cast<int>(data.size())) != 1 ||
        written != static_cast<int>(data.size())) {
      bench.SkipWithError("EVP_EncryptUpdate failed");
      break;
    }
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  EVP_CIPHER_CTX_free(ctx);
  SetBufferBytes(bench);
}

// Named by hand so that results compare across commits: BM_Engine/vaes etc.
[[maybe_unused]] const bool kEnginesRegistered = [] {
  // Runs during static initialisation, before the benchmark library reads its registry; the bool
  // exists only to trigger the lambda.
  for (CipherEngine engine :
       {CipherEngine::kReference, CipherEngine::kTable, CipherEngine::kAesNi, CipherEngine::kVaes}) {
    const std::string name(CipherEngineName(engine));
    // Unsupported engines are still registered and then skipped at run time, so every machine
    // lists the same names.
    benchmark::RegisterBenchmark(("BM_Engine/" + name).c_str(), EngineBlocks, engine, false)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_EngineDecrypt/" + name).c_str(), EngineBlocks, engine, true)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace

// Every benchmark reports in milliseconds per iteration, which is one 1 MiB buffer.
BENCHMARK(BM_Libmcrypt_Rijndael256_Double)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSSL_AES256_ECB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceEncrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceDecrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_McryptEncrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_McryptDecrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncryptBuffer)->Unit(benchmark::kMillisecond);
