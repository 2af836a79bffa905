/*
 * Checks the bounded text helpers against FixedText buffers: copy, append, left and right parts,
 * delimited fields, suffix and file-name cutting, quote and character handling, path joining,
 * case-insensitive comparison and date formatting. Most tests are tables of cases run in a loop.
 * Each case starts from a fresh buffer holding "old", so a refused call can be told apart from one
 * that wrote an empty result. A capacity argument and the buffer's own size both limit a write,
 * and the cases expect the smaller of the two to win. Several cases pass a view of the destination
 * as the source, so the helpers must handle overlapping text.
 */
#include "base/TextHelpers.h"

#include <gtest/gtest.h>

#include <string>

namespace vexo {
namespace {

// --- BoundedCopy / BoundedAppend -------------------------------------------

struct CopyCase {
  std::size_t src_length;
  // Signed so that zero and negative capacities can be tested; every such case expects a refusal.
  long capacity;
  // Whether the copy should succeed; on false the destination must still read "old".
  bool copies;
};

// Case {1000, 5000, true}: the 1000-byte buffer, not the larger capacity, is the limit, so 1000
// characters copy but 1001 do not.
TEST(BoundedCopy, CopiesOnlyWhatFitsAndOtherwiseKeepsTheOldText) {
  const CopyCase cases[] = {
      {1000, 1000, true},   {1001, 1000, false}, {0, 0, true},      {1, 0, false},
      {0, -1, false},       {5, -5, false},      {999, 1000, true},
      // A capacity beyond the buffer is held to the buffer.
      {1000, 5000, true},   {1001, 5000, false},
  };
  for (const CopyCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "length " << c.src_length << " capacity " << c.capacity);
    // A fresh buffer per case lets a refused copy show as the unchanged "old" rather than as text
    // left over from the previous case.
    FixedText<1000> dst("old");
    const std::string src(c.src_length, 'x');
    EXPECT_EQ(BoundedCopy(dst, src, c.capacity), c.copies);
    EXPECT_EQ(dst.view(), c.copies ? std::string_view(src) : std::string_view("old"));
    // Whatever the result, the byte right after the contents must be the terminator, so c_str()
    // stays a valid C string.
    EXPECT_EQ(dst.c_str()[dst.size()], '\0');
  }
}

struct AppendCase {
  std::size_t dst_length;
  std::size_t src_length;
  long capacity;
  bool appends;
};

// An append succeeds only when dst_length + src_length fits both the capacity and the buffer: {2,
// 3, 4} fails because 5 > 4, {999, 2, 5000} fails because 1001 exceeds the 1000-byte buffer, and
// {10, 0, 5} fails even with an empty source.
TEST(BoundedAppend, AppendsOnlyWhenBothTogetherFit) {
  const AppendCase cases[] = {
      {2, 3, 5, true},     {2, 3, 4, false},     {999, 1, 1000, true}, {1000, 1, 1000, false},
      {500, 501, 1000, false}, {1000, 0, 1000, true}, {0, 1000, 1000, true}, {0, 1001, 1000, false},
      {2, 0, -1, false},   {10, 0, 5, false},    // already longer than the capacity
      {999, 2, 5000, false},                     // held to the buffer
  };
  for (const AppendCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dst_length << " + " << c.src_length << " capacity "
                                    << c.capacity);
    const std::string before(c.dst_length, 'a');
    const std::string src(c.src_length, 'b');
    FixedText<1000> dst(before);
    EXPECT_EQ(BoundedAppend(dst, src, c.capacity), c.appends);
    // On refusal the old text stays whole; no part of the source is appended.
    EXPECT_EQ(dst.view(), c.appends ? before + src : before);
    EXPECT_EQ(dst.c_str()[dst.size()], '\0');
  }
}

// The source view points into t itself: copying from offset 2 shifts the text left, and appending
// t to itself doubles it. The expected results show the helpers read the source correctly while
// writing over the same bytes.
TEST(BoundedCopy, SourceInsideTheDestination) {
  FixedText<10> t("abcdef");
  EXPECT_TRUE(BoundedCopy(t, t.view().substr(2), 10));
  EXPECT_EQ(t, "cdef");
  EXPECT_TRUE(BoundedAppend(t, t.view(), 10));
  EXPECT_EQ(t, "cdefcdef");
}

