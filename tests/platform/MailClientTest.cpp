/*
 * Tests the steps that find the desktop's default mail command. MailHandlerId cleans up the answer
 * to the xdg-mime mailto query, and ApplicationFolders lists the applications folders from the XDG
 * data variables. DesktopEntryExec pulls the Exec value out of an entry's text, and
 * FindDefaultMailClient chains these steps together. The end-to-end fixture points PATH, HOME and
 * the XDG variables at a temporary tree and writes an xdg-mime script into its bin folder, so each
 * test controls the handler name and the entry files. An empty string means no client was found at
 * some step.
 */
#include "platform/MailClient.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "StandIns.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

using test::TempFolder;

// Raw xdg-mime output and the handler id expected from it.
struct IdCase {
  const char* output;
  const char* id;
};

class MailHandlerIdTest : public ::testing::TestWithParam<IdCase> {};

TEST_P(MailHandlerIdTest, TakesTheFirstEntryName) { EXPECT_EQ(MailHandlerId(GetParam().output), GetParam().id); }

// Only the first name counts, cut at a newline or ';' and trimmed of spaces and CR; a bare
// '.desktop', a name without that suffix, or one holding path parts gives an empty id.
INSTANTIATE_TEST_SUITE_P(Answers, MailHandlerIdTest,
                         ::testing::Values(IdCase{"thunderbird.desktop\n", "thunderbird.desktop"},
                                           IdCase{"  org.gnome.Evolution.desktop \r\n", "org.gnome.Evolution.desktop"},
                                           IdCase{"a.desktop;b.desktop;\n", "a.desktop"},
                                           IdCase{"mail.desktop\nother.desktop\n", "mail.desktop"},
                                           IdCase{"", ""}, IdCase{"\n", ""}, IdCase{".desktop\n", ""},
                                           IdCase{"mailer\n", ""}, IdCase{"../../etc/x.desktop\n", ""}));

TEST(ApplicationFoldersTest, UserDataFirstThenSystemData) {
  // With XDG_DATA_HOME unset, the user folder is HOME plus .local/share/applications; with
  // XDG_DATA_DIRS unset, the two usual system folders follow.
  EXPECT_EQ(ApplicationFolders(nullptr, "/home/me", nullptr),
            (std::vector<std::string>{"/home/me/.local/share/applications", "/usr/local/share/applications",
                                      "/usr/share/applications"}));
  // Trailing slashes are dropped, empty and relative entries in the list are skipped, and the
  // user's data folder still comes first.
  EXPECT_EQ(ApplicationFolders("/data/", "/home/me", "/a:relative/b::/c//"),
            (std::vector<std::string>{"/data/applications", "/a/applications", "/c/applications"}));
  // Empty strings count as unset for the system list, while an empty HOME gives no user folder at
  // all.
  EXPECT_EQ(ApplicationFolders("", "", ""),
            (std::vector<std::string>{"/usr/local/share/applications", "/usr/share/applications"}));
}

// Desktop entry text and the Exec value expected from it.
struct ExecCase {
  const char* text;
  const char* exec;
};

class DesktopEntryExecTest : public ::testing::TestWithParam<ExecCase> {};

TEST_P(DesktopEntryExecTest, ReadsExecOfTheEntryGroup) { EXPECT_EQ(DesktopEntryExec(GetParam().text), GetParam().exec); }

INSTANTIATE_TEST_SUITE_P(
    Entries, DesktopEntryExecTest,
    ::testing::Values(
        ExecCase{"[Desktop Entry]\nName=Mail\nExec=mailer %u\n", "mailer %u"},
        ExecCase{"# comment\n[Desktop Entry]\r\nTryExec=mailer\r\nExec = \"/opt/My Mail/mailer\" -c %u \r\n",
                 "\"/opt/My Mail/mailer\" -c %u"},
        ExecCase{"[Desktop Entry]\nName=Mail\n[Desktop Action Compose]\nExec=mailer -compose\n", ""},
        ExecCase{"[Desktop Action Compose]\nExec=mailer -compose\n[Desktop Entry]\nExec=mailer\n", "mailer"},
        ExecCase{"Exec=outside\n[Desktop Entry]\nExec[de]=lokal\nExec=mailer\nExec=second\n", "mailer"},
        ExecCase{"[Desktop Entry]\nExec=mail\\sclient \"a\\\\\\\\b\" \\x\n", "mail client \"a\\\\b\" \\x"},
        ExecCase{"[Desktop Entry]\nName=No command\n", ""}, ExecCase{"", ""}));

