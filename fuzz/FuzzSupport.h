// What the fuzz targets share: a private temporary folder for the readers
// that only take a path, a message box that answers without a window, a Key
// dialog without widgets, and a check that stops the run loudly.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/KeyHandlers.h"
#include "base/UserPrompt.h"

namespace vexo::fuzz {

// A property of the code under test did not hold: print it and abort, which
// libFuzzer reports as a crash and saves the input.
[[noreturn]] void Fail(const char* what);
inline void Check(bool ok, const char* what) {
  if (!ok) Fail(what);
}

// A fresh folder under the system's temporary folder, removed with all it
// holds when the object goes (at the normal end of a fuzzing run).
class TempFolder {
 public:
  explicit TempFolder(std::string_view tag);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // The folder, ending with '/'.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// Replaces the file at path with exactly these bytes; aborts when it cannot,
// since every later result would be meaningless.
void WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes);
void WriteBytes(const std::string& path, std::string_view text);

// Answers every box at once: OK, or No for a question.
class QuietPrompt final : public UserPrompt {
 public:
  BoxResult Show(PromptId id, std::string_view text, std::string_view caption, BoxStyle style) override;
  int boxes = 0;
};

// The Key dialog's members and list, without controls.
class FakeKeyView final : public KeyDialogView {
 public:
  std::vector<std::string> items;
  int selected = -1;
  bool closed = false;

  void Transfer() override {}
  void Refresh() override {}
  void SetKeyField(std::string_view text) override { key_field.assign(text); }
  void SetBitsField(std::string_view text) override { bits_field.assign(text); }
  void SetKeyMasked(bool masked) override { this->masked = masked; }
  void FocusKeyField() override {}
  void FocusNicknameField() override {}
  void ResetList() override { items.clear(); }
  void AddListItem(std::string_view text) override { items.emplace_back(text); }
  int ListCurrentIndex() const override { return selected; }
  bool ListItemText(int index, std::string& text) const override;
  void CloseAfterAutoLoad() override { closed = true; }

  std::string key_field;
  std::string bits_field;
  bool masked = true;
};

// A clock that always gives the same moment, so generated files repeat.
class FixedClock final : public Clock {
 public:
  LocalTime Now() const override { return LocalTime{2024, 3, 9, 14, 5, 7}; }
};

}  // namespace vexo::fuzz
