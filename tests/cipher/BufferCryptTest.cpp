/*
 * Checks EncryptBuffer and DecryptBuffer, which pad the plain text with '0' characters to a whole
 * number of 32-byte blocks and encipher each block on its own under a 32-byte key. The fixture
 * builds buffers of n + 32 bytes, as callers do, plus a tail of sentinel bytes, so any write past
 * the span handed over shows up. Encryption writes the pad into the input buffer itself and
 * reports the padded and pad lengths; decryption takes the pad length back to find the data
 * length. Both calls write trace lines bounded by a capacity: EncryptBuffer replaces the trace,
 * while DecryptBuffer appends to it.
 */
#include "cipher/BufferCrypt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "CipherTestSupport.h"
#include "base/FixedText.h"

namespace vexo {
namespace {

using test::Bytes;

// Sentinel value for bytes no call should write; it differs from every plain byte ('a' to 'z') and
// from the '0' pad.
constexpr std::uint8_t kUntouched = 0xEE;

// Buffers sized as the callers size them (n + 32) plus a tail of sentinel
// bytes that no call may reach.
class BufferCryptTest : public ::testing::Test {
 protected:
  // Extra sentinel bytes past the n + 32 span, checked after the calls.
  static constexpr std::size_t kTail = 16;

  void SetUp() override {
    // Key bytes cycle through 'A' to 'Z'; the reference cipher uses the same key, so its exact
    // value does not matter.
    for (std::size_t i = 0; i < key_.size(); ++i) key_[i] = static_cast<std::uint8_t>('A' + i % 26);
  }

  // n plain bytes that are never '0', so the pad stands out.
  static Bytes Plain(std::uint32_t n) {
    Bytes plain(n);
    // A step of 7 modulo 26 keeps every byte a lowercase letter, so no plain byte equals the '0'
    // pad.
    for (std::uint32_t i = 0; i < n; ++i) plain[i] = static_cast<std::uint8_t>('a' + (i * 7) % 26);
    return plain;
  }

  // Enciphers `plain` from a buffer of n + 32 + kTail bytes into one of the
  // same size; the spans handed over are n + 32 long.
  void Encrypt(const Bytes& plain) {
    const auto n = static_cast<std::uint32_t>(plain.size());
    input_.assign(n + 32 + kTail, kUntouched);
    std::copy(plain.begin(), plain.end(), input_.begin());
    output_.assign(n + 32 + kTail, kUntouched);
    // Both spans are n + 32 long, room for the data and up to one block of pad; the tail lies
    // outside every call.
    EXPECT_EQ(EncryptBuffer(std::span(input_).first(n + 32), std::span(output_).first(n + 32), n, padded_length_,
                            key_, pad_length_, trace_, 1000),
              0);
  }

  // Only the first padded_length_ bytes of output are cipher text.
  Bytes Cipher() const { return Bytes(output_.begin(), output_.begin() + padded_length_); }

  // What one block enciphers to under the same key.
  Bytes EncipheredBlock(const Bytes& block) const {
    // Enciphers one block through the test support rather than through BufferCrypt, giving an
    // independent expected result.
    return test::EncryptBytes(Bytes(key_.begin(), key_.end()), block, 256, 256);
  }

