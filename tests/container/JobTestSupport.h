// Helpers shared by the container suites: a clock the test sets, a listener
// that keeps every report, and the decrypt inputs read from a file's head the
// way the decrypt request reads them.
#pragma once

#include <dirent.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "container/FileHeader.h"
#include "app/JobReport.h"
#include "container/FileJob.h"
#include "app/ProgramState.h"
#include "support/TempFolder.h"
#include "base/TextHelpers.h"
#include "support/FileFaults.h"

namespace vexo::test {

class FakeClock final : public Clock {
 public:
  explicit FakeClock(LocalTime t = LocalTime{2005, 7, 25, 18, 47, 52}) : now_(t) {}
  LocalTime Now() const override { return now_; }
  void Set(LocalTime t) { now_ = t; }

 private:
  LocalTime now_;
};

// Keeps a copy of the report texts at each report; thread-safe, so a test
// can wait on it while the worker reports.
class RecordingListener final : public JobReportListener {
 public:
  explicit RecordingListener(const ProgramState& state) : state_(state) {}

  void OnJobReport() override {
    JobReport copy = state_.TakeReportCopy();
    {
      std::lock_guard lock(mutex_);
      reports_.push_back(std::move(copy));
    }
    changed_.notify_all();
  }

  std::vector<JobReport> reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }
  std::vector<std::string> statuses() const {
    std::vector<std::string> out;
    for (const JobReport& r : reports()) out.push_back(r.status_text);
    return out;
  }
  // Waits until at least `count` reports came in; false after `timeout`.
  bool WaitForReports(std::size_t count, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return reports_.size() >= count; });
  }
  // Waits until a report from index `from` on is an outcome line (not a
  // progress line); its status, or "" after `timeout`.
  std::string WaitForOutcome(std::size_t from, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    std::string outcome;
    changed_.wait_for(lock, timeout, [&] {
      for (std::size_t i = from; i < reports_.size(); ++i) {
        if (reports_[i].status_text.rfind("Bytes Processed", 0) != 0) {
          outcome = reports_[i].status_text;
          return true;
        }
      }
      return false;
    });
    return outcome;
  }

 private:
  const ProgramState& state_;
  mutable std::mutex mutex_;
  mutable std::condition_variable changed_;
  std::vector<JobReport> reports_;
};

inline constexpr std::string_view kTestKey = "Tr1ckyKeyWithLettersAndDigits0123456789";
inline constexpr std::string_view kOtherKey = "AnotherKey42";

inline std::span<const std::uint8_t> AsBytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// The inputs of an encrypt job as the request cycle leaves them.
inline JobInput EncryptInput(const std::string& original, const std::string& resulting, std::string_view key,
                             std::string_view nickname = "alpha.key") {
  JobInput in;
  in.original_path = original;
  in.resulting_path = resulting;
  in.key_text = std::string(key);
  if (in.key_text.size() < 64) in.key_text.append(64 - in.key_text.size(), '0');
  in.nickname = std::string(nickname);
  const std::string content = TempFolder::ReadFile(original);
  in.original_name = original.substr(original.rfind('/') + 1);
  in.original_length = static_cast<std::int32_t>(content.size());
  return in;
}

// The inputs of a decrypt job, L, the pad length and the recorded length read
// from the head.
inline JobInput DecryptInput(const std::string& original, const std::string& resulting, std::string_view key) {
  JobInput in;
  in.original_path = original;
  in.resulting_path = resulting;
  in.key_text = std::string(key);
  if (in.key_text.size() < 64) in.key_text.append(64 - in.key_text.size(), '0');
  const std::string head = TempFolder::ReadFile(original);
  in.header_length = ParseHeaderLength(AsBytes(head).first(std::min<std::size_t>(head.size(), 25)));
  FixedText<100> pad;
  GetHeaderField(AsBytes(head), static_cast<std::size_t>(std::max(in.header_length, 0)), kPadLengthField, pad, 100);
  in.pad_length = ParseHeaderNumber(pad.view());
  FixedText<100> length;
  GetHeaderField(AsBytes(head), static_cast<std::size_t>(std::max(in.header_length, 0)), kLengthField, length, 100);
  in.original_length = ParseHeaderNumber(length.view());
  return in;
}


// Descriptors this process has open, to show a job leaves none behind.
inline int OpenDescriptorCount() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/fd")) {
    while (readdir(dir) != nullptr) ++count;
    closedir(dir);
  }
  return count;
}

}  // namespace vexo::test
