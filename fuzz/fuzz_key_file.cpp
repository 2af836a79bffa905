// Loading a key file: the input is the file's content, loaded once as the
// automatic load after -ftd= does, once by a double-click on its nickname,
// and once straight from the key store, all through the real reader in a
// private keys folder.
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "app/KeyHandlers.h"

namespace {

using vexo::fuzz::Check;

// What either kind of load must leave behind.
void CheckLoad(vexo::KeyStoreResult rc, const vexo::ProgramState& state, const vexo::fuzz::FakeKeyView& view) {
  using vexo::KeyStoreResult;
  Check(rc == KeyStoreResult::kOk || rc == KeyStoreResult::kFileError || rc == KeyStoreResult::kDamaged,
        "LoadKeyFile result");
  if (rc == vexo::KeyStoreResult::kOk) {
    // The payload is at most 200 bytes and the key ends at a zero byte.
    Check(state.key_text.size() <= vexo::kKeyPayloadCapacity, "loaded key too long");
    Check(state.key_text.view().find('\0') == std::string_view::npos, "loaded key holds a zero byte");
    Check(view.key_field == state.key_text.view() && view.m_keyShown == state.key_text.view(),
          "key field differs from key_text");
    Check(view.bits_field == std::to_string(8 * state.key_text.size()), "Key Bits field");
  }
}

std::unique_ptr<vexo::ProgramState> FreshState(const std::string& keys_folder) {
  auto state = std::make_unique<vexo::ProgramState>();
  Check(vexo::LoadMasterKeyConstant(*state, std::nullopt) == vexo::MasterKeySource::kDefault, "master key");
  state->keys_folder.Assign(keys_folder);
  vexo::BuildMasterKeyText(*state);
  return state;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const vexo::fuzz::TempFolder keys("keys");
  vexo::fuzz::WriteBytes(keys.path() + "fuzz.key", std::span<const std::uint8_t>(data, size));
  vexo::fuzz::QuietPrompt prompt;

  {
    auto state = FreshState(keys.path());
    state->auto_key_load = 1;
    state->nickname_read.Assign("fuzz.key");
    vexo::fuzz::FakeKeyView view;
    const vexo::KeyStoreResult rc = vexo::LoadKeyFile(*state, prompt, view);
    CheckLoad(rc, *state, view);
    Check(view.closed && state->auto_key_load == 0 && state->show_decryption_status == 1,
          "automatic load did not finish");
    Check(prompt.boxes == 0, "automatic load showed a box");
    Check((rc == vexo::KeyStoreResult::kOk) == state->auto_load_error.empty(), "auto_load_error");
  }
  {
    auto state = FreshState(keys.path());
    vexo::fuzz::FakeKeyView view;
    view.items = {"fuzz"};
    view.selected = 0;
    const vexo::KeyStoreResult rc = vexo::LoadKeyFile(*state, prompt, view);
    CheckLoad(rc, *state, view);
    // A nickname stands only for its own key: a failed load leaves it as it was.
    Check(state->nickname.view() == (rc == vexo::KeyStoreResult::kOk ? "fuzz.key" : ""), "nickname after a load");

    // The store on its own tells the same: a key where the handler put one,
    // and key_out untouched where it left the key in force as it was.
    std::string key = "untouched";
    const vexo::KeyLoadResult loaded = vexo::LoadKey(keys.path(), "fuzz.key", state->master_key_text.view(), key);
    const bool ok = loaded == vexo::KeyLoadResult::kLoaded || loaded == vexo::KeyLoadResult::kNoKey;
    Check(ok == (rc == vexo::KeyStoreResult::kOk), "store result differs from the handler's");
    Check(loaded == vexo::KeyLoadResult::kLoaded ? key == state->key_text.view() : key == "untouched",
          "store key differs from the handler's");
  }
  return 0;
}