  std::array<std::uint8_t, 32> key_{};
  Bytes input_;
  Bytes output_;
  // Set by EncryptBuffer and later passed back to DecryptBuffer.
  std::uint32_t padded_length_ = 0;
  std::uint32_t pad_length_ = 0;
  FixedText<1000> trace_;
};

struct PadCase {
  std::uint32_t n;
  std::uint32_t pad;
  std::uint32_t padded;
};

class BufferCryptPad : public BufferCryptTest, public ::testing::WithParamInterface<PadCase> {};

// The pad fills the last block to 32 bytes, and n = 0 gets a full block: n=33 gives 31 pad bytes
// and 64 padded bytes, n=32 gives no pad, and n=0 gives 32.
TEST_P(BufferCryptPad, PadsWithZeroCharactersInTheInput) {
  const auto [n, pad, padded] = GetParam();
  const Bytes plain = Plain(n);
  Encrypt(plain);

  EXPECT_EQ(pad_length_, pad);
  EXPECT_EQ(padded_length_, padded);
  EXPECT_EQ(Bytes(input_.begin(), input_.begin() + n), plain);
  // The pad goes into the input buffer right after the data, as '0' characters.
  EXPECT_EQ(std::string(input_.begin() + n, input_.begin() + n + pad), std::string(pad, '0'));
  // Nothing past the padded data, in either buffer.
  for (std::size_t i = padded; i < input_.size(); ++i) EXPECT_EQ(input_[i], kUntouched) << "input " << i;
  // Neither buffer is written past padded, although the spans reach n + 32.
  for (std::size_t i = padded; i < output_.size(); ++i) EXPECT_EQ(output_[i], kUntouched) << "output " << i;
}

// The cases sit on each side of the 32- and 64-byte block edges; the generator names each run by
// its n.
INSTANTIATE_TEST_SUITE_P(Lengths, BufferCryptPad,
                         ::testing::Values(PadCase{0, 32, 32}, PadCase{1, 31, 32}, PadCase{5, 27, 32},
                                           PadCase{31, 1, 32}, PadCase{32, 0, 32}, PadCase{33, 31, 64},
                                           PadCase{63, 1, 64}, PadCase{64, 0, 64}),
                         [](const auto& info) { return "N" + std::to_string(info.param.n); });

// Zero bytes of input still give one whole block, all of it pad.
TEST_F(BufferCryptTest, EmptyInputGivesOneBlockOfZeroCharacters) {
  Encrypt({});
  EXPECT_EQ(Cipher(), EncipheredBlock(Bytes(32, '0')));
}

// 70 bytes pad to 96, or three blocks. Each cipher block equals the single-block encipherment of
// the same padded block, so no block depends on another or on its position.
TEST_F(BufferCryptTest, EachBlockIsEncipheredAloneAtItsOwnPlace) {
  Encrypt(Plain(70));
  ASSERT_EQ(padded_length_, 96u);
  for (std::size_t i = 0; i < 3; ++i) {
    const Bytes padded_block(input_.begin() + 32 * i, input_.begin() + 32 * i + 32);
    const Bytes cipher_block(output_.begin() + 32 * i, output_.begin() + 32 * i + 32);
    EXPECT_EQ(cipher_block, EncipheredBlock(padded_block)) << "block " << i;
  }
}

// Two identical 32-byte blocks give identical cipher blocks, while the third block (an 'x' plus
// pad) differs.
TEST_F(BufferCryptTest, EqualBlocksGiveEqualCiphertext) {
  Bytes plain = Plain(32);
  const Bytes second = plain;
  plain.insert(plain.end(), second.begin(), second.end());
  plain.push_back('x');
  Encrypt(plain);
  ASSERT_EQ(padded_length_, 96u);
  EXPECT_TRUE(std::equal(output_.begin(), output_.begin() + 32, output_.begin() + 32));
  EXPECT_FALSE(std::equal(output_.begin(), output_.begin() + 32, output_.begin() + 64));
}

// For each n from 0 to 65, deciphering returns n bytes equal to the plain text. The '0' pad is
// left after the data, and the byte at padded_length_ keeps the sentinel, so no terminator is
// written.
TEST_F(BufferCryptTest, RoundTripsEveryLengthUpToTwoBlocksAndOne) {
  for (std::uint32_t n = 0; n <= 65; ++n) {
    SCOPED_TRACE("n = " + std::to_string(n));
    const Bytes plain = Plain(n);
    Encrypt(plain);

    Bytes decrypted(padded_length_ + kTail, kUntouched);
    std::int32_t output_length = 0;
    FixedText<1000> trace;
    EXPECT_EQ(DecryptBuffer(Cipher(), decrypted, static_cast<std::int32_t>(padded_length_), output_length, key_,
                            static_cast<std::int32_t>(pad_length_), trace, 1000),
              0);
    EXPECT_EQ(output_length, static_cast<std::int32_t>(n));
    EXPECT_EQ(Bytes(decrypted.begin(), decrypted.begin() + n), plain);
    // The pad stays behind the data; nothing terminates it.
    EXPECT_EQ(std::string(decrypted.begin() + n, decrypted.begin() + padded_length_),
              std::string(pad_length_, '0'));
    EXPECT_EQ(decrypted[padded_length_], kUntouched);
  }
}

// Encryption replaces whatever the trace held. For n = 10 the lines show pad 22, padded length 32
// and one block.
TEST_F(BufferCryptTest, TraceOfTenBytes) {
  trace_.Assign("left over from before");
  Encrypt(Plain(10));
  EXPECT_EQ(trace_.str(),
            "Incoming String Length=10\r\n"
            "Computed Pad Length=22\r\n"
            "Incoming String Length After Padding=32\r\n"
            "Incoming String Number Of Blocks After Padding=1\r\n"
            "Incoming String Length After Removal Of Pad=10\r\n");
}

// A line that does not fit is skipped whole and later, shorter lines still
// go in.
TEST_F(BufferCryptTest, TraceLineThatDoesNotFitIsSkipped) {
  const std::string first = "Incoming String Length=10\r\nComputed Pad Length=22\r\n";
  const std::string second = "Incoming String Length After Padding=32\r\n";
  const std::string blocks = "Incoming String Number Of Blocks After Padding=1\r\n";
  const std::string last = "Incoming String Length After Removal Of Pad=10\r\n";
  // The capacity below works only if the blocks line is longer than the last line.
  ASSERT_GT(blocks.size(), last.size());

  Bytes input(42 + 32, 'q');
  Bytes output(42 + 32);
  FixedText<1000> trace;
  // The capacity equals the first, second and last lines together, so the blocks line does not fit
  // and is skipped, while the shorter last line still goes in.
  const long capacity = static_cast<long>(first.size() + second.size() + last.size());
  EncryptBuffer(input, output, 10, padded_length_, key_, pad_length_, trace, capacity);
  EXPECT_EQ(trace.str(), first + second + last);

  // A capacity of zero leaves the trace empty, replacing its earlier contents.
  EncryptBuffer(input, output, 10, padded_length_, key_, pad_length_, trace, 0);
  EXPECT_EQ(trace.str(), "");
}

TEST_F(BufferCryptTest, DecryptAppendsItsTraceToWhatIsThere) {
  Encrypt(Plain(10));
  Bytes decrypted(32);
  std::int32_t output_length = 0;
  FixedText<1000> trace("before|");
  // The existing text stays and three lines follow it; the data length of 10 is 32 minus the pad
  // of 22, and the last line has no line break.
  DecryptBuffer(Cipher(), decrypted, 32, output_length, key_, 22, trace, 1000);
  EXPECT_EQ(trace.str(),
            "before|Incoming String Length=32\r\nIncoming Pad Length=22\r\nOutgoing Decrypted String Length=10");
}

TEST_F(BufferCryptTest, DecryptLeavesOutATrailingPartialBlock) {
  Encrypt(Plain(20));  // p = 12
  Bytes cipher = Cipher();
  // The 40 cipher bytes hold one whole block and 8 more. Only the whole block is deciphered, yet
  // output_length is still 40 - 12 = 28, and bytes 32 to 39 keep the sentinel.
  cipher.resize(40, 0x77);  // 8 bytes that are not a whole block

  Bytes decrypted(40, kUntouched);
  std::int32_t output_length = 0;
  FixedText<1000> trace;
  DecryptBuffer(cipher, decrypted, 40, output_length, key_, 12, trace, 1000);

  EXPECT_EQ(output_length, 28);
  EXPECT_EQ(Bytes(decrypted.begin(), decrypted.begin() + 32), Bytes(input_.begin(), input_.begin() + 32));
  for (std::size_t i = 32; i < 40; ++i) EXPECT_EQ(decrypted[i], kUntouched) << i;
}

// output_length is the given length minus the pad, even when that is negative: 32 - 40 = -8 and 0
// - 32 = -32.
TEST_F(BufferCryptTest, PadLongerThanDataGivesNegativeLength) {
  Bytes decrypted(32, kUntouched);
  std::int32_t output_length = 0;
  FixedText<1000> trace;
  DecryptBuffer(Bytes(32, 0), decrypted, 32, output_length, key_, 40, trace, 1000);
  EXPECT_EQ(output_length, -8);
  EXPECT_NE(trace.view().find("Outgoing Decrypted String Length=-8"), std::string_view::npos);

  DecryptBuffer(Bytes{}, std::span<std::uint8_t>{}, 0, output_length, key_, 32, trace, 1000);
  EXPECT_EQ(output_length, -32);
}

// Spans shorter than the caller owes: only whole blocks inside both spans are
// processed and nothing outside a span is touched.
TEST_F(BufferCryptTest, ShortSpansAreNeverOverrun) {
  Bytes input(64, kUntouched);
  const Bytes plain = Plain(40);
  std::copy(plain.begin(), plain.end(), input.begin());
  Bytes output(64, kUntouched);
  FixedText<1000> trace;

  // The input span ends at n: no room for the pad, so only block 0 goes.
  EncryptBuffer(std::span(input).first(40), output, 40, padded_length_, key_, pad_length_, trace, 1000);
  // The reported lengths still follow n = 40 (pad 24, padded 64), although the input span has no
  // room for the pad.
  EXPECT_EQ(padded_length_, 64u);
  EXPECT_EQ(pad_length_, 24u);
  for (std::size_t i = 40; i < 64; ++i) EXPECT_EQ(input[i], kUntouched) << "input " << i;
  EXPECT_EQ(Bytes(output.begin(), output.begin() + 32), EncipheredBlock(Bytes(plain.begin(), plain.begin() + 32)));
  for (std::size_t i = 32; i < 64; ++i) EXPECT_EQ(output[i], kUntouched) << "output " << i;

  // The output span holds one block only.
  Bytes roomy_input(72, kUntouched);
  std::copy(plain.begin(), plain.end(), roomy_input.begin());
  Bytes small_output(64, kUntouched);
  // With a 32-byte output span, nothing beyond the first block is written.
  EncryptBuffer(roomy_input, std::span(small_output).first(32), 40, padded_length_, key_, pad_length_, trace, 1000);
  for (std::size_t i = 32; i < 64; ++i) EXPECT_EQ(small_output[i], kUntouched) << "output " << i;

  // Deciphering into one block's room.
  Bytes decrypted(64, kUntouched);
  std::int32_t output_length = 0;
  // The reported length is 64 - 24 = 40, although only the first block fits the 32-byte
  // destination and is deciphered.
  DecryptBuffer(std::span(output).first(64), std::span(decrypted).first(32), 64, output_length, key_, 24, trace,
                1000);
  EXPECT_EQ(output_length, 40);
  EXPECT_EQ(Bytes(decrypted.begin(), decrypted.begin() + 32), Bytes(plain.begin(), plain.begin() + 32));
  for (std::size_t i = 32; i < 64; ++i) EXPECT_EQ(decrypted[i], kUntouched) << "decrypted " << i;
}

}  // namespace
}  // namespace vexo
