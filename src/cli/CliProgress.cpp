#include "cli/CliProgress.h"

#include <algorithm>
#include <cstdlib>
#include <ostream>

#include "base/Translate.h"

namespace vexo {

namespace {

constexpr int kBarWidth = 24;
// The job reports at most about ten times a second already; this keeps the
// terminal calm whatever it does.
constexpr std::chrono::milliseconds kRedrawInterval{100};

// Megabytes with one decimal, in the user's form of numbers ("482.3", or
// "482,3" in German).
std::string Megabytes(std::int64_t bytes) { return LocalNumber(static_cast<double>(bytes) / 1e6, 1); }

}  // namespace

CliProgress::CliProgress(std::ostream& err, bool enabled, std::string label)
    : err_(err), enabled_(enabled), label_(std::move(label)), start_(Clock::now()) {}

std::string CliProgress::Line(std::string_view label, std::int64_t done, std::int64_t total, double seconds) {
  std::string line(label);
  line += "  [";
  const int filled = total > 0 ? static_cast<int>(std::clamp<std::int64_t>(done * kBarWidth / total, 0, kBarWidth)) : 0;
  line.append(static_cast<std::size_t>(filled), '#');
  line.append(static_cast<std::size_t>(kBarWidth - filled), '.');
  line += "]  ";
  if (total > 0) {
    // TRANSLATORS: Megabytes done of megabytes in all, in the progress bar.
    line += Fill(_("%1$s / %2$s MB"), {Megabytes(done), Megabytes(total)});
  } else {
    // TRANSLATORS: Megabytes, in the progress bar.
    line += Fill(_("%s MB"), {Megabytes(done)});
  }
  if (seconds > 0) {
    const std::string rate = Megabytes(static_cast<std::int64_t>(static_cast<double>(done) / seconds));
    // TRANSLATORS: Megabytes a second, in the progress bar.
    line.append("  ").append(Fill(_("%s MB/s"), {rate}));
  }
  return line;
}

void CliProgress::OnJobProgress(std::int64_t done, std::int64_t total) {
  if (!enabled_) return;
  const Clock::time_point now = Clock::now();
  if (draws_ > 0 && now - last_draw_ < kRedrawInterval) return;
  const double seconds = std::chrono::duration<double>(now - start_).count();
  last_draw_ = now;
  ++draws_;
  err_ << '\r' << Line(label_, done, total, seconds) << "\x1b[K";
  err_.flush();
}

void CliProgress::Finish() {
  if (draws_ == 0) return;
  err_ << "\r\x1b[K";
  err_.flush();
}

}  // namespace vexo
