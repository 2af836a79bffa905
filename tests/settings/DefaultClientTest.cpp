#include "app/DefaultClient.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "app/StartUp.h"
#include "support/PromptScript.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

struct ExecCase {
  const char* exec;
  const char* command;   // "" when no client is left
  const char* switches;
};

class ExecLineTest : public ::testing::TestWithParam<ExecCase> {};

TEST_P(ExecLineTest, FieldCodesGoAndTheProgramIsTheFirstWord) {
  const auto client = ClientFromExecLine(GetParam().exec);
  if (*GetParam().command == '\0') {
    EXPECT_FALSE(client) << client->command;
    return;
  }
  ASSERT_TRUE(client);
  EXPECT_EQ(client->command, GetParam().command);
  EXPECT_EQ(client->switches, GetParam().switches);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, ExecLineTest,
    ::testing::Values(
        // Each field code on its own is removed.
        ExecCase{"thunderbird %u", "thunderbird", "/a"}, ExecCase{"thunderbird %U", "thunderbird", "/a"},
        ExecCase{"mail %f", "mail", "/a"}, ExecCase{"mail %F", "mail", "/a"},
        ExecCase{"mail %i", "mail", "/a"}, ExecCase{"mail %c", "mail", "/a"}, ExecCase{"mail %k", "mail", "/a"},
        ExecCase{"mail %d %D %n %N %v %m", "mail", "/a"},
        ExecCase{"evolution %U --component=mail", "evolution", "--component=mail /a"},
        // Inside a word the code goes and the rest of the word stays; %% is a '%'.
        ExecCase{"mail --to=%u --rate=50%%", "mail", "--to= --rate=50% /a"},
        // The words after the program come before the fixed switches.
        ExecCase{"flatpak run org.example.Mail %u", "flatpak", "run org.example.Mail /a"},
        ExecCase{"env MAIL=1 /usr/bin/mail %u", "env", "MAIL=1 /usr/bin/mail /a"},
        // Quoting as desktop entries write it: a program path with a space
        // keeps its quotes; an escaped quote inside them is a quote.
        ExecCase{"\"/opt/Mail Client/bin/mail\" -compose %u", "\"/opt/Mail Client/bin/mail\"", "-compose /a"},
        ExecCase{"mail \"--subject=a b\" %u", "mail", "\"--subject=a b\" /a"},
        ExecCase{"\"/opt/x\\\"y/mail\" %u", "/opt/x\"y/mail", "/a"},
        ExecCase{"/usr/bin/evolution", "/usr/bin/evolution", "/a"},
        // Nothing but field codes, or nothing at all: no client.
        ExecCase{"%u", "", ""}, ExecCase{"", "", ""}, ExecCase{"   ", "", ""}));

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

TEST_F(LoadDefaultClientTest, WritesTheProgramAndSwitchesWithoutFieldCodes) {
  state->default_client_cmd.Assign("\"/opt/Mail Client/mail\" -compose %u");
  const auto client = LoadDefaultClient(*state, prompt);
  ASSERT_TRUE(client);
  EXPECT_EQ(client->command, "\"/opt/Mail Client/mail\"");
  EXPECT_EQ(client->switches, "-compose /a");
  EXPECT_EQ(Get("alternate_email_cmd_base.txt"), "\"/opt/Mail Client/mail\"");
  EXPECT_EQ(Get("alternate_email_cmd_switches.txt"), "-compose /a");
  EXPECT_TRUE(prompt.shown().empty());
}

TEST_F(LoadDefaultClientTest, AnExecLineOfFieldCodesOnlyIsNoClient) {
  state->default_client_cmd.Assign("%U");
  EXPECT_FALSE(LoadDefaultClient(*state, prompt));
  ASSERT_EQ(prompt.shown().size(), 1u);
  EXPECT_EQ(prompt.shown()[0].caption, "Cannot Proceed");
  EXPECT_FALSE(test::TempFolder::Exists(tmp.folder() + "settings/alternate_email_cmd_base.txt"));
}

}  // namespace
}  // namespace vexo