struct DefaultMailClientTest : ::testing::Test {
  // Restores these variables after each test, since SetUp rewrites every one of them.
  test::SavedEnvironment env{{"PATH", "HOME", "XDG_DATA_HOME", "XDG_DATA_DIRS", "XDG_CONFIG_HOME"}};
  TempFolder tmp;

  // Builds a tree where bin holds the only programs on PATH, data is the user's data folder, and
  // sys1 then sys2 are the system folders in search order.
  void SetUp() override {
    for (const char* sub : {"bin", "home", "config", "data/applications", "sys1/applications", "sys2/applications"})
      std::filesystem::create_directories(tmp.Path(sub));
    setenv("PATH", tmp.Path("bin").c_str(), 1);
    setenv("HOME", tmp.Path("home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", tmp.Path("config").c_str(), 1);
    setenv("XDG_DATA_HOME", tmp.Path("data").c_str(), 1);
    setenv("XDG_DATA_DIRS", (tmp.Path("sys1") + ":" + tmp.Path("sys2")).c_str(), 1);
  }
  // The stand-in answers the query for the mailto handler, and only it.
  void Handler(const std::string& id) {
    test::WriteScript(tmp, "bin/xdg-mime",
                      "[ \"$1 $2 $3\" = 'query default x-scheme-handler/mailto' ] || exit 1\necho '" + id + "'\n");
  }
  // Writes a minimal application entry whose Exec line is exec as given.
  void Entry(const std::string& where, const std::string& exec) {
    tmp.WriteFile(where, "[Desktop Entry]\nType=Application\nName=Test Mail\nExec=" + exec + "\n");
  }
};

TEST_F(DefaultMailClientTest, ReadsTheHandlersCommand) {
  Handler("vexo-test-mail.desktop");
  // Only the second system folder holds the entry at first, so the search has to go past data and
  // sys1 to find it.
  Entry("sys2/applications/vexo-test-mail.desktop", "system-mailer %u");
  EXPECT_EQ(FindDefaultMailClient(), "system-mailer %u");
  // The user's own entry wins over the system's.
  Entry("data/applications/vexo-test-mail.desktop", "\"/opt/Test Mail/mailer\" -compose %u");
  EXPECT_EQ(FindDefaultMailClient(), "\"/opt/Test Mail/mailer\" -compose %u");
}

TEST_F(DefaultMailClientTest, DashedNameMayBeASubfolder) {
  // The id's dashes may stand for folder separators, so vexo-test-mail.desktop is found at
  // vexo/test/mail.desktop under an applications folder.
  Handler("vexo-test-mail.desktop");
  std::filesystem::create_directories(tmp.Path("sys1/applications/vexo/test"));
  Entry("sys1/applications/vexo/test/mail.desktop", "nested-mailer");
  EXPECT_EQ(FindDefaultMailClient(), "nested-mailer");
}

TEST_F(DefaultMailClientTest, DashedNameNeverClimbsOutOfTheApplicationsFolder) {
  // sys1/applications/../../evil.desktop would be tmp/evil.desktop.
  Entry("evil.desktop", "evil-mailer");
  // Turning the dashes into slashes would give ../../evil.desktop; the lookup must refuse that
  // path rather than leave the applications folder.
  EXPECT_EQ(FindDesktopEntry("..-..-evil.desktop", {tmp.Path("sys1/applications")}), "");
  Handler("..-..-evil.desktop");
  // With the same id coming from xdg-mime, the full search must also come back empty.
  EXPECT_EQ(FindDefaultMailClient(), "");
}

TEST_F(DefaultMailClientTest, EmptyWhenAnythingIsMissing) {
  // Each step adds one missing piece, so every early exit is reached in turn: no xdg-mime, an
  // empty answer, no entry file, an entry without Exec, then a failed query.
  EXPECT_EQ(FindDefaultMailClient(), "") << "no xdg-mime";
  Handler("");
  EXPECT_EQ(FindDefaultMailClient(), "") << "no handler";
  Handler("vexo-test-mail.desktop");
  EXPECT_EQ(FindDefaultMailClient(), "") << "no entry";
  tmp.WriteFile("data/applications/vexo-test-mail.desktop", "[Desktop Entry]\nName=Broken\n");
  EXPECT_EQ(FindDefaultMailClient(), "") << "no Exec";
  // The script prints a valid id but exits 2, so its output must be thrown away even though a
  // matching entry with Exec exists.
  test::WriteScript(tmp, "bin/xdg-mime", "echo vexo-test-mail.desktop\nexit 2\n");
  Entry("data/applications/vexo-test-mail.desktop", "mailer");
  EXPECT_EQ(FindDefaultMailClient(), "") << "a failed query";
}

}  // namespace
}  // namespace vexo
