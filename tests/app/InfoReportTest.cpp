/*
 * Tests for the info report written into the browser text. WriteInfoReport lays out program,
 * environment, command-line and path values, one per line, and ends with a section listing the
 * header fields of the file named as ORIGINAL; InfoHeaderSection builds that section from a path.
 * Helpers build the expected text: a total-length line, the sample header's 13 field lines, blank
 * lines for fields the file never reaches, and ten-digit lengths. BuildFileHeader output is
 * scrambled, so damaged inputs are made by scrambling clear text with ScrambleText and then
 * changing bytes by hand.
 */
#include "app/InfoReport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "cipher/BulkCipher.h"
#include "container/FileHeader.h"
#include "app/StartUp.h"
#include "support/TempFolder.h"
#include "support/SampleHeader.h"

namespace vexo {
namespace {

// The defaults give the header that ExampleFieldLines lists. Passing another nickname or name lets
// a test stretch or alter one field.
HeaderFields ExampleFields(std::string_view nickname = "alpha.key", std::string_view name = "notes.txt") {
  return test::SampleHeaderFields(nickname, name);
}

// The 13 listed lines of that header.
std::string ExampleFieldLines(std::string_view length_digits = "0000000238") {
  // The default digits match the 238-byte size asserted for the default header. Every field line
  // ends in "\r\n".
  return "header_length=" + std::string(length_digits) +
         "\r\n"
         "crc=777\r\n"
         "vexo_ver=1.1.0.1\r\n"
         "vexo_type=7\r\n"
         "pad_length=27\r\n"
         "nickname=alpha.key\r\n"
         "orig_file_name=notes.txt\r\n"
         "orig_file_length=5\r\n"
         "user_name=user\r\n"
         "org_name=org\r\n"
         "user_data=userdata\r\n"
         "enc_date=2005-07-25\r\n"
         "enc_time=18:47:52\r\n";
}

// This line carries the file's total length, not the number of bytes read, as the 2000-byte test
// shows.
std::string LengthLine(std::size_t length) {
  return "\r\nLength Of Designated ORIGINAL File =" + std::to_string(length) + "\r\n";
}

// Each of the 13 fields keeps its line break even when nothing of it is shown, so fields the bytes
// never reach appear as bare "\r\n" lines.
std::string EmptyLines(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "\r\n";
  return lines;
}

// L as the header writes it: ten digits with leading zeros.
std::string TenDigits(std::size_t value) {
  std::string digits = std::to_string(value);
  return std::string(10 - digits.size(), '0') + digits;
}

std::string Scrambled(std::string text) {
  ScrambleText(text);
  return text;
}

struct InfoReportTest : ::testing::Test {
  test::TempFolder tmp;
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();

  // The state as start-up leaves it, VEXOSAFE unset, started from work/.
  void StartWithoutVexosafe() {
    // ResolveFolders runs before ReadCommandLine, in start-up's order. Passing std::nullopt for
    // VEXOSAFE leaves the "Environment Var VEXOSAFE=" line empty.
    std::filesystem::create_directory(tmp.Path("work"));
    const ProcessInputs in{tmp.path() + "/work", std::nullopt,
                           {"/usr/bin/vexosafe", "-ftd=/home/me/a.txt.vxo", "second", "third arg"}};
    ResolveFolders(*state, in);
    ReadCommandLine(*state, in.args);
  }

