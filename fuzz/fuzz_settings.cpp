// The preference files as start-up reads them: the input gives the content
// of each settings file (or leaves it missing), then start-up runs on a
// fresh state over that settings folder, and the values it took are checked
// against the files. The flag reader is also compared with strtoll.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <string>

#include "FuzzSupport.h"
#include "app/StartUp.h"
#include "settings/Settings.h"

namespace {

using vexo::fuzz::Check;

// The C library's reading of a decimal number, held to 32 bits.
std::int32_t StrtollFlag(std::string_view text) {
  const std::string copy(text);  // strtoll stops at a zero byte, as ParseFlag does
  const long long value = std::strtoll(copy.c_str(), nullptr, 10);
  if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  return static_cast<std::int32_t>(value);
}

enum File : std::size_t {
  kProcessCmdPref,
  kEmailPref,
  kA1Base,
  kA1Switches,
  kEma1Diagnostic,
  kBrowse,
  kBrowse2,
  kNotepad,
  kEmailBase,
  kEmailSwitches,
  kFileCount
};
constexpr std::array<const char*, kFileCount> kNames{
    "process_cmd_pref.txt", "email_pref.txt",        "a1_cmd_base.txt",
    "a1_cmd_switches.txt",  "ema1_diagnostic.txt",   "browse_directory.txt",
    "browse_directory2.txt", "notepad.txt",          "alternate_email_cmd_base.txt",
    "alternate_email_cmd_switches.txt"};

// A flag file's value: its number when it fits the reader's capacity, else 0.
std::int32_t FlagOf(const std::optional<std::string>& content, std::size_t capacity, std::int32_t fallback) {
  if (!content) return fallback;
  return content->size() <= capacity ? vexo::ParseFlag(*content) : 0;
}

// A text read by the start-up rule: taken when it fits, kept (empty on a
// fresh state) when too long, emptied when missing.
std::string TextOf(const std::optional<std::string>& content) {
  if (!content || content->size() > vexo::kSettingsTextCapacity) return {};
  return *content;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const vexo::fuzz::TempFolder base("settings");
  FuzzedDataProvider in(data, size);

  std::array<std::optional<std::string>, kFileCount> contents;
  for (auto& c : contents) c = in.ConsumeRandomLengthString(2100);
  const auto missing = in.ConsumeIntegral<std::uint16_t>();

  for (const auto& c : contents) {
    if (c) Check(vexo::ParseFlag(*c) == StrtollFlag(*c), "ParseFlag differs from strtoll");
  }

  const std::string settings = base.path() + "settings/";
  std::filesystem::create_directories(settings);
  for (std::size_t i = 0; i < kFileCount; ++i) {
    const std::string path = settings + kNames[i];
    if (missing & (1u << i)) {
      contents[i].reset();
      std::filesystem::remove(path);
    } else {
      vexo::fuzz::WriteBytes(path, *contents[i]);
    }
  }

  auto state = std::make_unique<vexo::ProgramState>();
  vexo::ProcessInputs inputs;
  inputs.working_dir = base.path();
  inputs.vexosafe = base.path();
  vexo::ResolveFolders(*state, inputs);
  Check(state->settings_folder.view() == settings, "settings folder");

  Check(state->process_cmd_pref == FlagOf(contents[kProcessCmdPref], 1000, 0), "process_cmd_pref");
  Check(state->email_pref == FlagOf(contents[kEmailPref], 1000, 0), "email_pref");
  Check(state->ema1_diagnostic == FlagOf(contents[kEma1Diagnostic], 2000, 0), "ema1_diagnostic");
  Check(state->a1_cmd_base.view() == TextOf(contents[kA1Base]), "a1_cmd_base");
  Check(state->a1_cmd_switches.view() == TextOf(contents[kA1Switches]), "a1_cmd_switches");
  Check(state->browse_directory.view() == TextOf(contents[kBrowse]), "browse_directory");
  Check(state->browse_directory2.view() == TextOf(contents[kBrowse2]), "browse_directory2");
  Check(state->use_notepad == (!contents[kNotepad] || *contents[kNotepad] == "1" ? 1 : 0), "use_notepad");

  const vexo::EmailClientPair pair = vexo::ReadEmailClientPair(*state);
  Check(pair.base.view() == TextOf(contents[kEmailBase]), "e-mail client command");
  Check(pair.switches.view() == TextOf(contents[kEmailSwitches]), "e-mail client switches");
  return 0;
}
