// Engine names and choice, key preparation, and the dispatch to the block
// loops of each engine (EngineKernels.h). The reference engine is the loop
// of the reference form itself, one block at a time.
#include "cipher/BulkCipher.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "base/Translate.h"
#include "cipher/EngineKernels.h"
#include "cipher/Rijndael.h"

#if defined(__x86_64__) && defined(__clang__)
#include <cpuid.h>
#endif

namespace vexo {

namespace {

using engine_detail::kKeyArrayBytes;
using engine_detail::WipeBytes;

constexpr int kKeyBits = 256;
constexpr int kBlockBits = 256;
constexpr std::size_t kBlockBytes = 32;
constexpr CipherEngine kEngines[] = {CipherEngine::kReference, CipherEngine::kTable, CipherEngine::kAesNi,
                                     CipherEngine::kVaes};

static_assert(sizeof(RijndaelRoundKeys) == kKeyArrayBytes, "the reference engine keeps its schedule as it is");

// --- What the processor has ---------------------------------------------------

#if defined(__x86_64__)

struct Feature {
  const char* name;
  bool present;
};

struct Features {
  Feature aesni[3];
  Feature vaes[5];
};

Features DetectFeatures() {
  __builtin_cpu_init();
#if defined(__clang__)
  // Older clang does not know "vaes" as a feature name: CPUID leaf 7 tells
  // it (ECX bit 9). AVX-512F, checked beside it, covers the OS's support for
  // the 512-bit registers.
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  const bool has_vaes = __get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx) != 0 && (ecx & (1u << 9)) != 0;
#else
  const bool has_vaes = __builtin_cpu_supports("vaes") != 0;
#endif
  return {{{"AES-NI", __builtin_cpu_supports("aes") != 0},
           {"SSSE3", __builtin_cpu_supports("ssse3") != 0},
           {"SSE4.1", __builtin_cpu_supports("sse4.1") != 0}},
          {{"VAES", has_vaes},
           {"AVX-512F", __builtin_cpu_supports("avx512f") != 0},
           {"AVX-512BW", __builtin_cpu_supports("avx512bw") != 0},
           {"AVX-512VL", __builtin_cpu_supports("avx512vl") != 0},
           {"AVX-512VBMI", __builtin_cpu_supports("avx512vbmi") != 0}}};
}

const Features& ProcessorFeatures() {
  static const Features features = DetectFeatures();
  return features;
}

template <std::size_t n>
bool AllPresent(const Feature (&features)[n]) {
  for (const Feature& f : features) {
    if (!f.present) return false;
  }
  return true;
}

// "this processor lacks VAES and AVX-512VBMI".
template <std::size_t n>
std::string Lacking(const Feature (&features)[n]) {
  std::size_t count = 0;
  for (const Feature& f : features) count += f.present ? 0 : 1;
  std::string missing;
  std::size_t listed = 0;
  for (const Feature& f : features) {
    if (f.present) continue;
    if (listed > 0) {
      // TRANSLATORS: Joins the last two names of a list of processor
      // features, as in "VAES, AVX-512F and AVX-512VBMI"; keep a space on
      // each side.
      missing.append(listed + 1 == count ? _(" and ") : std::string_view(", "));
    }
    missing += f.name;
    ++listed;
  }
  // TRANSLATORS: %s lists processor features, such as "VAES and AVX-512VBMI".
  return Fill(_("this processor lacks %s"), {missing});
}

#endif  // __x86_64__

// Why an engine this processor cannot run is refused.
std::string WhyUnsupported(CipherEngine engine) {
#if defined(__x86_64__)
  if (engine == CipherEngine::kAesNi) return Lacking(ProcessorFeatures().aesni);
  if (engine == CipherEngine::kVaes) return Lacking(ProcessorFeatures().vaes);
  return std::string(_("not an engine of this build"));
#else
  // TRANSLATORS: %s is the name of a cipher engine (such as aesni); it stays
  // as it is.
  return Fill(_("only x86-64 processors run the %s engine"), {CipherEngineName(engine)});
#endif
}

// The setting as it may appear in a one-line message: printable ASCII only,
// and not longer than a name could sensibly be.
std::string Printable(std::string_view setting) {
  constexpr std::size_t kShown = 40;
  std::string shown;
  for (std::size_t i = 0; i < setting.size() && i < kShown; ++i) {
    const char c = setting[i];
    shown += c >= 0x20 && c < 0x7F ? c : '?';
  }
  if (setting.size() > kShown) shown += "...";
  return shown;
}

// --- The active engine ----------------------------------------------------------

// What VEXO_CIPHER_ENGINE chooses, read once. The setting is kept, not the
// words of a refusal: those are put together when asked for, in the
// language of that moment.
struct EnvironmentChoice {
  CipherEngine engine;
  std::optional<std::string> setting;
};

const EnvironmentChoice& ChoiceFromEnvironment() {
  static const EnvironmentChoice choice = [] {
    EnvironmentChoice c{CipherEngine::kReference, std::nullopt};
    if (const char* setting = std::getenv("VEXO_CIPHER_ENGINE")) c.setting = setting;
    std::string refusal;
    c.engine = ChooseCipherEngine(c.setting ? c.setting->c_str() : nullptr, refusal);
    return c;
  }();
  return choice;
}

// The engine in the low bits, kFromEnvironment when it was chosen from the
// variable, kUnset before anything chose.
constexpr int kUnset = -1;
constexpr int kFromEnvironment = 0x100;
std::atomic<int> g_active{kUnset};

// An engine this processor cannot run is never handed to the block loops:
// the fastest one it has runs instead.
CipherEngine Runnable(CipherEngine engine) {
  return CipherEngineSupported(engine) ? engine : BestCipherEngine();
}

// --- The reference engine ------------------------------------------------------

void ReferenceBlocks(bool decipher, const std::uint8_t* first, const std::uint8_t* second, const std::uint8_t* in,
                     std::uint8_t* out, std::size_t blocks) {
  RijndaelRoundKeys keys[2];
  const std::size_t key_count = second != nullptr ? 2 : 1;
  std::memcpy(&keys[0], first, kKeyArrayBytes);
  if (second != nullptr) std::memcpy(&keys[1], second, kKeyArrayBytes);
  RijndaelState state{};
  for (std::size_t b = 0; b < blocks; ++b) {
    RijndaelLoadState(std::span<const std::uint8_t, 32>(in + b * kBlockBytes, kBlockBytes), state);
    for (std::size_t k = 0; k < key_count; ++k) {
      if (decipher) {
        RijndaelDecryptBlock(state, kKeyBits, kBlockBits, keys[k]);
      } else {
        RijndaelEncryptBlock(state, kKeyBits, kBlockBits, keys[k]);
      }
    }
    RijndaelStoreState(state, std::span<std::uint8_t, 32>(out + b * kBlockBytes, kBlockBytes));
  }
  WipeBytes(keys, sizeof keys);
  WipeBytes(&state, sizeof state);
}

void RunKernels(const engine_detail::BlockKernels& kernels, bool decipher, const std::uint8_t* first,
                const std::uint8_t* second, const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  (decipher ? kernels.decrypt : kernels.encrypt)(first, second, in, out, blocks);
}

void RunEngine(CipherEngine engine, bool decipher, const std::uint8_t* first, const std::uint8_t* second,
               const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) {
  if (blocks == 0) return;
  switch (engine) {
    case CipherEngine::kTable:
      RunKernels(engine_detail::kTableKernels, decipher, first, second, in, out, blocks);
      return;
#if defined(__x86_64__)
    case CipherEngine::kAesNi:
      RunKernels(engine_detail::kAesNiKernels, decipher, first, second, in, out, blocks);
      return;
    case CipherEngine::kVaes:
      RunKernels(engine_detail::kVaesKernels, decipher, first, second, in, out, blocks);
      return;
#endif
    default:
      ReferenceBlocks(decipher, first, second, in, out, blocks);
      return;
  }
}

}  // namespace