// --- LeftPart / RightPart ----------------------------------------------------

struct PartCase {
  long n;
  long capacity;
  const char* left;
  const char* right;
};

// Each part is min(n, capacity, 6) characters long for the six-character source, so n=5 with
// capacity 2 gives "ab" from the left and "ef" from the right. A count or capacity of zero or
// below gives an empty result that replaces "old".
TEST(LeftRightPart, TakeTheSmallestOfCountCapacityAndLength) {
  const PartCase cases[] = {
      {3, 100, "abc", "def"}, {6, 100, "abcdef", "abcdef"}, {10, 100, "abcdef", "abcdef"},
      {5, 2, "ab", "ef"},     {0, 100, "", ""},              {-1, 100, "", ""},
      {3, 0, "", ""},         {3, -4, "", ""},
  };
  for (const PartCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "n " << c.n << " capacity " << c.capacity);
    FixedText<100> left("old");
    FixedText<100> right("old");
    LeftPart(left, "abcdef", c.n, c.capacity);
    RightPart(right, "abcdef", c.n, c.capacity);
    EXPECT_EQ(left, c.left);
    EXPECT_EQ(right, c.right);
  }
}

// Here the four-byte buffer is the smallest limit, so both sides take four characters even though
// n and capacity are larger.
TEST(LeftRightPart, NeverMoreThanTheBufferTakes) {
  FixedText<4> left;
  FixedText<4> right;
  LeftPart(left, "abcdef", 10, 1000);
  RightPart(right, "abcdef", 10, 1000);
  EXPECT_EQ(left, "abcd");
  EXPECT_EQ(right, "cdef");
}

// --- GetField ----------------------------------------------------------------

struct FieldCase {
  const char* src;
  int k;
  char delimiter;
  const char* expected;
};

// Fields are numbered from 1, and a number below 1 or past the last field yields empty text. Empty
// fields before, between or after delimiters still count: in "a," field 2 is the empty text after
// the comma, and field 3 does not exist.
TEST(GetField, Table) {
  const FieldCase cases[] = {
      {"P01,P02,P03", 1, ',', "P01"},
      {"P01,P02,P03", 2, ',', "P02"},
      {"P01,P02,P03", 3, ',', "P03"},
      {"P01,P02,P03", 4, ',', ""},
      {"P01,P02,P03", 0, ',', ""},
      {"P01,P02,P03", -1, ',', ""},
      {"a,,c", 2, ',', ""},  // empty fields still count
      {"a,,c", 3, ',', "c"},
      {",x", 1, ',', ""},
      {",x", 2, ',', "x"},
      {"a,", 2, ',', ""},
      {"a,", 3, ',', ""},
      {"", 1, ',', ""},
      {"whole", 1, ',', "whole"},
      {"whole", 2, ',', ""},
      {"-ftd=D:/x.vxo", 2, '=', "D:/x.vxo"},
      {"-ftd=D:/x.vxo", 1, '=', "-ftd"},
      {"aXbxc", 2, 'x', "c"},  // the delimiter is matched exactly
  };
  for (const FieldCase& c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << c.src << "\" k " << c.k);
    FixedText<1000> dst("old");
    GetField(dst, c.src, c.k, c.delimiter, 1000);
    EXPECT_EQ(dst, c.expected);
  }
}

// A field longer than the limit gives an empty result rather than its first characters: "cdef"
// fits a capacity of 4, but "cdefg" does not. The three-byte buffer limits the same way when the
// capacity is larger.
TEST(GetField, FieldLongerThanTheCapacityIsRefusedNotCut) {
  FixedText<1000> dst("old");
  GetField(dst, "ab,cdef,g", 2, ',', 4);
  EXPECT_EQ(dst, "cdef");
  GetField(dst, "ab,cdefg,h", 2, ',', 4);
  EXPECT_EQ(dst, "");

  FixedText<3> small("old");
  GetField(small, "ab,cdef", 2, ',', 1000);  // the buffer is the real limit
  EXPECT_EQ(small, "");
  GetField(small, "ab,cde", 2, ',', 1000);
  EXPECT_EQ(small, "cde");
}

