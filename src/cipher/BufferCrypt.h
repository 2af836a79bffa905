// Enciphering a whole buffer with one 32-byte key: padded with '0' to whole
// 32-byte blocks, each block enciphered on its own with Rijndael-256/256.
#pragma once

#include <cstdint>
#include <span>

#include "base/FixedText.h"

namespace vexo {

// input holds n plain bytes and room for n + 32; the pad characters are
// written into it after the n bytes. output receives n + p bytes and holds at
// least n + 32. Trace lines are added to `trace` (emptied first) with
// bounded appends against trace_capacity. Always returns 0.
// Spans shorter than that are never overrun: the pad goes only as far as the
// input reaches and only blocks lying wholly inside both spans are
// enciphered; padded_length and pad_length are still those of the full data.
int EncryptBuffer(std::span<std::uint8_t> input, std::span<std::uint8_t> output, std::uint32_t n,
                  std::uint32_t& padded_length, std::span<const std::uint8_t, 32> key, std::uint32_t& pad_length,
                  TextSpan trace, long trace_capacity);

// Deciphers m div 32 blocks of input into output (block i at 32 i); a
// trailing part shorter than a block is left out. output_length = m - p,
// negative when p > m (the caller treats that as no data). Trace lines are
// appended to what `trace` holds. Always returns 0.
// Only blocks lying wholly inside both spans are deciphered; output_length is
// m - p held to the int32 range.
int DecryptBuffer(std::span<const std::uint8_t> input, std::span<std::uint8_t> output, std::int32_t m,
                  std::int32_t& output_length, std::span<const std::uint8_t, 32> key, std::int32_t p,
                  TextSpan trace, long trace_capacity);

}  // namespace vexo
