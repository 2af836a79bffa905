// The clock that dates encrypted files and key files. The system's local
// clock, unless the test hook VEXO_FIXED_TIME holds "YYYY-MM-DD HH:MM:SS":
// then every date and time the command writes is that one, so a test can
// compare its files byte for byte with files made another way.
#pragma once

#include <optional>
#include <string_view>

#include "base/TextHelpers.h"

namespace vexo {

// The environment variable of the test hook.
inline constexpr const char* kFixedTimeVariable = "VEXO_FIXED_TIME";

// "YYYY-MM-DD HH:MM:SS" with every field in its range; nothing otherwise.
std::optional<LocalTime> ParseFixedTime(std::string_view text);

class FixedClock final : public Clock {
 public:
  explicit FixedClock(const LocalTime& time) : time_(time) {}
  LocalTime Now() const override { return time_; }

 private:
  LocalTime time_;
};

}  // namespace vexo
