/*
 * Tests the scrambled text header at the head of an encrypted file. BuildFileHeader writes
 * "key=value," pieces, led by a ten-digit length field, within a byte budget. ParseHeaderLength
 * reads that length back, and GetHeaderField takes one value from a given byte count.
 * ParseFileHeader and ReadFileHeader gather the main values into a ParsedHeader, and
 * ReadHeaderField reads one value from a file on disk. The helpers unscramble built headers so
 * that expectations can be written as plain text. The cases cover round trips, the repeating
 * scramble offsets, bytes that scramble to zero, budgets too small, commas in values, short or
 * foreign bytes and out-of-range numbers.
 */
#include <gtest/gtest.h>

#include <string>

#include "container/FileHeader.h"
#include "base/FileHelpers.h"
#include "support/TempFolder.h"
#include "support/SampleHeader.h"
#include "JobTestSupport.h"

namespace vexo {
namespace {

using test::AsBytes;

// The sample fields give pad 27, nickname alpha.key, name notes.txt and length 5, as the expected
// text of the first test shows.
HeaderFields NotesFields() { return test::SampleHeaderFields(); }

// Takes its argument by value, so the caller's scrambled header is left as it was and only the
// copy is unscrambled.
std::string Plain(std::string scrambled) {
  UnscrambleText(scrambled);
  return scrambled;
}

// Fields count from 1 in header order: 1 header_length, 5 pad_length, 6 nickname, 7
// orig_file_name, 10 org_name, 13 enc_time, 14 enc_zone. The count passed is the whole header, so
// only the header's own bytes bound the search.
std::string Field(std::string_view header, int k) {
  FixedText<1000> value;
  GetHeaderField(AsBytes(header), header.size(), k, value, 1000);
  return value.str();
}

TEST(FileHeader, NotesHeaderHas238Characters) {
  const std::string header = BuildFileHeader(NotesFields(), 5000);
  EXPECT_EQ(Plain(header),
            "header_length=0000000238,crc=777,vexo_ver=1.1.0.1,vexo_type=7,pad_length=27,nickname=alpha.key,"
            "orig_file_name=notes.txt,orig_file_length=5,user_name=user,org_name=org,user_data=userdata,"
            "enc_date=2005-07-25,enc_time=18:47:52,enc_zone=zone,");
  // The length counts the whole header, its own 25-byte length field included, and the scrambled
  // bytes hold it without any unscrambling by the caller.
  EXPECT_EQ(ParseHeaderLength(AsBytes(header)), 238);
  EXPECT_EQ(Field(header, 5), "27");
  EXPECT_EQ(Field(header, 6), "alpha.key");
  EXPECT_EQ(Field(header, 13), "18:47:52");
}

TEST(FileHeader, LengthDigitsAreRightAlignedInTheTenDigitField) {
  HeaderFields f = NotesFields();
  f.name = "";
  // The first build with an empty name gives the base size; a name of 1234 minus that size then
  // makes the total exactly 1234.
  const std::size_t without_name = BuildFileHeader(f, 5000).size();
  const std::string name(1234 - without_name, 'n');
  f.name = name;
  const std::string header = BuildFileHeader(f, 5000);
  ASSERT_EQ(header.size(), 1234u);
  // "header_length=" is 14 characters, the ten digits and the comma make 25, and 1234 is
  // zero-filled on the left to 0000001234.
  EXPECT_EQ(Plain(header).substr(0, 25), "header_length=0000001234,");
  EXPECT_EQ(ParseHeaderLength(AsBytes(header)), 1234);
}

TEST(FileHeader, ScrambleOffsetsRepeatFourThreeTwoOne) {
  // Scrambling adds 4, 3, 2, 1 by position, repeating, so a+4, b+3 and c+2 all give e.
  std::string abc = "abc";
  ScrambleText(abc);
  EXPECT_EQ(abc, "eee");
  UnscrambleText(abc);
  EXPECT_EQ(abc, "abc");

  std::string five = "aaaaa";
  ScrambleText(five);
  EXPECT_EQ(five, "edcbe");  // the fifth byte takes 4 again

  // 0xFF plus 4 is 0x103, which keeps only its low byte, 0x03; the other three give 0x02, 0x01 and
  // 0x00.
  std::string high = "\xFF\xFF\xFF\xFF";  // wraps mod 256
  ScrambleText(high);
  EXPECT_EQ(high, std::string("\x03\x02\x01\x00", 4));
}

TEST(FileHeader, HighBytesInTheNameGiveZeroBytesAndStillReadBack) {
  HeaderFields f = NotesFields();
  f.name = "";
  const std::string plain = Plain(BuildFileHeader(f, 5000));
  // Adding 15 skips "orig_file_name=". The name starts at the same place once it is filled in,
  // because the length field always has ten digits.
  const std::size_t start = plain.find("orig_file_name=") + 15;
  // The byte at position i scrambles to zero when it is 0xFC + i mod 4.
  std::string name;
  // Position i gets the offset 4 minus i mod 4, so 0xFC plus i mod 4 reaches 0x100 and wraps to
  // zero, e.g. 0xFC at position 0 and 0xFD at position 1.
  for (std::size_t i = start; i < start + 8; ++i) name.push_back(static_cast<char>(0xFC + i % 4));
  f.name = name;

  const std::string header = BuildFileHeader(f, 5000);
  // Exactly eight zero bytes show that no byte outside the name scrambles to zero here.
  EXPECT_EQ(std::count(header.begin(), header.end(), '\0'), 8);
  // The length still counts the zero bytes, so reading does not stop at the first zero byte.
  EXPECT_EQ(ParseHeaderLength(AsBytes(header)), static_cast<std::int32_t>(header.size()));
  EXPECT_EQ(Field(header, 7), name);
  EXPECT_EQ(Field(header, 6), "alpha.key");
  EXPECT_EQ(Field(header, 14), "zone");
}

TEST(FileHeader, PieceThatDoesNotFitIsLeftOutWhole) {
  HeaderFields f = NotesFields();
  f.nickname = "";
  // 50 characters fit with the first three fields; "vexo_type=7," and
  // "pad_length=27," would not, "nickname=," just does; nothing after it.
  const std::string header = BuildFileHeader(f, 60);
  EXPECT_EQ(Plain(header), "header_length=0000000060,crc=777,vexo_ver=1.1.0.1,nickname=,");
  // Without room for the length field the rest still goes in piece by
  // piece; such a header is no header, but nothing is ever cut.
  const std::string tiny = Plain(BuildFileHeader(f, 10));
  // With a budget of 10 the 25-byte length field is left out, yet the whole budget is still kept.
  EXPECT_LE(tiny.size(), 10u);
  // rfind from position 0 only tests whether the text starts with the prefix.
  EXPECT_EQ(tiny.rfind("header_length=", 0), std::string::npos);
}

TEST(FileHeader, EmptyValuesReadBackEmpty) {
  HeaderFields f = NotesFields();
  f.nickname = "";
  f.org = "";
  const std::string header = BuildFileHeader(f, 5000);
  // An empty value reads back as an empty string and leaves the fields after it (pad 27) in place.
  EXPECT_EQ(Field(header, 6), "");
  EXPECT_EQ(Field(header, 10), "");
  EXPECT_EQ(Field(header, 5), "27");
}

TEST(FileHeader, CommaInTheNameLeavesTheFieldsReadersUse) {
  HeaderFields f = NotesFields();
  f.name = "a,b.txt";
  const std::string header = BuildFileHeader(f, 5000);
  EXPECT_EQ(ParseHeaderLength(AsBytes(header)), static_cast<std::int32_t>(header.size()));
  EXPECT_EQ(Field(header, 5), "27");
  EXPECT_EQ(Field(header, 6), "alpha.key");
  // The reader splits at every comma, so the name reads as "a". Fields before the name and the
  // length field are unaffected.
  EXPECT_EQ(Field(header, 7), "a");
}

TEST(FileHeader, FieldsComeOnlyFromTheBytesGiven) {
  const std::string header = BuildFileHeader(NotesFields(), 5000);
  // A count past the bytes held is cut to them; a short count hides the rest.
  EXPECT_EQ(Field(header.substr(0, 90), 6), "alpha");
  FixedText<100> value;
  GetHeaderField(AsBytes(header), 100000, kNicknameField, value, 100);
  EXPECT_EQ(value, "alpha.key");
  // 80 bytes end before the value starts, so the value is emptied; the "alpha.key" from the call
  // before is not kept.
  GetHeaderField(AsBytes(header), 80, kNicknameField, value, 100);
  EXPECT_EQ(value, "");
  // A capacity of 5 is below the 9 characters of alpha.key, so the value comes back empty rather
  // than cut.
  GetHeaderField(AsBytes(header), header.size(), kNicknameField, value, 5);  // longer than the capacity
  EXPECT_EQ(value, "");
}

TEST(FileHeader, ParseHeaderLengthOfShortOrForeignBytes) {
  const std::string header = BuildFileHeader(NotesFields(), 5000);
  // All ten digits lie within 24 bytes, so the missing comma does not matter; at 20 bytes only six
  // digits remain and the result is 0.
  EXPECT_EQ(ParseHeaderLength(AsBytes(header).first(24)), 238);  // digits present, comma missing
  EXPECT_EQ(ParseHeaderLength(AsBytes(header).first(20)), 0);    // "header_length=000000"
  EXPECT_EQ(ParseHeaderLength(AsBytes(header).first(10)), 0);
  EXPECT_EQ(ParseHeaderLength({}), 0);
  std::string foreign = "just some plain text file";
  EXPECT_EQ(ParseHeaderLength(AsBytes(foreign)), 0);
}

TEST(FileHeader, ParseHeaderNumber) {
  const struct {
    std::string_view text;
    std::int32_t value;
  } cases[] = {
      {"0000000238", 238}, {"27", 27},        {"-3", -3}, {"", 0},           {"abc", 0},
      {"12x", 12},         {"-", 0},          {"+5", 0},  {"2147483647", 2147483647},
      {"2147483648", -1},  {"9999999999", -1}, {"-2147483649", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseHeaderNumber(c.text), c.value) << c.text;
}

class ReadHeaderFieldTest : public ::testing::Test {
 protected:
  test::TempFolder dir_;
  // Both start as "old", so each test shows that the call overwrites them, with an empty text
  // where nothing applies.
  FixedText<1000> value_{"old"};
  FixedText<1000> error_{"old"};
};

TEST_F(ReadHeaderFieldTest, MissingFile) {
  EXPECT_EQ(ReadHeaderField(value_, dir_.Path("none.vxo"), kNicknameField, 1000, error_, 1000),
            ReadResult::kCannotOpen);
  EXPECT_EQ(value_, "");
  EXPECT_EQ(error_, "Does File Exist? Error Trying To Read-Open Encrypted File To Obtain NickName In Header");
}

TEST_F(ReadHeaderFieldTest, NicknameOfAnEncryptedFile) {
  const std::string header = BuildFileHeader(NotesFields(), 5000);
  const std::string path = dir_.WriteFile("notes.txt.vxo", header + std::string(4000, 'x'));
  EXPECT_EQ(ReadHeaderField(value_, path, kNicknameField, 1000, error_, 1000), ReadResult::kOk);
  EXPECT_EQ(value_, "alpha.key");
  EXPECT_EQ(error_, "");
}

TEST_F(ReadHeaderFieldTest, FileShorterThanItsHeaderGivesWhatItHolds) {
  const std::string header = BuildFileHeader(NotesFields(), 5000);
  const std::string path = dir_.WriteFile("short.vxo", header.substr(0, 12));
  // A file too short to hold a header is still kOk with an empty value; it is not treated as an
  // open error.
  EXPECT_EQ(ReadHeaderField(value_, path, kNicknameField, 1000, error_, 1000), ReadResult::kOk);
  EXPECT_EQ(value_, "");
  const std::string empty = dir_.WriteFile("empty.vxo", "");
  EXPECT_EQ(ReadHeaderField(value_, empty, kNicknameField, 1000, error_, 1000), ReadResult::kOk);
  EXPECT_EQ(value_, "");
}

// ------------------------------------------------------------ parsed header

TEST(ParsedHeader, ParseOfBuildGivesTheFieldsBack) {
  const HeaderFields f = NotesFields();
  const std::string header = BuildFileHeader(f, 5000);
  // Payload bytes after the header are ignored, because the header's own length bounds the fields.
  const ParsedHeader h = ParseFileHeader(AsBytes(header + "payload bytes after the header"));
  EXPECT_EQ(h.header_length, 238);
  EXPECT_EQ(h.pad_length, f.pad_length);
  EXPECT_EQ(h.nickname, f.nickname);
  EXPECT_EQ(h.name, f.name);
  EXPECT_EQ(h.original_length, f.length);
  EXPECT_EQ(h.version, f.version);
  EXPECT_EQ(h.date, f.date);
  EXPECT_EQ(h.time, f.time);

  // Long names and bytes that scramble to zero come back too.
  HeaderFields g = NotesFields();
  // The offsets cycle through 4, 3, 2, 1, so one in every four of these 0xFC bytes scrambles to
  // zero.
  const std::string name(900, '\xFC');
  g.name = name;
  g.nickname = "";
  // 2000000500 lies below 2147483647, so it still fits the 32-bit field.
  g.length = 2000000500;
  const ParsedHeader back = ParseFileHeader(AsBytes(BuildFileHeader(g, 5000)));
  EXPECT_EQ(back.name, name);
  EXPECT_EQ(back.nickname, "");
  EXPECT_EQ(back.original_length, 2000000500);
}

// What a damaged or foreign head reads as. Nothing past header_length is a
// field, and a head that is no header has no fields at all.
TEST(ParsedHeader, DamagedHeads) {
  const std::string good = BuildFileHeader(NotesFields(), 5000);
  auto scrambled = [](std::string plain) {
    ScrambleText(plain);
    return plain;
  };
  // A header of these fields whose length field tells its true length.
  auto whole = [&](const std::string& fields) {
    // The length counts the 25-byte length field plus the fields, e.g. 108 bytes of fields give
    // 133.
    const std::string digits = std::to_string(25 + fields.size());
    return scrambled("header_length=" + std::string(10 - digits.size(), '0') + digits + "," + fields);
  };
  const struct {
    const char* name;
    std::string head;
    std::int32_t header_length;
    std::int32_t pad_length;
    std::string nickname;
    std::int32_t original_length;
  } cases[] = {
      {"empty", "", 0, 0, "", 0},
      {"plain text", "just some plain text file, not a header", 0, 0, "", 0},
      {"cut in the length field", good.substr(0, 20), 0, 0, "", 0},
      {"cut in the nickname", good.substr(0, 90), 238, 27, "alpha", 0},
      {"length points inside the pad field", scrambled("header_length=0000000066,crc=1,vexo_ver=1,vexo_type=1,"
                                                       "pad_length=27,nickname=k,orig_file_length=5,"),
       66, 2, "", 0},
      {"negative length", scrambled("header_length=-000000001,crc=,vexo_ver=,vexo_type=1,pad_length=5,"), -1, 0,
       "", 0},
      {"length out of range", scrambled("header_length=9999999999,crc=,vexo_ver=,vexo_type=1,pad_length=5,"), -1,
       0, "", 0},
      {"numbers out of range",
       whole("crc=,vexo_ver=,vexo_type=1,pad_length=99999999999,nickname=n,orig_file_name=a,"
             "orig_file_length=-99999999999,"),
       133, -1, "n", -1},
      {"nickname over the value capacity",
       whole("crc=,vexo_ver=,vexo_type=1,pad_length=3,nickname=" + std::string(1001, 'n') +
             ",orig_file_name=a,orig_file_length=4,"),
       1112, 3, "", 4},
  };
  for (const auto& c : cases) {
    // In "length points inside the pad field", length 66 covers bytes 0 to 65, and the pad value
    // begins at byte 65, so only "2" is read and nothing after it.
    const ParsedHeader h = ParseFileHeader(AsBytes(c.head));
    EXPECT_EQ(h.header_length, c.header_length) << c.name;
    EXPECT_EQ(h.pad_length, c.pad_length) << c.name;
    EXPECT_EQ(h.nickname, c.nickname) << c.name;
    EXPECT_EQ(h.original_length, c.original_length) << c.name;
  }
}

TEST_F(ReadHeaderFieldTest, ReadFileHeaderTellsWhyItCouldNotRead) {
  ParsedHeader h;
  EXPECT_EQ(ReadFileHeader(dir_.Path("none.vxo"), h), HeaderReadResult::kCannotOpen);
  EXPECT_EQ(h.header_length, 0);

  const std::string header = BuildFileHeader(NotesFields(), 5000);
  // Only the head is read, however long the file.
  const std::string path = dir_.WriteFile("notes.txt.vxo", header + std::string(20000, 'x'));
  // The same ParsedHeader is reused; reading the empty file below resets header_length from 238 to
  // 0, so each read overwrites it whole.
  ASSERT_EQ(ReadFileHeader(path, h), HeaderReadResult::kOk);
  EXPECT_EQ(h.nickname, "alpha.key");
  EXPECT_EQ(h.header_length, 238);
  ASSERT_EQ(ReadFileHeader(dir_.WriteFile("empty.vxo", ""), h), HeaderReadResult::kOk);
  EXPECT_EQ(h.header_length, 0);
}

}  // namespace
}  // namespace vexo
