/*
 * Checks every bulk cipher engine against single-block Rijndael at 256-bit key and block size, and
 * checks how an engine is chosen from a setting text. Cases() builds random plain and cipher
 * buffers once per process for each key pair and block count, with the expected outputs from
 * ReferencePass. Each engine test feeds them to BlockCipher or BlockPairCipher through
 * ExpectEveryLayout, which repeats the call over aligned, misaligned and in-place buffers and
 * checks guard bytes around the output. Engines this processor cannot run are skipped in SetUp
 * with the reason from Unavailable. The choice tests compare ChooseCipherEngine's result and
 * refusal text with the process-wide engine, across threads and, in a fresh child process, after
 * SetActiveCipherEngine.
 */
#include "cipher/BulkCipher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <new>
#include <ostream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "CipherTestSupport.h"
#include "cipher/Rijndael.h"

namespace vexo {

// Engines by name in test output.
static void PrintTo(CipherEngine engine, std::ostream* os) { *os << CipherEngineName(engine); }

namespace {

using test::Bytes;
using test::ToHex;
using Key = std::array<std::uint8_t, 32>;

// BestIsTheFastestThisProcessorRuns ranks engines by their integer enum values, so a faster engine
// needs a larger enumerator.
constexpr CipherEngine kAllEngines[] = {CipherEngine::kReference, CipherEngine::kTable, CipherEngine::kAesNi,
                                        CipherEngine::kVaes};
// Counts sit one below, at and one above 8 and 64, plus one long run; CasesFor drops the
// 1000-block cases for the reference engine.
constexpr std::size_t kBlockCounts[] = {1, 2, 3, 7, 8, 9, 63, 64, 65, 1000};

// Why this processor cannot run the engine (it names what is missing), or
// "" when it can.
std::string Unavailable(CipherEngine engine) {
  // When the engine is unsupported, ChooseCipherEngine is asked for it by name only to borrow its
  // refusal text; the chosen engine it returns is ignored.
  if (CipherEngineSupported(engine)) return {};
  std::string refusal;
  ChooseCipherEngine(std::string(CipherEngineName(engine)).c_str(), refusal);
  return refusal.empty() ? "not supported" : refusal;
}

// A key text as the program makes a key of it: extended with '0' to 32 bytes.
Key TextKey(std::string_view text) {
  // For example "Secret7" gives its 7 letters followed by 25 '0' characters; text longer than 32
  // characters is cut to its first 32.
  Key key;
  key.fill('0');
  std::copy_n(text.begin(), std::min(text.size(), key.size()), key.begin());
  return key;
}

// --- The reference form, straight from Rijndael.h ---------------------------

Bytes ReferencePass(const Key& key, const Bytes& data, bool decipher) {
  RijndaelState key_state{};
  RijndaelLoadState(key, key_state);
  RijndaelRoundKeys round_keys{};
  // Key and block are both 256 bits, the one shape the bulk engines are built for.
  EXPECT_EQ(RijndaelKeySchedule(key_state, 256, 256, round_keys), 0);
  Bytes out(data.size());
  RijndaelState state{};
  // Only whole 32-byte blocks are processed; every buffer Cases makes is a multiple of 32.
  for (std::size_t offset = 0; offset + 32 <= data.size(); offset += 32) {
    RijndaelLoadState(std::span<const std::uint8_t, 32>(data.data() + offset, 32), state);
    if (decipher) {
      RijndaelDecryptBlock(state, 256, 256, round_keys);
    } else {
      RijndaelEncryptBlock(state, 256, 256, round_keys);
    }
    RijndaelStoreState(state, std::span<std::uint8_t, 32>(out.data() + offset, 32));
  }
  return out;
}

// --- Cases: key pairs, block counts, and what the reference form makes of them

struct KeyPair {
  std::string label;
  Key a;
  Key b;
};

std::vector<KeyPair> MakeKeyPairs() {
  // A fixed seed makes the keys the same on every run, so a failing case can be reproduced.
  std::mt19937 rng(0x5EED);
  auto random_key = [&] {
    Key key;
    for (auto& b : key) b = static_cast<std::uint8_t>(rng());
    return key;
  };
  auto random_text = [&](std::size_t length) {
    static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string text;
    // sizeof counts the terminating NUL, hence the -1: each character is one of the 62 before it.
    for (std::size_t i = 0; i < length; ++i) text += kChars[rng() % (sizeof kChars - 1)];
    return text;
  };
  std::vector<KeyPair> pairs;
  pairs.push_back({"random bytes", random_key(), random_key()});
  pairs.push_back({"more random bytes", random_key(), random_key()});
  pairs.push_back({"short key texts", TextKey("Secret7"), TextKey("k")});
  // Lengths run from 1 to 31, so each of these keys ends in at least one '0' of padding.
  pairs.push_back({"random key texts", TextKey(random_text(1 + rng() % 31)), TextKey(random_text(1 + rng() % 31))});
  pairs.push_back({"32-character key texts", TextKey(random_text(32)), TextKey(random_text(32))});
  const Key same = random_key();
  // Equal keys check a pair engine when both halves hold the same round keys.
  pairs.push_back({"one key twice", same, same});
  return pairs;
}

// One test input with every expected output already computed by the reference form.
struct Case {
  std::string label;  // key pair and block count
  Key a;
  Key b;
  std::size_t blocks;
  Bytes plain;   // input for enciphering
  Bytes cipher;  // input for deciphering: random too, not the plain text enciphered
  Bytes enc_a;   // plain under A
  Bytes dec_a;   // cipher deciphered under A
  Bytes enc_ab;  // plain under A, then B
  Bytes dec_ba;  // cipher deciphered under B, then A
};

const std::vector<Case>& Cases() {
  // Built on first call in a function-local static: the 6 key pairs times 10 block counts give 60
  // cases, shared by every engine and test.
  static const std::vector<Case> cases = [] {
    std::vector<Case> made;
    std::mt19937 rng(0xDA7A);
    for (const KeyPair& keys : MakeKeyPairs()) {
      for (std::size_t blocks : kBlockCounts) {
        // The label reads like "short key texts, 7 blocks".
        Case c{keys.label + ", " + std::to_string(blocks) + " blocks", keys.a, keys.b, blocks, {}, {}, {}, {}, {}, {}};
        c.plain.resize(32 * blocks);
        c.cipher.resize(32 * blocks);
        for (auto& b : c.plain) b = static_cast<std::uint8_t>(rng());
        for (auto& b : c.cipher) b = static_cast<std::uint8_t>(rng());
        c.enc_a = ReferencePass(c.a, c.plain, false);
        c.enc_ab = ReferencePass(c.b, c.enc_a, false);
        c.dec_a = ReferencePass(c.a, c.cipher, true);
        // The inverse of enc_ab's order: decipher under B first, then under A.
        c.dec_ba = ReferencePass(c.a, ReferencePass(c.b, c.cipher, true), true);
        made.push_back(std::move(c));
      }
    }
    return made;
  }();
  return cases;
}

// The reference engine runs one block at a time, with no groups or tails that
// a long buffer could reach, and it is slow: it skips the 1000-block cases.
std::vector<const Case*> CasesFor(CipherEngine engine) {
  std::vector<const Case*> chosen;
  for (const Case& c : Cases()) {
    // 65 is the largest count below 1000, so the reference engine loses only the 1000-block cases.
    if (engine != CipherEngine::kReference || c.blocks <= 65) chosen.push_back(&c);
  }
  return chosen;
}

// --- Running an engine over every buffer layout a caller may use --------------

// Out of place with the two buffers at different distances (0..3 bytes) from
// an aligned address, or in place at each distance.
struct Layout {
  std::size_t in_offset;
  std::size_t out_offset;
  bool in_place;
};

// Offsets count from the start of each vector's storage; the out-of-place pairs make input and
// output misaligned by different amounts from each other.
constexpr Layout kLayouts[] = {{0, 0, false}, {1, 2, false}, {2, 3, false}, {3, 1, false},
                               {0, 0, true},  {1, 1, true},  {2, 2, true},  {3, 3, true}};

// "" when equal, else the first block that differs.
std::string Difference(const std::uint8_t* expected, const std::uint8_t* actual, std::size_t size) {
  for (std::size_t i = 0; i < size; ++i) {
    if (expected[i] == actual[i]) continue;
    // For example a first difference at byte 70 reports block 2, printing bytes 64 to 95 of both
    // buffers; size must be a multiple of 32 for the last block to be in range.
    const std::size_t start = i / 32 * 32;
    return "block " + std::to_string(i / 32) + ": expected " + ToHex(Bytes(expected + start, expected + start + 32)) +
           ", got " + ToHex(Bytes(actual + start, actual + start + 32));
  }
  return {};
}

// Runs op(in, out, blocks) on `input` in every layout. The input buffer is
// exactly as long as the data, so AddressSanitizer sees any read past it;
// guard bytes around the output catch any write outside it.
template <class Op>
void ExpectEveryLayout(const Bytes& input, const Bytes& expected, Op op) {
  constexpr std::size_t kGuard = 64;
  constexpr std::uint8_t kGuardByte = 0xA5;
  const std::size_t size = input.size();
  for (const Layout& layout : kLayouts) {
    SCOPED_TRACE(testing::Message() << (layout.in_place ? "in place" : "out of place") << ", input +"
                                    << layout.in_offset << ", output +" << layout.out_offset);
    // Output buffer layout: 64 guard bytes, out_offset more guard bytes, the data, then 64 guard
    // bytes, all guard bytes set to 0xA5.
    Bytes out_buffer(kGuard + layout.out_offset + size + kGuard, kGuardByte);
    std::uint8_t* out = out_buffer.data() + kGuard + layout.out_offset;
    Bytes in_buffer(layout.in_offset + size);
    // In place, the input pointer is the output itself and in_buffer goes unused.
    const std::uint8_t* in = out;
    if (layout.in_place) {
      std::memcpy(out, input.data(), size);
    } else {
      std::memcpy(in_buffer.data() + layout.in_offset, input.data(), size);
      in = in_buffer.data() + layout.in_offset;
    }

    // size / 32 is the whole block count, since every input is a multiple of 32 bytes.
    op(in, out, size / 32);

    EXPECT_EQ(Difference(expected.data(), out, size), "");
    const auto guard_intact = [&](std::size_t from, std::size_t to) {
      return std::all_of(out_buffer.begin() + static_cast<std::ptrdiff_t>(from),
                         out_buffer.begin() + static_cast<std::ptrdiff_t>(to),
                         [](std::uint8_t b) { return b == kGuardByte; });
    };
    // The out_offset bytes just before the output count as guard too, so a write into the padding
    // is caught.
    EXPECT_TRUE(guard_intact(0, kGuard + layout.out_offset)) << "written before the output";
    EXPECT_TRUE(guard_intact(kGuard + layout.out_offset + size, out_buffer.size())) << "written after the output";
    // Out of place, the engine must leave its input unchanged.
    if (!layout.in_place) {
      EXPECT_EQ(Difference(input.data(), in, size), "") << "the input changed";
    }
  }
}

void ExpectPairMatchesReference(CipherEngine engine, const Case& c) {
  SCOPED_TRACE(c.label);
  // The pair enciphers under A and then B, and deciphers under B and then A, matching enc_ab and
  // dec_ba.
  const BlockPairCipher pair(engine, c.a, c.b);
  EXPECT_EQ(pair.Engine(), engine);
  ExpectEveryLayout(c.plain, c.enc_ab, [&](const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
    pair.EncryptBlocks(in, out, blocks);
  });
  ExpectEveryLayout(c.cipher, c.dec_ba, [&](const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
    pair.DecryptBlocks(in, out, blocks);
  });
}

// --- Every engine against the reference form ------------------------------------

class EngineTest : public ::testing::TestWithParam<CipherEngine> {
 protected:
  void SetUp() override {
    const std::string why = Unavailable(GetParam());
    // GTEST_SKIP in SetUp skips the test body, so unavailable engines are reported as skipped
    // rather than failed.
    if (!why.empty()) GTEST_SKIP() << "engine " << CipherEngineName(GetParam()) << " not tested: " << why;
  }
};

TEST_P(EngineTest, KnownAnswerForZeroKeyAndBlock) {
  const Key zero_key{};
  const BlockCipher cipher(GetParam(), zero_key);
  EXPECT_EQ(cipher.Engine(), GetParam());
  const std::string expected = "c6227e7740b7e53b5cb77865278eab0726f62366d9aabad908936123a1fc8af3";

  // Nine blocks: every block is enciphered on its own, wherever it sits.
  Bytes data(9 * 32, 0x00);
  cipher.EncryptBlocks(data.data(), data.data(), 9);
  for (std::size_t b = 0; b < 9; ++b) {
    EXPECT_EQ(ToHex(Bytes(data.begin() + 32 * b, data.begin() + 32 * b + 32)), expected) << "block " << b;
  }
  cipher.DecryptBlocks(data.data(), data.data(), 9);
  // Deciphering the nine blocks in place must give back the zero bytes, so the inverse is checked
  // too.
  EXPECT_EQ(data, Bytes(9 * 32, 0x00));
}

TEST_P(EngineTest, OneKeyMatchesReference) {
  for (const Case* p : CasesFor(GetParam())) {
    const Case& c = *p;
    SCOPED_TRACE(c.label);
    const BlockCipher cipher(GetParam(), c.a);
    ExpectEveryLayout(c.plain, c.enc_a, [&](const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
      cipher.EncryptBlocks(in, out, blocks);
    });
    ExpectEveryLayout(c.cipher, c.dec_a, [&](const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
      cipher.DecryptBlocks(in, out, blocks);
    });
    // Each case already runs 8 layouts in both directions; stopping at the first failing case
    // keeps the output short.
    if (HasFailure()) return;
  }
}

TEST_P(EngineTest, TwoKeysMatchTwoReferencePasses) {
  for (const Case* c : CasesFor(GetParam())) {
    ExpectPairMatchesReference(GetParam(), *c);
    if (HasFailure()) return;
  }
}

// One block of 0x5A with a count of zero: neither direction may write a byte.
TEST_P(EngineTest, NoBlocksTouchesNothing) {
  const BlockPairCipher pair(GetParam(), TextKey("a"), TextKey("b"));
  Bytes data(32, 0x5A);
  pair.EncryptBlocks(data.data(), data.data(), 0);
  pair.DecryptBlocks(data.data(), data.data(), 0);
  EXPECT_EQ(data, Bytes(32, 0x5A));
}

// Nothing of the key is left in the object's memory once it is destroyed.
TEST_P(EngineTest, KeyMaterialGoesWithTheObject) {
  const auto nonzero = [](const unsigned char* bytes, std::size_t size) {
    return static_cast<std::size_t>(std::count_if(bytes, bytes + size, [](unsigned char b) { return b != 0; }));
  };
  {
    // The storage starts zeroed, so any nonzero byte after destruction was left there by the
    // object.
    alignas(BlockCipher) unsigned char storage[sizeof(BlockCipher)] = {};
    auto* cipher = new (storage) BlockCipher(GetParam(), TextKey("Secret7"));
    EXPECT_GT(nonzero(storage, sizeof storage), 500u) << "the round keys should be in the object";
    cipher->~BlockCipher();
    // Up to sizeof(CipherEngine) bytes may stay nonzero, room for the stored engine value.
    EXPECT_LE(nonzero(storage, sizeof storage), sizeof(CipherEngine));
  }
  {
    alignas(BlockPairCipher) unsigned char storage[sizeof(BlockPairCipher)] = {};
    auto* pair = new (storage) BlockPairCipher(GetParam(), TextKey("Secret7"), TextKey("k"));
    EXPECT_GT(nonzero(storage, sizeof storage), 1000u) << "the round keys should be in the object";
    pair->~BlockPairCipher();
    // The pair object may leave at most two engine values behind.
    EXPECT_LE(nonzero(storage, sizeof storage), 2 * sizeof(CipherEngine));
  }
}

INSTANTIATE_TEST_SUITE_P(AllEngines, EngineTest, ::testing::ValuesIn(kAllEngines),
                         [](const ::testing::TestParamInfo<CipherEngine>& info) {
                           // Test names end in the engine's name, such as
                           // AllEngines/EngineTest.OneKeyMatchesReference/aesni.
                           return std::string(CipherEngineName(info.param));
                         });

// --- Choosing the engine ----------------------------------------------------------

TEST(CipherEngineChoice, ReferenceAndTableRunEverywhere) {
  // Both must report support on any processor, since neither depends on processor features.
  EXPECT_TRUE(CipherEngineSupported(CipherEngine::kReference));
  EXPECT_TRUE(CipherEngineSupported(CipherEngine::kTable));
}

// The fastest engine, ranked vaes > aesni > table: none ranked above the best
// one runs here.
TEST(CipherEngineChoice, BestIsTheFastestThisProcessorRuns) {
  const CipherEngine best = BestCipherEngine();
  EXPECT_TRUE(CipherEngineSupported(best));
  // The reference engine is never the best, even though it runs everywhere.
  EXPECT_NE(best, CipherEngine::kReference);
  for (CipherEngine engine : kAllEngines) {
    if (static_cast<int>(engine) > static_cast<int>(best)) {
      EXPECT_FALSE(CipherEngineSupported(engine))
          << CipherEngineName(engine) << " is faster than " << CipherEngineName(best);
    }
  }
  // Reporting only, in gtest's own line style: each engine, with its refusal in parentheses when
  // it is skipped.
  std::printf("[          ] engines here:");
  for (CipherEngine engine : kAllEngines) {
    const std::string why = Unavailable(engine);
    std::printf(" %s%s%s", std::string(CipherEngineName(engine)).c_str(), why.empty() ? "" : " (skipped: ",
                why.empty() ? "" : (why + ")").c_str());
  }
  std::printf("; best %s\n", std::string(CipherEngineName(best)).c_str());
}

// kQuietBest means no setting at all, kEngine a valid engine name, kNotAnEngine any other text;
// engine is read only for kEngine.
struct Setting {
  const char* label;
  const char* text;
  enum Kind { kQuietBest, kEngine, kNotAnEngine } kind;
  CipherEngine engine;
};

// Names must match exactly: upper case, a trailing space and part of a name are all refused.
constexpr Setting kSettings[] = {
    {"null", nullptr, Setting::kQuietBest, CipherEngine::kReference},
    {"empty", "", Setting::kQuietBest, CipherEngine::kReference},
    {"reference", "reference", Setting::kEngine, CipherEngine::kReference},
    {"table", "table", Setting::kEngine, CipherEngine::kTable},
    {"aesni", "aesni", Setting::kEngine, CipherEngine::kAesNi},
    {"vaes", "vaes", Setting::kEngine, CipherEngine::kVaes},
    {"unknown name", "foo", Setting::kNotAnEngine, CipherEngine::kReference},
    {"upper case", "VAES", Setting::kNotAnEngine, CipherEngine::kReference},
    {"trailing space", "table ", Setting::kNotAnEngine, CipherEngine::kReference},
    {"part of a name", "aes", Setting::kNotAnEngine, CipherEngine::kReference},
};

TEST(CipherEngineChoice, EverySetting) {
  const std::string best(CipherEngineName(BestCipherEngine()));
  for (const Setting& s : kSettings) {
    SCOPED_TRACE(s.label);
    // Preset to nonempty text, so the checks show that ChooseCipherEngine clears the refusal
    // rather than leaving it.
    std::string refusal = "left from before";
    const CipherEngine chosen = ChooseCipherEngine(s.text, refusal);
    switch (s.kind) {
      case Setting::kQuietBest:
        EXPECT_EQ(chosen, BestCipherEngine());
        EXPECT_EQ(refusal, "");
        break;
      case Setting::kNotAnEngine:
        EXPECT_EQ(chosen, BestCipherEngine());
        // The refusal lists every valid name and ends with the best engine, the one actually
        // chosen.
        EXPECT_EQ(refusal, std::string("VEXO_CIPHER_ENGINE=") + s.text +
                               ": not an engine (reference, table, aesni, vaes); using " + best);
        break;
      case Setting::kEngine:
        if (CipherEngineSupported(s.engine)) {
          EXPECT_EQ(chosen, s.engine);
          EXPECT_EQ(refusal, "");
        } else {
          // e.g. "VEXO_CIPHER_ENGINE=vaes: this processor lacks VAES and AVX-512VBMI; using aesni"
          EXPECT_EQ(chosen, BestCipherEngine());
          // For an engine the processor lacks, only the start and end are fixed; the size check
          // requires some text between them, the reason.
          const std::string head = std::string("VEXO_CIPHER_ENGINE=") + s.text + ": ";
          const std::string tail = "; using " + best;
          EXPECT_EQ(refusal.substr(0, head.size()), head) << refusal;
          EXPECT_GT(refusal.size(), head.size() + tail.size()) << refusal;
          // std::min keeps substr in range when the refusal is shorter than the tail.
          EXPECT_EQ(refusal.substr(refusal.size() - std::min(refusal.size(), tail.size())), tail) << refusal;
        }
        break;
    }
  }
}

TEST(CipherEngineChoice, RefusalIsOneShortPrintableLine) {
  // A newline, a 0x01 control byte, a DEL and 500 letters: text that must not reach the refusal as
  // it stands.
  const std::string junk = "ab\ncd\x01\x7f" + std::string(500, 'x');
  std::string refusal;
  EXPECT_EQ(ChooseCipherEngine(junk.c_str(), refusal), BestCipherEngine());
  EXPECT_LT(refusal.size(), 200u) << refusal;
  EXPECT_TRUE(std::all_of(refusal.begin(), refusal.end(), [](char c) { return c >= 0x20 && c < 0x7F; })) << refusal;
  EXPECT_EQ(refusal.rfind("VEXO_CIPHER_ENGINE=ab?cd??", 0), 0u) << refusal;
}

// --- The active engine: run once per engine by ctest, through the variable ----

TEST(ActiveEngine, MatchesReference) {
  const char* setting = std::getenv("VEXO_CIPHER_ENGINE");
  std::string refusal;
  const CipherEngine expected = ChooseCipherEngine(setting, refusal);
  const CipherEngine active = ActiveCipherEngine();
  EXPECT_EQ(CipherEngineName(active), CipherEngineName(expected));
  EXPECT_EQ(ActiveCipherEngineRefusal(), refusal);
  // A nonempty setting that was accepted must name the active engine exactly.
  if (setting != nullptr && *setting != '\0' && refusal.empty()) {
    EXPECT_EQ(CipherEngineName(active), setting);
  }

  // The cases run on whatever engine is active, the fallback included when the setting was
  // refused.
  for (const Case* c : CasesFor(active)) {
    ExpectPairMatchesReference(active, *c);
    if (HasFailure()) return;
  }
  // A refused setting means the requested engine went untested, so the test reports a skip rather
  // than a plain pass.
  if (!refusal.empty()) GTEST_SKIP() << "the setting was refused: " << refusal;
}

TEST(ActiveEngine, EveryThreadSeesTheSameEngine) {
  constexpr int kThreads = 4;
  // The latch releases all four threads together, so their first calls to ActiveCipherEngine can
  // overlap.
  std::latch start(kThreads);
  std::array<CipherEngine, kThreads> seen{};
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      seen[static_cast<std::size_t>(t)] = ActiveCipherEngine();
    });
  }
  for (auto& thread : threads) thread.join();
  // Every thread must have seen the engine the main thread sees afterwards.
  for (CipherEngine engine : seen) EXPECT_EQ(engine, ActiveCipherEngine());
}