// The source view covers the destination's own text, which the field then replaces.
TEST(GetField, SourceMayBeTheDestination) {
  FixedText<20> t("ab,cd,ef");
  GetField(t, t.view(), 2, ',', 20);
  EXPECT_EQ(t, "cd");
}

TEST(CountChar, CountsEveryOccurrence) {
  EXPECT_EQ(CountChar("a,,c,", ','), 3);
  EXPECT_EQ(CountChar("", ','), 0);
  // A view with an explicit length counts embedded zero bytes at which a C string would stop.
  EXPECT_EQ(CountChar(std::string_view("a\0b\0", 4), '\0'), 2);
}

// --- StripSuffix / FileNameOfPath ---------------------------------------------

TEST(StripSuffix, CutsOnlyFromALongerTextIgnoringCase) {
  // The suffix is cut only when the text is strictly longer than it, so ".key" alone stays, and
  // only one occurrence is cut from "x.vxo.vxo". Every case returns 0, including those that change
  // nothing.
  const struct {
    const char* text;
    const char* suffix;
    const char* expected;
  } cases[] = {
      {"work.KEY", ".key", "work"}, {"a.Key", ".key", "a"},       {".key", ".key", ".key"},
      {"key", ".key", "key"},       {"work.txt", ".key", "work.txt"}, {"a.key", "", "a.key"},
      {"", ".key", ""},             {"x.vxo.vxo", ".vxo", "x.vxo"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.text << " - " << c.suffix);
    FixedText<100> t(c.text);
    EXPECT_EQ(StripSuffix(t, c.suffix), 0);
    EXPECT_EQ(t, c.expected);
    EXPECT_EQ(t.c_str()[t.size()], '\0');
  }
}

