// Block throughput of the reference Rijndael-256/256 and, on the same data,
// libmcrypt's rijndael-256 in ECB mode with a 32-byte key. Every benchmark
// works on one 1 MiB buffer of 32-byte blocks, enciphered in place.
#include <benchmark/benchmark.h>
#include <mcrypt.h>

#include <array>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "cipher/BufferCrypt.h"
#include "cipher/Rijndael.h"
#include "core/FixedText.h"

namespace {

using namespace vexo;

constexpr std::size_t kBufferBytes = std::size_t{1} << 20;
constexpr std::size_t kBlockBytes = 32;

std::vector<std::uint8_t> RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 rng(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(rng());
  return bytes;
}

std::array<std::uint8_t, 32> RandomKey() {
  const std::vector<std::uint8_t> bytes = RandomBytes(32, 7);
  std::array<std::uint8_t, 32> key{};
  std::copy(bytes.begin(), bytes.end(), key.begin());
  return key;
}

RijndaelRoundKeys ExpandedKey() {
  RijndaelState key_shape{};
  RijndaelLoadState(RandomKey(), key_shape);
  RijndaelRoundKeys round_keys{};
  RijndaelKeySchedule(key_shape, 256, 256, round_keys);
  return round_keys;
}

void ReferenceBlocks(benchmark::State& bench, bool decrypt) {
  const RijndaelRoundKeys round_keys = ExpandedKey();
  std::vector<std::uint8_t> data = RandomBytes(kBufferBytes, 1);
  RijndaelState state{};
  for (auto _ : bench) {
    for (std::size_t offset = 0; offset < data.size(); offset += kBlockBytes) {
      const std::span<std::uint8_t, 32> block = std::span<std::uint8_t>(data).subspan(offset).first<32>();
      RijndaelLoadState(block, state);
      if (decrypt) {
        RijndaelDecryptBlock(state, 256, 256, round_keys);
      } else {
        RijndaelEncryptBlock(state, 256, 256, round_keys);
      }
      RijndaelStoreState(state, block);
    }
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * static_cast<std::int64_t>(kBufferBytes));
}

void BM_ReferenceEncrypt(benchmark::State& bench) { ReferenceBlocks(bench, false); }
void BM_ReferenceDecrypt(benchmark::State& bench) { ReferenceBlocks(bench, true); }

void McryptBlocks(benchmark::State& bench, bool decrypt) {
  char algorithm[] = "rijndael-256";
  char mode[] = "ecb";
  MCRYPT td = mcrypt_module_open(algorithm, nullptr, mode, nullptr);
  if (td == MCRYPT_FAILED) {
    bench.SkipWithError("libmcrypt has no rijndael-256");
    return;
  }
  std::array<std::uint8_t, 32> key = RandomKey();
  if (mcrypt_generic_init(td, key.data(), static_cast<int>(key.size()), nullptr) < 0) {
    mcrypt_module_close(td);
    bench.SkipWithError("mcrypt_generic_init failed");
    return;
  }
  std::vector<std::uint8_t> data = RandomBytes(kBufferBytes, 1);
  for (auto _ : bench) {
    if (decrypt) {
      mdecrypt_generic(td, data.data(), static_cast<int>(data.size()));
    } else {
      mcrypt_generic(td, data.data(), static_cast<int>(data.size()));
    }
    benchmark::DoNotOptimize(data.data());
    benchmark::ClobberMemory();
  }
  mcrypt_generic_deinit(td);
  mcrypt_module_close(td);
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * static_cast<std::int64_t>(kBufferBytes));
}

void BM_McryptEncrypt(benchmark::State& bench) { McryptBlocks(bench, false); }
void BM_McryptDecrypt(benchmark::State& bench) { McryptBlocks(bench, true); }

// The whole buffer operation: key schedule, padding and trace included.
void BM_EncryptBuffer(benchmark::State& bench) {
  const std::array<std::uint8_t, 32> key = RandomKey();
  std::vector<std::uint8_t> input = RandomBytes(kBufferBytes + 32, 1);
  std::vector<std::uint8_t> output(kBufferBytes + 32);
  FixedText<1000> trace;
  std::uint32_t padded_length = 0;
  std::uint32_t pad_length = 0;
  for (auto _ : bench) {
    EncryptBuffer(input, output, static_cast<std::uint32_t>(kBufferBytes), padded_length, key, pad_length, trace,
                  1000);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  bench.SetBytesProcessed(static_cast<std::int64_t>(bench.iterations()) * static_cast<std::int64_t>(kBufferBytes));
}

}  // namespace

BENCHMARK(BM_ReferenceEncrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReferenceDecrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_McryptEncrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_McryptDecrypt)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EncryptBuffer)->Unit(benchmark::kMillisecond);
