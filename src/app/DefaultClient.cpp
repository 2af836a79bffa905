#include "app/DefaultClient.h"

#include "platform/MailClient.h"
#include "settings/Settings.h"

namespace vexo {

std::string DefaultClientProgramPart(std::string_view command) {
  int quotes = 0;
  for (std::size_t i = 0; i < command.size(); ++i) {
    if (command[i] == '"' && ++quotes == 2) return std::string(command.substr(0, i + 1));
  }
  // The leftmost space-slash pair: everything from there on is switches.
  for (std::size_t i = 1; i < command.size(); ++i) {
    if (command[i] == '/' && command[i - 1] == ' ') return std::string(command.substr(0, i - 1));
  }
  return std::string(command);
}

void ViewDefaultClient(ProgramState& state) {
  state.default_client_cmd.Clear();
  // A command too long for the field is not cut into a different command.
  state.default_client_cmd.Assign(FindDefaultMailClient());
}

std::optional<EmailClientCommand> LoadDefaultClient(ProgramState& state, UserPrompt& prompt) {
  if (state.default_client_cmd.empty()) {
    prompt.MessageBox(kNoDefaultClientText, kNoDefaultClientCaption, BoxStyle::kOk);
    return std::nullopt;
  }
  EmailClientCommand client{DefaultClientProgramPart(state.default_client_cmd.view()),
                            std::string(kDefaultClientSwitches)};
  SaveText(state, TextSetting::kAlternateEmailCmdBase, client.command);
  SaveText(state, TextSetting::kAlternateEmailCmdSwitches, client.switches);
  return client;
}

}  // namespace vexo