// --- Names and choice -------------------------------------------------------------

std::string_view CipherEngineName(CipherEngine engine) {
  switch (engine) {
    case CipherEngine::kReference:
      return "reference";
    case CipherEngine::kTable:
      return "table";
    case CipherEngine::kAesNi:
      return "aesni";
    case CipherEngine::kVaes:
      return "vaes";
  }
  return "unknown";
}

bool CipherEngineSupported(CipherEngine engine) {
  switch (engine) {
    case CipherEngine::kReference:
    case CipherEngine::kTable:
      return true;
#if defined(__x86_64__)
    case CipherEngine::kAesNi:
      return AllPresent(ProcessorFeatures().aesni);
    case CipherEngine::kVaes:
      return AllPresent(ProcessorFeatures().vaes);
#endif
    default:
      return false;
  }
}

CipherEngine BestCipherEngine() {
  if (CipherEngineSupported(CipherEngine::kVaes)) return CipherEngine::kVaes;
  if (CipherEngineSupported(CipherEngine::kAesNi)) return CipherEngine::kAesNi;
  return CipherEngine::kTable;
}

CipherEngine ChooseCipherEngine(const char* setting, std::string& refusal) {
  refusal.clear();
  const CipherEngine best = BestCipherEngine();
  if (setting == nullptr || *setting == '\0') return best;
  const std::string_view name(setting);
  // The setting, why it is refused, and the engine that runs instead.
  const auto refuse = [&](std::string_view why) {
    // TRANSLATORS: VEXO_CIPHER_ENGINE is an environment variable and stays as
    // it is; %1$s is its value, %2$s why the value is refused, %3$s the name
    // of the engine used instead (such as aesni), which stays as it is.
    refusal = Fill(_("VEXO_CIPHER_ENGINE=%1$s: %2$s; using %3$s"), {Printable(name), why, CipherEngineName(best)});
  };
  for (CipherEngine engine : kEngines) {
    if (name != CipherEngineName(engine)) continue;
    if (CipherEngineSupported(engine)) return engine;
    refuse(WhyUnsupported(engine));
    return best;
  }
  // TRANSLATORS: The names of the engines stay as they are.
  refuse(_("not an engine (reference, table, aesni, vaes)"));
  return best;
}

