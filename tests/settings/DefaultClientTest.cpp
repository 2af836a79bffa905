#include "app/DefaultClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/StartUp.h"
#include "support/PromptScript.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

struct SplitCase {
  const char* command;
  const char* program;
};

class ProgramPartTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(ProgramPartTest, Splits) { EXPECT_EQ(DefaultClientProgramPart(GetParam().command), GetParam().program); }

INSTANTIATE_TEST_SUITE_P(
    Commands, ProgramPartTest,
    ::testing::Values(
        // A quoted program path keeps exactly itself, quotes included.
        SplitCase{"\"/opt/Mail Client/bin/mail\" -compose %u", "\"/opt/Mail Client/bin/mail\""},
        SplitCase{"\"C:\\Program Files\\Mail\\mail.exe\" /mailurl:%1", "\"C:\\Program Files\\Mail\\mail.exe\""},
        SplitCase{"\"\" /a", "\"\""},
        // Unquoted: cut at the space before the leftmost space-slash pair.
        SplitCase{"mail.exe /a /b /c", "mail.exe"},
        SplitCase{"env MAIL=1 /usr/bin/mail /x", "env MAIL=1"},
        SplitCase{"mail  /a", "mail "},
        // No pair: the whole text.
        SplitCase{"thunderbird %u", "thunderbird %u"},
        SplitCase{"/usr/bin/evolution", "/usr/bin/evolution"},
        SplitCase{"mail -x/y", "mail -x/y"},
        SplitCase{"", ""},
        // One double quote only counts as unquoted.
        SplitCase{"\"/opt/mail /compose", "\"/opt/mail"},
        SplitCase{"mail \"x", "mail \"x"}));


struct LoadDefaultClientTest : ::testing::Test {
  test::TempFolder tmp;
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
  test::PromptScript prompt{test::PromptScript::kOkBoxesAnswered};
  void SetUp() override { StartUpCore(*state, ProcessInputs{tmp.path(), tmp.folder(), {"vexosafe"}}); }
  std::string Get(const char* name) const { return test::TempFolder::ReadFile(tmp.folder() + "settings/" + name); }
};

TEST_F(LoadDefaultClientTest, NoneFoundTellsTheUserAndWritesNothing) {
  EXPECT_FALSE(LoadDefaultClient(*state, prompt));
  ASSERT_EQ(prompt.shown().size(), 1u);
  EXPECT_EQ(prompt.shown()[0].text, "Can't Find Registry Entry For The Default Email Client.");
  EXPECT_EQ(prompt.shown()[0].caption, "Cannot Proceed");
  EXPECT_EQ(prompt.shown()[0].style, BoxStyle::kOk);
  EXPECT_FALSE(test::TempFolder::Exists(tmp.folder() + "settings/alternate_email_cmd_base.txt"));
}

TEST_F(LoadDefaultClientTest, WritesTheProgramPartAndSlashA) {
  state->default_client_cmd.Assign("\"/opt/Mail Client/mail\" -compose %u");
  const auto client = LoadDefaultClient(*state, prompt);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->command, "\"/opt/Mail Client/mail\"");
  EXPECT_EQ(client->switches, "/a");
  EXPECT_EQ(Get("alternate_email_cmd_base.txt"), "\"/opt/Mail Client/mail\"");
  EXPECT_EQ(Get("alternate_email_cmd_switches.txt"), "/a");
  EXPECT_TRUE(prompt.shown().empty());
}

}  // namespace
}  // namespace vexo