// The name is everything after the last '/': a path ending in '/' gives an empty name, and a path
// with no slash is its own name.
TEST(FileNameOfPath, TakesWhatFollowsTheLastSlash) {
  const struct {
    const char* path;
    const char* name;
  } cases[] = {
      {"D:/a/b.txt", "b.txt"}, {"/home/u/x.vxo", "x.vxo"}, {"b.txt", "b.txt"},
      {"/a/", ""},             {"a/b/", ""},               {"/", ""},
      {"", ""},                {"/x", "x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    FixedText<100> dst("old");
    EXPECT_EQ(FileNameOfPath(dst, c.path), 0);
    EXPECT_EQ(dst, c.name);
  }
}

// A name longer than the four-byte buffer returns -1 and leaves the destination untouched; a name
// of exactly four characters fits.
TEST(FileNameOfPath, NameTooLongForTheBufferIsRefused) {
  FixedText<4> dst("old");
  EXPECT_EQ(FileNameOfPath(dst, "/a/abcde"), -1);
  EXPECT_EQ(dst, "old");
  EXPECT_EQ(FileNameOfPath(dst, "/a/abcd"), 0);
  EXPECT_EQ(dst, "abcd");
}

// --- ReplaceUnquotedSpaces / RemoveChar / SanitizeName -------------------------

TEST(ReplaceUnquotedSpaces, QuotedStretchesKeepTheirSpaces) {
  // Each space outside quotes becomes the given character one for one, so two spaces give two
  // commas. Each quote toggles the inside state, so after an odd number of quotes every later
  // space is kept.
  const struct {
    const char* in;
    const char* out;
  } cases[] = {
      {R"(one "a b" two)", R"(one,"a b",two)"},
      {R"(a "b c d)", R"(a,"b c d)"},  // an unmatched quote keeps all later spaces
      {R"("a b" "c d")", R"("a b","c d")"},
      {"a b  c", "a,b,,c"},
      {R"(""x y)", R"(""x,y)"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    FixedText<100> t(c.in);
    EXPECT_EQ(ReplaceUnquotedSpaces(t, ','), 0);
    EXPECT_EQ(t, c.out);
  }
}

// The size check counts only what remains once the character is dropped: the five-byte "\"abc\""
// leaves three bytes, which fit the three-byte buffer.
TEST(RemoveChar, LeavesOutEveryOccurrenceAndRefusesWhatDoesNotFit) {
  const struct {
    const char* src;
    int result;
    const char* dst;
  } cases[] = {
      {R"("abc")", 0, "abc"},       // fits exactly once the quotes are gone
      {R"(a"bcd)", -1, "old"},      // four characters left: too many
      {"abcd", -1, "old"},
      {R"("")", 0, ""},
      {"", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.src);
    FixedText<3> dst("old");
    EXPECT_EQ(RemoveChar(dst, c.src, '"'), c.result);
    EXPECT_EQ(dst, c.dst);
  }
}

TEST(RemoveChar, InPlace) {
  FixedText<20> t(R"("C:/a b/x.exe")");
  EXPECT_EQ(RemoveChar(t, t.view(), '"'), 0);
  EXPECT_EQ(t, "C:/a b/x.exe");
}

// Only ASCII letters, digits, '_' and '-' are kept. Every other byte, including the zero byte and
// bytes above 0x7F, becomes '_' one for one, so the length never changes.
TEST(SanitizeName, ReplacesEverythingButLettersDigitsUnderscoreAndDash) {
  const struct {
    std::string_view in;
    std::string_view out;
  } cases[] = {
      {"my key!", "my_key_"},
      {"Az_09-", "Az_09-"},
      {"\xE9t\xE9", "_t_"},  // high bytes are replaced too
      {"a.b/c", "a_b_c"},
      {std::string_view("a\0b", 3), "a_b"},
      {"", ""},
  };
  for (const auto& c : cases) {
    FixedText<20> t(c.in);
    EXPECT_EQ(SanitizeName(t), 0);
    EXPECT_EQ(t.view(), c.out);
  }
}

// A slash is added only when the directory is non-empty and does not already end in one.
TEST(JoinPath, InsertsOneSlashOnlyWhenNeeded) {
  EXPECT_EQ(JoinPath("", "x.txt"), "x.txt");
  EXPECT_EQ(JoinPath("/a", "x.txt"), "/a/x.txt");
  EXPECT_EQ(JoinPath("/a/", "x.txt"), "/a/x.txt");
}

// Only A-Z and a-z are folded. '[' and '{' or '@' and '`' differ only by the 0x20 bit yet compare
// unequal, as do two high bytes that differ by that same bit.
TEST(IgnoreCase, FoldsAsciiLettersOnly) {
  EXPECT_TRUE(EqualsIgnoreCase("Header_Length=", "header_length="));
  EXPECT_FALSE(EqualsIgnoreCase("abc", "abcd"));
  EXPECT_FALSE(EqualsIgnoreCase("[", "{"));   // differ by the case bit, but are no letters
  EXPECT_FALSE(EqualsIgnoreCase("@", "`"));
  EXPECT_FALSE(EqualsIgnoreCase("\xC9", "\xE9"));
  EXPECT_TRUE(EndsWithIgnoreCase("x.VXO", ".vxo"));
  EXPECT_TRUE(EndsWithIgnoreCase("x", ""));
  EXPECT_FALSE(EndsWithIgnoreCase("o", ".vxo"));
}

// --- Date and time --------------------------------------------------------------

TEST(FormatDateTime, FixedWidthFields) {
  // Each field is zero-padded to a fixed width, giving ten characters for the date and eight for
  // the time.
  const struct {
    LocalTime t;
    const char* date;
    const char* time;
  } cases[] = {
      {{2005, 7, 25, 9, 5, 3}, "2005-07-25", "09:05:03"},
      {{1999, 12, 31, 23, 59, 59}, "1999-12-31", "23:59:59"},
      {{2024, 1, 1, 0, 0, 0}, "2024-01-01", "00:00:00"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDate(c.t), c.date);
    EXPECT_EQ(FormatTime(c.t), c.time);
  }
}

// This test reads the real clock, so only ranges are checked; second may reach 60 to allow for a
// leap second.
TEST(SystemClock, GivesAPlausibleLocalTime) {
  const LocalTime t = SystemClock().Now();
  EXPECT_GE(t.year, 2020);
  EXPECT_GE(t.month, 1);
  EXPECT_LE(t.month, 12);
  EXPECT_GE(t.day, 1);
  EXPECT_LE(t.day, 31);
  EXPECT_LE(t.hour, 23);
  EXPECT_LE(t.minute, 59);
  EXPECT_LE(t.second, 60);
  EXPECT_EQ(FormatDate(t).size(), 10u);
  EXPECT_EQ(FormatTime(t).size(), 8u);
}

}  // namespace
}  // namespace vexo
