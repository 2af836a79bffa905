// Whole-file throughput of the file job: encrypts a file of the given size
// with RunEncryptJob, decrypts it back with RunDecryptJob, checks that the
// bytes came back, and prints MB/s for each direction.
//
//   bench_job FOLDER [SIZE_MB]     (default 100 MB; the files are removed)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "container/FileHeader.h"
#include "container/FileJob.h"
#include "base/FileHelpers.h"
#include "base/TextHelpers.h"

namespace {

// The same listener is passed to both jobs, so reports counts progress calls from encryption and
// decryption together.
class CountingListener final : public vexo::JobListener {
 public:
  void OnJobProgress(std::int64_t, std::int64_t) override { ++reports; }
  long reports = 0;
};

// Pseudo-random bytes so that no block repeats.
bool WriteInput(const std::string& path, std::int64_t size) {
  vexo::UniqueFd fd = vexo::OpenPath(path, O_WRONLY | O_CREAT | O_TRUNC);
  if (!fd.valid()) return false;
  // A 1 MiB chunk is refilled on each round from the continuing generator state, so no chunk
  // repeats.
  std::vector<std::uint8_t> chunk(1 << 20);
  // The xorshift state must start non-zero, because its shift-and-xor steps map zero to zero.
  std::uint64_t x = 0x9E3779B97F4A7C15ull;
  for (std::int64_t done = 0; done < size;) {
    for (auto& b : chunk) {
      x ^= x << 13;
      x ^= x >> 7;
      x ^= x << 17;
      b = static_cast<std::uint8_t>(x);
    }
    // The last chunk is cut to the remainder. For example, 100,000,000 bytes make 95 full chunks
    // (99,614,720 bytes) plus 385,280.
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(size - done, chunk.size()));
    if (vexo::WriteAll(fd.get(), chunk.data(), n) != n) return false;
    done += static_cast<std::int64_t>(n);
  }
  return true;
}

bool SameContent(const std::string& a, const std::string& b) {
  vexo::UniqueFd fa = vexo::OpenPath(a, O_RDONLY);
  vexo::UniqueFd fb = vexo::OpenPath(b, O_RDONLY);
  if (!fa.valid() || !fb.valid()) return false;
  // The files compare equal only when each pair of reads returns the same count and bytes. A
  // negative count fails, and 0 from both means both files ended together.
  std::vector<char> ba(1 << 20), bb(1 << 20);
  for (;;) {
    const long na = vexo::ReadFull(fa.get(), ba.data(), ba.size());
    const long nb = vexo::ReadFull(fb.get(), bb.data(), bb.size());
    if (na != nb || na < 0) return false;
    if (na == 0) return true;
    if (!std::equal(ba.begin(), ba.begin() + na, bb.begin())) return false;
  }
}

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s FOLDER [SIZE_MB]\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  // atol gives 0 for text that is not a number, which the check below rejects.
  const long mb = argc > 2 ? std::atol(argv[2]) : 100;
  if (mb <= 0) {
    std::fprintf(stderr, "SIZE_MB must be positive\n");
    return 2;
  }
  // Sizes are decimal megabytes, so 100 gives 100,000,000 bytes, the same unit used for MB/s
  // below.
  const std::int64_t size = static_cast<std::int64_t>(mb) * 1000 * 1000;
  const std::string plain = vexo::JoinPath(folder, "bench_plain.bin");
  const std::string encrypted = plain + ".vxo";
  const std::string back = vexo::JoinPath(folder, "bench_back.bin");
  // Outputs left by an earlier run are removed, so both jobs start without their result files.
  unlink(encrypted.c_str());
  unlink(back.c_str());
  if (!WriteInput(plain, size)) {
    std::fprintf(stderr, "cannot write %s\n", plain.c_str());
    return 1;
  }

  CountingListener listener;
  vexo::SystemClock clock;
  vexo::JobInput in;
  in.original_path = plain;
  in.resulting_path = encrypted;
  in.key_text = "BenchmarkKey0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOP";
  in.original_name = "bench_plain.bin";
  in.original_length = static_cast<std::int32_t>(size);

  auto start = std::chrono::steady_clock::now();
  const vexo::JobResult enc = vexo::RunEncryptJob(in, listener, clock).result();
  const double enc_s = Seconds(std::chrono::steady_clock::now() - start);

  // The header length is parsed from the first 25 bytes of the encrypted file; the block scope
  // closes the descriptor before decryption opens the file.
  std::uint8_t head[25] = {};
  {
    vexo::UniqueFd fd = vexo::OpenPath(encrypted, O_RDONLY);
    if (!fd.valid() || vexo::ReadFull(fd.get(), head, sizeof head) != static_cast<long>(sizeof head)) {
      std::fprintf(stderr, "cannot read %s\n", encrypted.c_str());
      return 1;
    }
  }
  vexo::JobInput out = in;
  out.original_path = encrypted;
  out.resulting_path = back;
  out.header_length = vexo::ParseHeaderLength(head);
  // The decrypt input takes the header length from the file, recomputes the pad length from the
  // plain size and carries over the original length.
  out.pad_length = vexo::PadLengthFor(size);
  out.original_length = in.original_length;

  start = std::chrono::steady_clock::now();
  const vexo::JobResult dec = vexo::RunDecryptJob(out, listener).result();
  const double dec_s = Seconds(std::chrono::steady_clock::now() - start);

  // The round trip passes only when both jobs return kOk and the bytes match; all three files are
  // removed either way before anything is reported.
  const bool same = enc == vexo::JobResult::kOk && dec == vexo::JobResult::kOk && SameContent(plain, back);
  unlink(plain.c_str());
  unlink(encrypted.c_str());
  unlink(back.c_str());
  if (!same) {
    std::fprintf(stderr, "round trip failed (encrypt %d, decrypt %d)\n", static_cast<int>(enc), static_cast<int>(dec));
    return 1;
  }
  const double megabytes = static_cast<double>(size) / 1e6;
  std::printf("file size: %ld MB, reports: %ld\n", mb, listener.reports);
  std::printf("encrypt: %.2f MB/s (%.2f s)\n", megabytes / enc_s, enc_s);
  std::printf("decrypt: %.2f MB/s (%.2f s)\n", megabytes / dec_s, dec_s);
  return 0;
}
