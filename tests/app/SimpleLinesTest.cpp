/*
 * Checks the text helpers behind the simple window: how a typed key is judged, which line says
 * what is still missing, the wording of buttons and file lines, and the free name picked when both
 * files are kept. Each test is a table of inputs with the exact string or substring expected.
 * MissingLine is also called after a key file is written to the keys folder, so the result it
 * gives depends on what is on disk at each call.
 */
#include "app/SimpleLines.h"

#include <gtest/gtest.h>

#include <set>

#include "keys/KeyStore.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

TEST(SimpleLines, TypedKeysAreJudgedAsTheRulesSay) {
  struct Case {
    std::string key;
    bool refused;
    int bad_at;
    const char* says;  // found in the problem, or the strength line
  };
  // bad_at is a zero-based character index, while the message counts from one: "Sesame42 " gives 8
  // and "(Character 9)". The two-byte é counts once, giving 1. A key that is too long has no bad
  // character, so bad_at is -1. For the empty key, finding "" matches any line.
  const Case cases[] = {
      {"", false, -1, ""},
      {"Ab1", false, -1, "Strength: About 18 Bits, Weak"},
      {"Sesame42", false, -1, "Strength: About 48 Bits, Fair"},
      {"Sesame42Sesame", false, -1, "Strength: About 84 Bits, Good"},
      {std::string(64, 'k'), false, -1, "Strength: About 384 Bits, Strong"},
      {"ab c", true, 2, "A Space (Character 3) Is Not Allowed"},
      {"key!", true, 3, "\"!\" (Character 4) Is Not Allowed"},
      // A character of several bytes counts once, and is shown whole.
      {"k\xC3\xA9y\xC3\xA9", true, 1, "\"\xC3\xA9\" (Character 2)"},
      {"Sesame42 ", true, 8, "(Character 9)"},
      {std::string(65, 'k'), true, -1, "At Most 64 Characters (512 Bits): This One Has 65."},
  };
  for (const Case& c : cases) {
    const TypedKeyJudgement judged = JudgeTypedKey(c.key);
    EXPECT_EQ(judged.refused, c.refused) << c.key;
    EXPECT_EQ(judged.bad_at, c.bad_at) << c.key;
    const std::string& line = c.refused ? judged.problem : judged.strength;
    EXPECT_NE(line.find(c.says), std::string::npos) << c.key << ": " << line;
  }
}

TEST(SimpleLines, TheMissingLineNamesTheFirstThingMissing) {
  test::TempFolder keys;
  SimpleInputs in;
  EXPECT_EQ(MissingLine(in), "Choose A File");
  in.files_chosen = true;
  EXPECT_EQ(MissingLine(in), "Type A Key");
  in.key = "ab c";
  EXPECT_NE(MissingLine(in).find("Is Not Allowed"), std::string::npos);
  in.key = "Sesame42";
  // With needs_again false a single typed key is enough.
  EXPECT_EQ(MissingLine(in), "");  // decrypting: typed once
  in.needs_again = true;
  EXPECT_EQ(MissingLine(in), "Type The Key Again");
  in.key_again = "Sesame43";
  EXPECT_EQ(MissingLine(in), "The Two Keys Differ");
  in.key_again = "Sesame42";
  EXPECT_EQ(MissingLine(in), "");
  in.save_as = "work";
  // Saving under a nickname needs a keys folder, even once both keys match.
  EXPECT_EQ(MissingLine(in), "Keys Cannot Be Saved: The Keys Folder Is Not In Use");
  const std::string folder = keys.folder();
  in.keys_folder = folder;
  EXPECT_EQ(MissingLine(in), "");
  keys.WriteFile("work.key", "taken");
  // The file is created after keys_folder is set, so MissingLine checks the disk itself rather
  // than a cached list.
  EXPECT_EQ(MissingLine(in), "A Key Is Already Saved As 'work': Choose Another NickName");
}

TEST(SimpleLines, ThePrimaryButtonNamesTheJob) {
  EXPECT_EQ(PrimaryText(kEncryptJob, "report.pdf", 1), "Encrypt report.pdf");
  EXPECT_EQ(PrimaryText(kDecryptJob, "", 4), "Decrypt 4 Files");
  EXPECT_EQ(PrimaryText(kEncryptJob, "", 0), "Encrypt");
  // 2300000 bytes shown as 2.3 MB, which is a decimal megabyte.
  EXPECT_EQ(FilesLine(4, 2300000), "4 Files, 2.3 MB");
  EXPECT_EQ(SavedKeyLoadedLine("work.key"), "Key 'work' Loaded From Your Saved Keys");
}

TEST(SimpleLines, KeepBothFindsTheFirstFreeName) {
  struct Case {
    JobCode job;
    const char* original;
    std::set<std::string> taken;
    const char* path;
  };
  const Case cases[] = {
      {kEncryptJob, "/d/report.pdf", {}, "/d/report.pdf.vxo"},
      {kEncryptJob, "/d/report.pdf", {"/d/report.pdf.vxo"}, "/d/report (2).pdf.vxo"},
      {kEncryptJob, "/d/report.pdf", {"/d/report.pdf.vxo", "/d/report (2).pdf.vxo"}, "/d/report (3).pdf.vxo"},
      {kDecryptJob, "/d/report.pdf.vxo", {"/d/report.pdf"}, "/d/report (2).pdf"},
      {kEncryptJob, "/d/notes", {"/d/notes.vxo"}, "/d/notes (2).vxo"},
      // A leading dot starts no extension; a dot in a folder's name is no extension.
      {kEncryptJob, "/d/.profile", {"/d/.profile.vxo"}, "/d/.profile (2).vxo"},
      {kEncryptJob, "/d.x/notes", {"/d.x/notes.vxo"}, "/d.x/notes (2).vxo"},
  };
  for (const Case& c : cases) {
    // KeepBothPath asks the lambda whether each candidate is taken. The suffix goes before the
    // extension, and " (2)" is the first one tried.
    EXPECT_EQ(KeepBothPath(c.job, c.original, [&c](const std::string& p) { return c.taken.count(p) != 0; }), c.path)
        << c.original;
  }
}

}  // namespace
}  // namespace vexo
