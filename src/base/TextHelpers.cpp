/*
 * Text helpers write through a TextSpan and never past its buffer: a caller's capacity is cut to
 * the buffer's own, and a negative one takes nothing. Copy and append refuse a value that does not
 * fit and leave the text as it was. The part and field helpers shorten or empty the text instead.
 */
#include "base/TextHelpers.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace vexo {

namespace {

// The capacity a helper may really use: the caller's figure, but never more
// than the buffer behind dst. Negative stays negative.
long EffectiveCapacity(const TextSpan& dst, long capacity) {
  // Clamped at LONG_MAX so that a huge size_t cannot turn negative; for example, a caller's 100 on
  // a 31-byte buffer gives 31, and -1 stays -1.
  const long own = dst.capacity > static_cast<std::size_t>(LONG_MAX) ? LONG_MAX
                                                                     : static_cast<long>(dst.capacity);
  return std::min(capacity, own);
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool IsNameChar(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

}  // namespace

// memmove: callers may pass a part of the destination itself as the source.
void TextSpan::SetUnchecked(std::string_view s) {
  // Skipped for an empty view, whose data may be null, which memmove must not get.
  if (!s.empty()) std::memmove(data, s.data(), s.size());
  *length = s.size();
  data[s.size()] = '\0';
}

bool BoundedCopy(TextSpan dst, std::string_view src, long capacity) {
  const long cap = EffectiveCapacity(dst, capacity);
  if (cap < 0 || src.size() > static_cast<unsigned long>(cap)) return false;
  dst.SetUnchecked(src);
  return true;
}

bool BoundedAppend(TextSpan dst, std::string_view src, long capacity) {
  const long cap = EffectiveCapacity(dst, capacity);
  if (cap < 0) return false;
  const std::size_t len = *dst.length;
  // The first test refuses a text already longer than a smaller caller capacity (cap 5, length 7),
  // where cap - len would wrap; the second test subtracts so that len + size cannot overflow.
  if (len > static_cast<unsigned long>(cap) || src.size() > static_cast<unsigned long>(cap) - len) {
    return false;
  }
  if (!src.empty()) std::memmove(dst.data + len, src.data(), src.size());
  *dst.length = len + src.size();
  dst.data[*dst.length] = '\0';
  return true;
}

namespace {

std::size_t PartLength(const TextSpan& dst, std::string_view src, long n, long capacity) {
  const long m = std::min(n, EffectiveCapacity(dst, capacity));
  // n is cut to the capacity and then to src. For example, n 5, capacity 3 and source "abcdef"
  // give 3, so LeftPart keeps "abc" and RightPart keeps "def".
  if (m <= 0) return 0;
  return std::min(static_cast<std::size_t>(m), src.size());
}

}  // namespace

void LeftPart(TextSpan dst, std::string_view src, long n, long capacity) {
  dst.SetUnchecked(src.substr(0, PartLength(dst, src, n, capacity)));
}

void RightPart(TextSpan dst, std::string_view src, long n, long capacity) {
  const std::size_t m = PartLength(dst, src, n, capacity);
  dst.SetUnchecked(src.substr(src.size() - m));
}

void GetField(TextSpan dst, std::string_view src, int k, char delimiter, long capacity) {
  // The field is located before dst is touched, since src may live in dst.
  std::string_view field;
  if (!src.empty() && k >= 1) {
    std::size_t start = 0;
    bool found = true;
    // k counts from 1, and each pass skips one delimiter. For "a,b,c" with k 2 the field starts at
    // 2 and ends at the comma at 3, giving "b"; with k 4 there is no third comma, so the field is
    // empty.
    for (int i = 1; i < k; ++i) {
      const std::size_t pos = src.find(delimiter, start);
      if (pos == std::string_view::npos) {
        found = false;
        break;
      }
      start = pos + 1;
    }
    if (found) {
      const std::size_t end = src.find(delimiter, start);
      field = src.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    }
  }
  const long cap = EffectiveCapacity(dst, capacity);
  // A field that does not fit empties dst instead of leaving it unchanged.
  if (cap < 0 || field.size() > static_cast<unsigned long>(cap)) field = {};
  dst.SetUnchecked(field);
}

int CountChar(std::string_view text, char ch) {
  return static_cast<int>(std::count(text.begin(), text.end(), ch));
}

int StripSuffix(TextSpan text, std::string_view suffix) {
  const std::string_view t = text.view();
  // The text must be strictly longer than the suffix, so a text equal to the suffix is kept whole;
  // the match ignores ASCII case.
  if (!suffix.empty() && t.size() > suffix.size() && EndsWithIgnoreCase(t, suffix)) {
    *text.length = t.size() - suffix.size();
    text.data[*text.length] = '\0';
  }
  return 0;
}

int FileNameOfPath(TextSpan dst, std::string_view src) {
  const std::size_t slash = src.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? src : src.substr(slash + 1);
  // When the name is too long, dst is left unchanged; a path ending in '/' gives an empty name.
  if (name.size() > dst.capacity) return -1;
  dst.SetUnchecked(name);
  return 0;
}

int ReplaceUnquotedSpaces(TextSpan text, char ch) {
  int quotes = 0;
  for (std::size_t i = 0; i < *text.length; ++i) {
    if (text.data[i] == '"') {
      // quotes flips between 0 and 1 at each quote, so in a "b c" d only the two spaces outside
      // the quotes become ch.
      if (++quotes > 1) quotes = 0;
    }
    if (text.data[i] == ' ' && quotes == 0) text.data[i] = ch;
  }
  return 0;
}

int RemoveChar(TextSpan dst, std::string_view src, char ch) {
  // The result is built apart and copied in afterwards, so src may be dst's own content.
  std::string kept;
  kept.reserve(src.size());
  for (char c : src) {
    if (c != ch) kept.push_back(c);
  }
  if (kept.size() > dst.capacity) return -1;
  dst.SetUnchecked(kept);
  return 0;
}

int SanitizeName(TextSpan text) {
  for (std::size_t i = 0; i < *text.length; ++i) {
    // Bytes of 0x80 and above fail the test too, so each byte of a non-ASCII character becomes its
    // own '_'.
    if (!IsNameChar(static_cast<unsigned char>(text.data[i]))) text.data[i] = '_';
  }
  return 0;
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string path(folder);
  // A slash is added only between a non-empty folder and the name.
  if (!path.empty() && path.back() != '/') path.push_back('/');
  path.append(name);
  return path;
}

LocalTime SystemClock::Now() const {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  LocalTime t;
  if (localtime_r(&now, &tm) == nullptr) return t;
  // tm counts years from 1900 and months from 0.
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  return t;
}

std::string FormatDate(const LocalTime& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%d-%02d-%02d", t.year, t.month, t.day);
  return buf;
}

std::string FormatTime(const LocalTime& t) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return buf;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

bool EndsWithIgnoreCase(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() &&
         EqualsIgnoreCase(text.substr(text.size() - suffix.size()), suffix);
}

std::vector<std::string> SplitQuotedWords(std::string_view text, bool backslash_in_quotes) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (backslash_in_quotes && c == '\\' && i + 1 < text.size()) {
        word += text[++i];
      } else {
        word += c;
      }
    } else if (c == ' ' || c == '\t') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
    } else {
      // A quote opens quoting even in the middle of a word and is not kept: a "b c"d gives a and b
      // cd, and "" alone gives one empty word.
      quoted = c == '"';
      if (!quoted) word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

std::string WithoutTrailingSpaces(std::string_view text) {
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return std::string(text);
}

}  // namespace vexo
