// Text helpers shared by every part of the program: bounded copies into
// fixed texts, fields, names and the local date and time as text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/FixedText.h"

namespace vexo {

// Copies src into dst when it is at most `capacity` characters long (and fits
// dst's own buffer); otherwise dst is left exactly as it was. A negative
// capacity never copies. Returns true when copied.
bool BoundedCopy(TextSpan dst, std::string_view src, long capacity);
// Appends src to dst when both together are at most `capacity` characters
// (and fit dst's buffer); otherwise dst is left exactly as it was.
bool BoundedAppend(TextSpan dst, std::string_view src, long capacity);
// dst = the first (LeftPart) or last (RightPart) m characters of src, where m
// is the smallest of n, capacity and the length of src; m <= 0 gives "".
void LeftPart(TextSpan dst, std::string_view src, long n, long capacity);
void RightPart(TextSpan dst, std::string_view src, long n, long capacity);

// Field k (from 1) of src cut at every `delimiter`. Consecutive delimiters
// give empty fields that still count. A field longer than `capacity` (or dst)
// is refused: dst is left empty.
void GetField(TextSpan dst, std::string_view src, int k, char delimiter, long capacity);
int CountChar(std::string_view text, char ch);
// Cuts a case-insensitive `suffix` off `text` when text is longer than it.
int StripSuffix(TextSpan text, std::string_view suffix);
// The characters after the last '/'; the whole text when it has none.
int FileNameOfPath(TextSpan dst, std::string_view src);
// Every space outside double quotes becomes `ch` (the quotes stay).
int ReplaceUnquotedSpaces(TextSpan text, char ch);
// dst = src without any `ch`; refused (dst unchanged, -1) when it does not fit.
int RemoveChar(TextSpan dst, std::string_view src, char ch);
// Every byte other than A-Z, a-z, 0-9, '_' and '-' becomes '_'.
int SanitizeName(TextSpan text);

// Folder and name joined with one '/' when the folder is not empty and does
// not already end with one.
std::string JoinPath(std::string_view folder, std::string_view name);

// The text without the spaces at its end (captions pad with them).
std::string WithoutTrailingSpaces(std::string_view text);

// A moment of the local clock, read once so that a date and a time taken
// together never straddle midnight.
struct LocalTime {
  int year = 1970;
  int month = 1;   // 1..12
  int day = 1;     // 1..31
  int hour = 0;    // 0..23
  int minute = 0;
  int second = 0;
};

// Where the program reads the local time; tests supply their own.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual LocalTime Now() const = 0;
};

class SystemClock final : public Clock {
 public:
  LocalTime Now() const override;
};

// "%d-%02d-%02d" and "%02d:%02d:%02d".
std::string FormatDate(const LocalTime& t);
std::string FormatTime(const LocalTime& t);

// Case-insensitive comparison of ASCII letters; other bytes compare as is.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);
bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix);

// Words separated by blanks (spaces and tabs), where double quotes keep
// blanks inside a word and are taken away. With backslash_in_quotes, a
// backslash inside quotes takes the next character as it is.
std::vector<std::string> SplitQuotedWords(std::string_view text, bool backslash_in_quotes);

}  // namespace vexo