CipherEngine ActiveCipherEngine() {
  int active = g_active.load(std::memory_order_acquire);
  if (active == kUnset) {
    const int chosen = static_cast<int>(ChoiceFromEnvironment().engine) | kFromEnvironment;
    // Whoever comes first decides: a concurrent SetActiveCipherEngine, or
    // another thread reading the variable (which chooses the same).
    if (g_active.compare_exchange_strong(active, chosen, std::memory_order_acq_rel)) active = chosen;
  }
  return static_cast<CipherEngine>(active & ~kFromEnvironment);
}

void SetActiveCipherEngine(CipherEngine engine) {
  g_active.store(static_cast<int>(Runnable(engine)), std::memory_order_release);
}

std::string ActiveCipherEngineRefusal() {
  ActiveCipherEngine();
  if ((g_active.load(std::memory_order_acquire) & kFromEnvironment) == 0) return {};
  const EnvironmentChoice& choice = ChoiceFromEnvironment();
  std::string refusal;
  (void)ChooseCipherEngine(choice.setting ? choice.setting->c_str() : nullptr, refusal);
  return refusal;
}

// --- Keys and blocks ----------------------------------------------------------------

BlockCipher::BlockCipher(CipherEngine engine, std::span<const std::uint8_t, 32> key)
    : engine_(Runnable(engine)), enc_{}, dec_{} {
  RijndaelState key_state{};
  RijndaelLoadState(key, key_state);
  RijndaelRoundKeys round_keys{};
  RijndaelKeySchedule(key_state, kKeyBits, kBlockBits, round_keys);
  switch (engine_) {
    case CipherEngine::kTable:
      engine_detail::TableLayoutKeys(round_keys, enc_, dec_);
      break;
#if defined(__x86_64__)
    case CipherEngine::kAesNi:
    case CipherEngine::kVaes:
      engine_detail::AesNiLayoutKeys(round_keys, enc_, dec_);
      break;
#endif
    default:
      // The reference form deciphers with the enciphering schedule.
      std::memcpy(enc_, &round_keys, kKeyArrayBytes);
      std::memcpy(dec_, &round_keys, kKeyArrayBytes);
      break;
  }
  WipeBytes(&key_state, sizeof key_state);
  WipeBytes(&round_keys, sizeof round_keys);
}

BlockCipher::~BlockCipher() {
  WipeBytes(enc_, sizeof enc_);
  WipeBytes(dec_, sizeof dec_);
}

void BlockCipher::EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const {
  RunEngine(engine_, false, enc_, nullptr, in, out, blocks);
}

void BlockCipher::DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const {
  RunEngine(engine_, true, dec_, nullptr, in, out, blocks);
}

BlockPairCipher::BlockPairCipher(CipherEngine engine, std::span<const std::uint8_t, 32> key_a,
                                 std::span<const std::uint8_t, 32> key_b)
    : a_(engine, key_a), b_(engine, key_b) {}

void BlockPairCipher::EncryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const {
  RunEngine(a_.engine_, false, a_.enc_, b_.enc_, in, out, blocks);
}

void BlockPairCipher::DecryptBlocks(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const {
  RunEngine(a_.engine_, true, b_.dec_, a_.dec_, in, out, blocks);
}

}  // namespace vexo
