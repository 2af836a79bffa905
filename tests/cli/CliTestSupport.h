// What the vexo command's suites share: the fixed clock of the test hook,
// and a file encrypted straight through the file job, as the worker would.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "container/FileJob.h"
#include "base/FileHelpers.h"
#include "app/ProgramState.h"
#include "app/RequestCycle.h"
#include "base/TextHelpers.h"

namespace vexo::test {

inline constexpr const char* kFixedTimeText = "2005-07-25 18:47:52";

class HookClock final : public Clock {
 public:
  LocalTime Now() const override { return LocalTime{2005, 7, 25, 18, 47, 52}; }
};

class IgnoreReports final : public JobListener {
 public:
  void OnJobProgress(std::int64_t, std::int64_t) override {}
};

// RunEncryptJob on `original` with the key text typed as `key` and the
// header nickname `nickname`, dated by the hook's clock.
inline JobResult EncryptDirectly(const std::string& original, const std::string& resulting, std::string_view key,
                                 std::string_view nickname) {
  JobInput in;
  in.original_path = original;
  in.resulting_path = resulting;
  in.key_text = ExtendKeyText(key);
  in.nickname = std::string(nickname);
  FixedText<1000> name;
  FileNameOfPath(name, original);
  in.original_name = name.str();
  in.original_length = FileLength(original);
  IgnoreReports reports;
  HookClock clock;
  return RunEncryptJob(in, reports, clock).result();
}

// Bytes that do not repeat within a block, so that a misplaced block shows.
inline std::string Pattern(std::size_t n) {
  std::string bytes(n, '\0');
  std::uint32_t x = 0x12345678u;
  for (char& c : bytes) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return bytes;
}

}  // namespace vexo::test
