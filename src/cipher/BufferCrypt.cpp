#include "cipher/BufferCrypt.h"

#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <limits>
#include <string_view>

#include "cipher/Rijndael.h"
#include "base/TextHelpers.h"

namespace vexo {

namespace {

constexpr int kBits = 256;
constexpr std::uint64_t kBlockBytes = 32;
constexpr char kCrLf[] = "\r\n";

// Formats one trace line into a scratch line and appends it whole, or not at
// all when the trace would grow past its capacity.
__attribute__((format(printf, 3, 4))) void AppendTraceLine(TextSpan trace, long capacity, const char* format,
                                                           ...) {
  char line[160];
  std::va_list args;
  va_start(args, format);
  const int length = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  if (length < 0 || static_cast<std::size_t>(length) >= sizeof line) return;
  BoundedAppend(trace, std::string_view(line, static_cast<std::size_t>(length)), capacity);
}

void ExpandKey(std::span<const std::uint8_t, 32> key, RijndaelRoundKeys& round_keys) {
  RijndaelState key_shape{};
  RijndaelLoadState(key, key_shape);
  RijndaelKeySchedule(key_shape, kBits, kBits, round_keys);
}

// Whether block i lies wholly inside a span of `size` bytes.
bool BlockFits(std::uint64_t i, std::size_t size) { return (i + 1) * kBlockBytes <= size; }

// Enciphers or deciphers, in place of the output, the first `blocks` whole
// blocks that lie inside both spans.
void CipherBlocks(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, std::uint64_t blocks,
                  const RijndaelRoundKeys& round_keys, bool decipher) {
  RijndaelState state{};
  for (std::uint64_t i = 0; i < blocks && BlockFits(i, input.size()) && BlockFits(i, output.size()); ++i) {
    const std::size_t offset = i * kBlockBytes;
    RijndaelLoadState(input.subspan(offset).first<32>(), state);
    if (decipher)
      RijndaelDecryptBlock(state, kBits, kBits, round_keys);
    else
      RijndaelEncryptBlock(state, kBits, kBits, round_keys);
    RijndaelStoreState(state, output.subspan(offset).first<32>());
  }
}

}  // namespace

// The caller owes input room for n + 32 bytes and output room for n + 32.
// Short spans are never overrun: pad characters are written only as far as
// the input reaches, and the block loop stops at the first block that does
// not lie wholly inside both spans. The lengths handed back are those of the
// full padded data all the same.
int EncryptBuffer(std::span<std::uint8_t> input, std::span<std::uint8_t> output, std::uint32_t n,
                  std::uint32_t& padded_length, std::span<const std::uint8_t, 32> key, std::uint32_t& pad_length,
                  TextSpan trace, long trace_capacity) {
  trace.Clear();

  RijndaelRoundKeys round_keys{};
  ExpandKey(key, round_keys);

  // An empty input still gives one whole block of padding.
  const std::uint32_t remainder = n % kBlockBytes;
  const std::uint32_t p = n == 0 ? 32 : (remainder == 0 ? 0 : 32 - remainder);
  AppendTraceLine(trace, trace_capacity, "Incoming String Length=%lld%sComputed Pad Length=%lld%s",
                  static_cast<long long>(n), kCrLf, static_cast<long long>(p), kCrLf);

  const std::uint64_t padded = std::uint64_t{n} + p;
  for (std::uint64_t i = n; i < padded && i < input.size(); ++i) input[i] = '0';

  padded_length = static_cast<std::uint32_t>(padded);
  pad_length = p;
  const std::uint64_t blocks = padded / kBlockBytes;
  AppendTraceLine(trace, trace_capacity, "Incoming String Length After Padding=%lld%s",
                  static_cast<long long>(padded), kCrLf);
  AppendTraceLine(trace, trace_capacity, "Incoming String Number Of Blocks After Padding=%lld%s",
                  static_cast<long long>(blocks), kCrLf);

  CipherBlocks(input, output, blocks, round_keys, false);

  AppendTraceLine(trace, trace_capacity, "Incoming String Length After Removal Of Pad=%lld%s",
                  static_cast<long long>(n), kCrLf);
  return 0;
}

// Only whole blocks that lie inside both spans are deciphered. The output
// length m - p is computed without overflow and held to the 32-bit range, so
// a nonsensical pad length can never turn it positive by wrapping.
int DecryptBuffer(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, std::int32_t m,
                  std::int32_t& output_length, std::span<const std::uint8_t, 32> key, std::int32_t p,
                  TextSpan trace, long trace_capacity) {
  RijndaelRoundKeys round_keys{};
  ExpandKey(key, round_keys);

  AppendTraceLine(trace, trace_capacity, "Incoming String Length=%d%sIncoming Pad Length=%d%s", m, kCrLf, p,
                  kCrLf);

  const std::uint64_t blocks = m > 0 ? static_cast<std::uint64_t>(m) / kBlockBytes : 0;
  CipherBlocks(input, output, blocks, round_keys, true);

  std::int64_t length = std::int64_t{m} - p;
  if (length < std::numeric_limits<std::int32_t>::min()) length = std::numeric_limits<std::int32_t>::min();
  if (length > std::numeric_limits<std::int32_t>::max()) length = std::numeric_limits<std::int32_t>::max();
  output_length = static_cast<std::int32_t>(length);
  AppendTraceLine(trace, trace_capacity, "Outgoing Decrypted String Length=%d", output_length);
  return 0;
}

}  // namespace vexo