// Start-up may set the engine before anything asks for it; the variable is
// then never read. Run in a fresh process, where nothing has chosen yet.
TEST(ActiveEngineSettingDeathTest, SettingBeforeFirstUseWins) {
  // The threadsafe style runs this test in a newly started copy of the binary, where no earlier
  // test has chosen an engine yet.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("VEXO_CIPHER_ENGINE", "no-such-engine", 1);
        SetActiveCipherEngine(CipherEngine::kTable);
        bool ok = ActiveCipherEngine() == CipherEngine::kTable && ActiveCipherEngineRefusal().empty();
        // Setting and reading from two threads at once: a reader sees one of
        // the engines set, never anything else.
        std::atomic<bool> stop{false};
        std::thread setter([&] {
          for (int i = 0; i < 10000; ++i) {
            // Alternating between two engines, so the reader below sees both values changing under
            // it.
            SetActiveCipherEngine(i % 2 == 0 ? CipherEngine::kReference : CipherEngine::kTable);
          }
          stop = true;
        });
        while (!stop) {
          const CipherEngine seen = ActiveCipherEngine();
          // Any value other than the two engines being set clears ok, and the child then exits
          // with code 1.
          ok = ok && (seen == CipherEngine::kReference || seen == CipherEngine::kTable);
        }
        setter.join();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace vexo
