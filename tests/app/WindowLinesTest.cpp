/*
 * Tests the text helpers behind the window's lines: the key-in-force line, byte sizes, the result
 * line, whether a file's key can be checked, and how a failed helper program is described. Each
 * case compares the produced string or flag exactly. Where a helper reads the disk, real files are
 * made in a temporary folder.
 */
#include "app/WindowLines.h"

#include <gtest/gtest.h>

#include "app/RequestCycle.h"
#include "support/SampleHeader.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

TEST(WindowLines, KeyInForceSaysWhichKeyOrNone) {
  struct Case {
    const char* key;
    const char* file;
    const char* text;
  };
  // Typed keys count eight bits per character: "Sesame42" has 8 characters, so 64 bits. A file
  // name is shown instead only when a key is present.
  const Case cases[] = {
      {"", "", "No Key In Force"},
      {"", "home.key", "No Key In Force"},  // a file name left behind is no key
      {"Sesame42", "home.key", "Key In Force: home.key"},
      {"Sesame42", "", "Key In Force: Typed (64 Bits)"},
      {"a", "", "Key In Force: Typed (8 Bits)"},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyInForceText(c.key, c.file), c.text) << c.key << " " << c.file;
  // 64 characters times 8 gives 512 bits, the largest key the encrypt request accepts.
  EXPECT_EQ(KeyInForceText(std::string(64, 'k'), ""), "Key In Force: Typed (512 Bits)");
}

// Units step by 1000. For example, 482311 shows as 482.3 KB. 96 << 20 is 100663296 bytes and shows
// as 100.7 MB. Gigabytes carry two decimals, and negatives read as zero.
TEST(WindowLines, SizesReadAsPeopleSayThem) {
  const std::pair<std::int64_t, const char*> cases[] = {
      {-5, "0 Bytes"},      {0, "0 Bytes"},          {1, "1 Byte"},           {999, "999 Bytes"},
      {1000, "1.0 KB"},     {482311, "482.3 KB"},    {999'949, "999.9 KB"},   {1'000'000, "1.0 MB"},
      {96 << 20, "100.7 MB"}, {2'000'000'500, "2.00 GB"},
  };
  for (const auto& [bytes, text] : cases) EXPECT_EQ(ReadableSize(bytes), text) << bytes;
}

TEST(WindowLines, TheResultNamesTheJobsOwnResultingFile) {
  test::TempFolder tmp;
  JobReport report;
  EXPECT_EQ(ResultLine(report), "");  // no job yet
  report.job = kEncryptJob;
  // 2400 bytes on disk give the 2.4 KB shown after the name.
  report.resulting_path = tmp.WriteFile("report.pdf.vxo", std::string(2400, 'x'));
  EXPECT_EQ(ResultLine(report), "report.pdf.vxo (2.4 KB)");
  report.last_result = JobResult::kWriteFailed;
  EXPECT_EQ(ResultLine(report), "");  // a failed job wrote nothing
  report.last_result = JobResult::kOk;
  // The path names a file that was never written, so no size can be read for it.
  report.resulting_path = tmp.Path("gone.txt");
  EXPECT_EQ(ResultLine(report), "gone.txt");  // removed since: the name alone
}

TEST(WindowLines, AFileOfWholeBlocksOrNoBlockCannotCheckTheKey) {
  test::TempFolder tmp;
  HeaderFields fields = test::SampleHeaderFields();
  // The same fields are built twice, once with the sample's pad length and once with zero, to give
  // a padded header and a whole-block header.
  const std::string padded = BuildFileHeader(fields, 5000);
  fields.pad_length = 0;
  const std::string whole = BuildFileHeader(fields, 5000);
  struct Case {
    const char* name;
    std::string bytes;
    bool unchecked;
  };
  // A whole-block body, or a header with no body after it, cannot check the key. Text that is not
  // a header at all is not flagged.
  const Case cases[] = {
      {"padded.vxo", padded + std::string(32, 'x'), false},
      {"whole.vxo", whole + std::string(64, 'x'), true},
      {"empty.vxo", padded, true},
      {"plain.txt", "not an encrypted file at all", false},
  };
  for (const Case& c : cases) EXPECT_EQ(KeyUncheckableFile(tmp.WriteFile(c.name, c.bytes)), c.unchecked) << c.name;
  // A file that cannot be opened is not flagged either.
  EXPECT_FALSE(KeyUncheckableFile(tmp.Path("missing.vxo")));

  // The Decryption Status report of such a file says so under its name.
  ProgramState state;
  state.original_path.Assign(tmp.Path("whole.vxo"));
  state.nickname.Assign("alpha.key");
  // The note must sit between the file name and the key lines, so the whole prefix must be found
  // at position 0.
  const std::string text = BuildDecryptionStatusReport(state).text;
  EXPECT_EQ(text.find("The Following File Has Been Loaded For Decryption:\r\n" + tmp.Path("whole.vxo") +
                      "\r\n\r\n" + std::string(kKeyUncheckedNote) + "\r\n\r\nA Key Has Been Loaded"),
            0u);
  state.original_path.Assign(tmp.Path("padded.vxo"));
  // The padded file can check the key, so its report carries no note.
  EXPECT_EQ(BuildDecryptionStatusReport(state).text.find(kKeyUncheckedNote), std::string::npos);
}

TEST(WindowLines, AFailedProgramIsNamedWithHowItFailed) {
  const std::tuple<const char*, std::optional<int>, const char*> cases[] = {
      {"xdg-open", std::nullopt, "xdg-open Could Not Be Started."},
      {"xdg-open", 3, "xdg-open Failed: A Program It Needs Could Not Be Found (Exit Status 3)."},
      {"xdg-email", 4, "xdg-email Failed: The Action Failed (Exit Status 4)."},
      {"xdg-open", 143, "xdg-open Failed (Exit Status 143)."},
      {"thunderbird", 3, "thunderbird Failed (Exit Status 3)."},  // only the xdg tools' statuses have words
  };
  // Only the xdg tools' statuses 3 and 4 get words. Any other program or status shows the bare
  // number, and no status at all means the program never started.
  for (const auto& [program, status, text] : cases) EXPECT_EQ(ProgramFailureText(program, status), text);
}

}  // namespace
}  // namespace vexo
