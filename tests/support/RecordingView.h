// A main window for tests: keeps every status line the request cycle shows.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/RequestCycle.h"

namespace vexo::test {

struct RecordingView final : MainView {
  void ShowStatus(std::string_view text) override { shown.emplace_back(text); }
  std::vector<std::string> shown;
};

}  // namespace vexo::test
