#include "app/DefaultClient.h"

#include <vector>

#include "base/TextHelpers.h"
#include "base/Translate.h"
#include "platform/MailClient.h"
#include "settings/Settings.h"

namespace vexo {

namespace {

// The words of an Exec value, its quoting undone.
std::vector<std::string> ExecWords(std::string_view exec) { return SplitQuotedWords(exec, true); }

// A word without its field codes; "%%" is a '%'.
std::string WithoutFieldCodes(const std::string& word) {
  std::string out;
  for (std::size_t i = 0; i < word.size(); ++i) {
    if (word[i] != '%' || i + 1 == word.size()) {
      out += word[i];
      continue;
    }
    if (word[i + 1] == '%') out += '%';
    ++i;  // any other letter after '%' is a field code: both go
  }
  return out;
}

std::string Quoted(const std::string& word) {
  return word.find(' ') == std::string::npos ? word : "\"" + word + "\"";
}

}  // namespace

std::optional<EmailClientCommand> ClientFromExecLine(std::string_view exec) {
  std::vector<std::string> words;
  for (const std::string& w : ExecWords(exec)) {
    std::string kept = WithoutFieldCodes(w);
    if (!kept.empty()) words.push_back(std::move(kept));
  }
  if (words.empty()) return std::nullopt;
  EmailClientCommand client{Quoted(words[0]), {}};
  for (std::size_t i = 1; i < words.size(); ++i) client.switches += Quoted(words[i]) + " ";
  client.switches += kDefaultClientSwitches;
  return client;
}

void ViewDefaultClient(ProgramState& state) {
  state.default_client_cmd.Clear();
  // A command too long for the field is not cut into a different command.
  state.default_client_cmd.Assign(FindDefaultMailClient());
}

std::optional<EmailClientCommand> LoadDefaultClient(ProgramState& state, UserPrompt& prompt) {
  const std::optional<EmailClientCommand> client = ClientFromExecLine(state.default_client_cmd.view());
  if (!client) {
    prompt.MessageBox(Tr(kNoDefaultClientText), Tr(kNoDefaultClientCaption), BoxStyle::kOk);
    return std::nullopt;
  }
  SaveText(state, TextSetting::kAlternateEmailCmdBase, client->command);
  SaveText(state, TextSetting::kAlternateEmailCmdSwitches, client->switches);
  return client;
}

}  // namespace vexo
