// What the key suites share: a stand-in for the Key dialog, a fixed clock,
// the key file format written out by hand (apart from the program's own
// header and store code), and readable names for the store's results.
#pragma once

#include <array>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/KeyHandlers.h"
#include "base/TextHelpers.h"
#include "cipher/BufferCrypt.h"
#include "container/FileHeader.h"
#include "keys/KeyStore.h"

namespace vexo {

// How GoogleTest prints the store's results in a failed expectation.
inline void PrintTo(KeySaveResult r, std::ostream* os) { *os << "KeySaveResult " << static_cast<int>(r); }
inline void PrintTo(KeyLoadResult r, std::ostream* os) { *os << "KeyLoadResult " << static_cast<int>(r); }
inline void PrintTo(KeyDeleteResult r, std::ostream* os) { *os << "KeyDeleteResult " << static_cast<int>(r); }

}  // namespace vexo

namespace vexo::test {

// The Key dialog's controls as plain values.
class FakeKeyView final : public KeyDialogView {
 public:
  // Controls.
  std::string key_field;
  std::string bits_field;
  std::string nickname_field;
  std::string label;
  int see_key_box = 0;
  bool masked = true;
  std::string focus;
  std::vector<std::string> list;
  int current = -1;
  bool item_text_fails = false;
  int closed = 0;

  void Transfer() override {
    m_keyShown = key_field;
    m_listSelection = current >= 0 && current < static_cast<int>(list.size()) ? list[current] : "";
    m_bits = bits_field;
    m_nicknameTyped = nickname_field;
    m_seeKey = see_key_box;
    m_keyFileShown = label;
  }
  void Refresh() override {
    key_field = m_keyShown;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i] == m_listSelection) current = static_cast<int>(i);
    }
    bits_field = m_bits;
    nickname_field = m_nicknameTyped;
    see_key_box = m_seeKey;
    label = m_keyFileShown;
  }
  void SetKeyField(std::string_view text) override { key_field = text; }
  void SetBitsField(std::string_view text) override { bits_field = text; }
  void SetKeyMasked(bool m) override { masked = m; }
  void FocusKeyField() override { focus = "key"; }
  void FocusNicknameField() override { focus = "nickname"; }
  void ResetList() override {
    list.clear();
    current = -1;
  }
  void AddListItem(std::string_view text) override { list.emplace_back(text); }
  int ListCurrentIndex() const override { return current; }
  bool ListItemText(int index, std::string& text) const override {
    if (item_text_fails || index < 0 || index >= static_cast<int>(list.size())) return false;
    text = list[index];
    return true;
  }
  void CloseAfterAutoLoad() override { ++closed; }

  bool Select(std::string_view item) {
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i] == item) {
        current = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }
};

// The default master key after the start-up permutation, worked out by hand
// from the table: the key under which every existing key file was saved.
inline constexpr std::string_view kPermutedDefault = "UgTW84s59z2c6qANmxYjH37epbLdVKRF";

class FixedClock final : public Clock {
 public:
  LocalTime Now() const override { return LocalTime{2024, 3, 5, 7, 8, 9}; }
};

// ------------------------------------------------- the key file format by hand

// A header is scrambled with the offsets 4, 3, 2, 1.
inline std::string Scramble(std::string text) {
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(text[i] + 4 - static_cast<int>(i % 4));
  return text;
}
inline std::string Unscramble(std::string text) {
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(text[i] - 4 + static_cast<int>(i % 4));
  return text;
}

// The unscrambled header of a key file saved by FixedClock's clock.
inline std::string PlainHeader(std::string_view pad, std::string_view nickname, std::string_view name,
                               std::string_view length) {
  std::string body = "crc=777,vexo_ver=1.1.0.1,vexo_type=" + std::to_string(kVexoType) + ",pad_length=";
  body.append(pad).append(",nickname=").append(nickname).append(",orig_file_name=").append(name);
  body.append(",orig_file_length=").append(length);
  body += ",user_name=user_key,org_name=,user_data=,enc_date=2024-03-05,enc_time=07:08:09,enc_zone=,";
  char head[32];
  std::snprintf(head, sizeof head, "header_length=%010zu,", body.size() + 25);
  return head + body;
}

inline std::span<const std::uint8_t, 32> PermutedDefaultKey() {
  return std::span<const std::uint8_t, 32>(reinterpret_cast<const std::uint8_t*>(kPermutedDefault.data()), 32);
}

// The key enciphered under the default master key, with its pad length.
inline std::string Encipher(std::string_view key, std::uint32_t& pad) {
  std::array<std::uint8_t, 96> in{};
  std::array<std::uint8_t, 96> out{};
  std::copy(key.begin(), key.end(), in.begin());
  std::uint32_t padded = 0;
  FixedText<1000> trace;
  EncryptBuffer(in, out, static_cast<std::uint32_t>(key.size()), padded, PermutedDefaultKey(), pad, trace, 1000);
  return std::string(reinterpret_cast<const char*>(out.data()), padded);
}

inline std::string Decipher(std::string_view payload) {
  std::array<std::uint8_t, 200> in{};
  std::array<std::uint8_t, 200> out{};
  std::copy(payload.begin(), payload.end(), in.begin());
  std::int32_t length = 0;
  FixedText<1000> trace;
  DecryptBuffer(in, out, static_cast<std::int32_t>(payload.size()), length, PermutedDefaultKey(), 0, trace, 1000);
  return std::string(reinterpret_cast<const char*>(out.data()), payload.size());
}

}  // namespace vexo::test
