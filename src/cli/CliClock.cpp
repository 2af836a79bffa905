/*
 * Reads a "YYYY-MM-DD HH:MM:SS" string into a LocalTime. It first checks the length and the
 * separators, then reads each field as fixed-width decimal digits and checks its range.
 */
#include "cli/CliClock.h"

#include <cstddef>

namespace vexo {

namespace {

// `count` decimal digits at text[pos], or -1.
int Digits(std::string_view text, std::size_t pos, std::size_t count) {
  int value = 0;
  // Bounds are not checked here. ParseFixedTime's 19-character check keeps every read inside the
  // text.
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

}  // namespace

std::optional<LocalTime> ParseFixedTime(std::string_view text) {
  // YYYY-MM-DD HH:MM:SS
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != ':' ||
      text[16] != ':') {
    return std::nullopt;
  }
  LocalTime t;
  t.year = Digits(text, 0, 4);
  t.month = Digits(text, 5, 2);
  t.day = Digits(text, 8, 2);
  t.hour = Digits(text, 11, 2);
  t.minute = Digits(text, 14, 2);
  t.second = Digits(text, 17, 2);
  // A non-digit field comes back as -1, which fails every lower bound. Days are only checked
  // against 31, so month 02 with day 31 passes, and second may be 60.
  if (t.year < 0 || t.month < 1 || t.month > 12 || t.day < 1 || t.day > 31 || t.hour < 0 || t.hour > 23 ||
      t.minute < 0 || t.minute > 59 || t.second < 0 || t.second > 60) {
    return std::nullopt;
  }
  return t;
}

}  // namespace vexo
