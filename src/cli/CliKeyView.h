// The Key dialog as the key store sees it, without a window: the nickname
// named on the command line is the list's selection, the list itself is
// collected for `vexo keys list`, and the dialog's controls are plain
// members that nothing shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "keys/KeyStore.h"

namespace vexo {

class CliKeyView final : public KeyDialogView {
 public:
  // selection: the nickname (without ".key") that list operations act on;
  // empty for none.
  explicit CliKeyView(std::string selection = {}) : selection_(std::move(selection)) {}

  const std::vector<std::string>& Items() const { return items_; }

  void Transfer() override {}
  void Refresh() override {}
  void SetKeyField(std::string_view) override {}
  void SetBitsField(std::string_view) override {}
  void SetKeyMasked(bool) override {}
  void FocusKeyField() override {}
  void FocusNicknameField() override {}
  void ResetList() override { items_.clear(); }
  void AddListItem(std::string_view text) override { items_.emplace_back(text); }
  int ListCurrentIndex() const override { return selection_.empty() ? -1 : 0; }
  bool ListItemText(int index, std::string& text) const override {
    if (index != 0 || selection_.empty()) return false;
    text = selection_;
    return true;
  }
  void CloseAfterAutoLoad() override {}

 private:
  std::string selection_;
  std::vector<std::string> items_;
};

}  // namespace vexo