  // Writes the bytes to file.vxo and returns the section built for that file.
  std::string Section(std::string_view bytes) { return InfoHeaderSection(tmp.WriteFile("file.vxo", bytes)); }
};

TEST_F(InfoReportTest, WithoutOriginalTheReportEndsWithTheHeaderLine) {
  StartWithoutVexosafe();
  state->nickname.Assign("home.key");
  state->nickname_read.Assign("alpha.key");
  state->resulting_path.Assign("/home/me/a.txt");
  state->browser_text.Assign("the help shown before");
  WriteInfoReport(*state);

  const std::string work = tmp.path() + "/work/";
  // The earlier browser text is replaced, not added to. CmdLineInitial quotes the argument that
  // holds a space, while CmdLine joins the raw arguments with commas. Both folders are work/ with
  // a trailing '/', because VEXOSAFE is unset and the program started there.
  EXPECT_EQ(state->browser_text.str(),
            "Vexo Version = 1.1.0.1\r\n"
            "Cipher Engine = " +
                std::string(CipherEngineName(ActiveCipherEngine())) +
                "\r\n"
                "Environment Var VEXOSAFE=\r\n"
            "CmdLineInitial=/usr/bin/vexosafe -ftd=/home/me/a.txt.vxo second \"third arg\"\r\n"
            "CmdLine=/usr/bin/vexosafe,-ftd=/home/me/a.txt.vxo,second,third arg\r\n"
            "CmdLine02=-ftd=/home/me/a.txt.vxo\r\n"
            "CmdLine03=second\r\n"
            "CmdLine04=third arg\r\n"
            "ORIGINAL File=\r\n"
            "RESULTING File=/home/me/a.txt\r\n"
            "NickName=home.key\r\n"
            "NickName Read=alpha.key\r\n"
            "InstallDir=" +
                work +
                "\r\n"
                "CurrentDir=" +
                work +
                "\r\n"
                "Header Of Designated Encrypted File Follows:\r\n");
}

TEST_F(InfoReportTest, APlainOriginalGivesAnEmptySection) {
  StartWithoutVexosafe();
  // The file begins with the header's first field in clear text. It still gives an empty section,
  // because the mark must be found scrambled.
  state->original_path.Assign(tmp.WriteFile("plain.txt", "header_length=0000000238, written in clear\n"));
  WriteInfoReport(*state);
  const std::string report = state->browser_text.str();
  EXPECT_TRUE(report.ends_with("ORIGINAL File=" + state->original_path.str() +
                               "\r\nRESULTING File=\r\nNickName=\r\nNickName Read=\r\nInstallDir=" +
                               state->base_folder.str() + "\r\nCurrentDir=" + state->current_dir.str() +
                               "\r\nHeader Of Designated Encrypted File Follows:\r\n"))
      << report;
}

TEST_F(InfoReportTest, AnEncryptedOriginalListsThirteenHeaderFields) {
  const std::string header = BuildFileHeader(ExampleFields(), 5000);
  ASSERT_EQ(header.size(), 238u);
  // The length line shows 238 + 32 = 270, and the fields come from the header alone.
  const std::string file = header + std::string(32, '\x5a');
  state->original_path.Assign(tmp.WriteFile("notes.txt.vxo", file));
  WriteInfoReport(*state);

  const std::string report = state->browser_text.str();
  const std::string expected = "Header Of Designated Encrypted File Follows:\r\n" + LengthLine(file.size()) +
                               ExampleFieldLines();
  EXPECT_TRUE(report.ends_with(expected)) << report;
  EXPECT_EQ(report.find("enc_zone="), std::string::npos);
}

TEST_F(InfoReportTest, OnlyTheFirstTwoThousandBytesAreReadButTheFullLengthIsShown) {
  const std::string header = BuildFileHeader(ExampleFields(), 5000);
  // Were more than 2000 bytes asked for, the read would not fit its buffer
  // and no section would come out at all.
  const std::string file = header + std::string(1762, 'A') + std::string(40000, '\0');
  EXPECT_EQ(Section(file), LengthLine(file.size()) + ExampleFieldLines());
}

TEST_F(InfoReportTest, AFileShorterThanItsHeaderListsWhatItHolds) {
  const std::string header = BuildFileHeader(ExampleFields(), 5000);
  // 62 characters hold fields 1 to 4; two more start field 5.
  EXPECT_EQ(Section(header.substr(0, 64)), LengthLine(64) +
                                               "header_length=0000000238\r\n"
                                               "crc=777\r\n"
                                               "vexo_ver=1.1.0.1\r\n"
                                               "vexo_type=7\r\n"
                                               "pa\r\n" +
                                               EmptyLines(8));
}

struct Damaged {
  const char* what;
  std::string bytes;
};

TEST_F(InfoReportTest, AnythingNotStartingWithTheScrambledMarkGivesNoSection) {
  std::string one_off = Scrambled("header_length=0000000030,crc=777,");
  // Each case damages or replaces the scrambled mark in one way, and every one must give an empty
  // section.
  one_off[5] = static_cast<char>(one_off[5] + 1);
  std::string zero_in_mark = Scrambled("header_length=0000000030,crc=777,");
  zero_in_mark[13] = '\0';
  const Damaged cases[] = {
      {"empty file", ""},
      {"mark in clear", "header_length=0000000030,crc=777,"},
      {"one byte changed", one_off},
      {"zero byte in the mark", zero_in_mark},
      {"shorter than the mark", Scrambled("header_lengt")},
      {"other field first", Scrambled("crc=777,header_length=0000000030,")},
  };
  for (const Damaged& c : cases) EXPECT_EQ(Section(c.bytes), "") << c.what;
  // A missing file, a folder and an empty path also give an empty section rather than failing.
  EXPECT_EQ(InfoHeaderSection(tmp.Path("missing.vxo")), "");
  EXPECT_EQ(InfoHeaderSection(tmp.path()), "") << "a folder";
  EXPECT_EQ(InfoHeaderSection(""), "");
}

TEST_F(InfoReportTest, TheMarkIsComparedWithoutRegardToCase) {
  // The input is 33 bytes: two fields fit, and 11 blank lines fill fields 3 to 13.
  EXPECT_EQ(Section(Scrambled("HEADER_Length=0000000030,crc=777,")),
            LengthLine(33) + "HEADER_Length=0000000030\r\ncrc=777\r\n" + EmptyLines(11));
}

TEST_F(InfoReportTest, AZeroByteInTheScrambledHeaderEndsTheText) {
  // 0xFC stored at an offset-4 position becomes a zero byte; of four in a
  // row, exactly one stands at such a position.
  const std::string name = "ab\xFC\xFC\xFC\xFC" "cd";
  const std::string header = BuildFileHeader(ExampleFields("alpha.key", name), 5000);
  std::string plain = header;
  UnscrambleText(plain);
  const std::size_t name_at = plain.find("orig_file_name=") + 15;
  // The search starts past "ab" and rounds up to the next multiple of 4. If name_at were 101,
  // zero_at would start at 103 and become 104, so seen_name would be the 3 bytes before it.
  std::size_t zero_at = name_at + 2;
  while (zero_at % 4 != 0) ++zero_at;
  ASSERT_EQ(header[zero_at], '\0');

  const std::string seen_name = name.substr(0, zero_at - name_at);
  std::string expected = LengthLine(header.size() + 32);
  expected += "header_length=" + TenDigits(header.size()) + "\r\n";
  expected += "crc=777\r\nvexo_ver=1.1.0.1\r\nvexo_type=7\r\npad_length=27\r\nnickname=alpha.key\r\n";
  expected += "orig_file_name=" + seen_name + "\r\n";
  expected += EmptyLines(6);  // fields 8 to 13
  // The 32 padding bytes are why the length line shows header.size() + 32.
  EXPECT_EQ(Section(header + std::string(32, 'p')), expected);
}

TEST_F(InfoReportTest, AFieldThatWouldOverfillTheSectionIsSkippedWhole) {
  // A nickname that runs past the 2000 bytes read: field 6 is too long for
  // what is left of the section and is left out; its line break still goes in.
  const std::string nickname(1990, 'n');
  const std::string header = BuildFileHeader(ExampleFields(nickname), 5000);
  const std::string section = Section(header);
  std::string expected = LengthLine(header.size());
  expected += "header_length=" + TenDigits(header.size()) + "\r\n";
  expected += "crc=777\r\nvexo_ver=1.1.0.1\r\nvexo_type=7\r\npad_length=27\r\n";
  // Fields 1 to 5 are listed whole. The 1990-byte nickname leaves field 6 out, and it and fields 7
  // to 13 show as blank lines.
  expected += EmptyLines(8);  // fields 6 to 13
  EXPECT_EQ(section, expected);
}

TEST_F(InfoReportTest, TheLongestPossibleReportFitsTheBrowserWhole) {
  // Every field at its capacity and a full header section.
  state->env_base.Assign(std::string(2000, 'e'));
  state->cmdline_initial.Assign(std::string(3000, 'i'));
  state->cmdline.Assign(std::string(2000, 'c'));
  for (auto& p : state->cmdline_params) p.Assign(std::string(1000, 'p'));
  for (auto* t : {&state->original_path, &state->resulting_path, &state->nickname, &state->nickname_read,
                  &state->current_dir})
    t->Assign(std::string(1000, 'x'));
  state->base_folder.Assign(std::string(2000, 'b'));
  // The report is built with every value at its capacity and a 2000-byte section, and the ASSERT
  // requires it to fit browser_text.
  const std::string report = BuildInfoReport(*state, std::string(2000, 's'));
  ASSERT_LE(report.size(), state->browser_text.kCapacity);
  WriteInfoReport(*state);  // the ORIGINAL path names no file
  // The ORIGINAL path of 'x's names no file, so the written report must equal the build with an
  // empty section.
  EXPECT_EQ(state->browser_text.str(), BuildInfoReport(*state, ""));
}

}  // namespace
}  // namespace vexo
