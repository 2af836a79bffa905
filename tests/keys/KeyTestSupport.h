// What the key suites share: a prompt that records every box and answers
// from a script, a stand-in for the Key dialog, and a fixed clock.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/TextHelpers.h"
#include "core/UserPrompt.h"
#include "keys/KeyStore.h"

namespace vexo::test {

class RecordingPrompt final : public UserPrompt {
 public:
  struct Box {
    std::string text;
    std::string caption;
    BoxStyle style;
  };
  BoxResult MessageBox(std::string_view text, std::string_view caption, BoxStyle style) override {
    shown.push_back({std::string(text), std::string(caption), style});
    const bool asks = style == BoxStyle::kYesNo || style == BoxStyle::kYesNoExclamationDefaultNo;
    if (!asks) return BoxResult::kOk;
    if (answers.empty()) {
      unanswered.push_back(shown.back());
      return BoxResult::kNo;
    }
    const BoxResult r = answers.front();
    answers.pop_front();
    return r;
  }
  std::vector<std::string> Captions() const {
    std::vector<std::string> c;
    for (const Box& b : shown) c.push_back(b.caption);
    return c;
  }

  std::deque<BoxResult> answers;  // for Yes/No boxes only
  std::vector<Box> shown;
  std::vector<Box> unanswered;
};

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

}  // namespace vexo::test
