// The system's default mail client as the Settings dialog offers it: View
// Default Client shows its command, Load Default Client makes it the e-mail
// client command with the fixed switches "/a".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/ProgramState.h"
#include "base/UserPrompt.h"

namespace vexo {

// The switches Load Default Client always sets, whatever the client's own
// command line held.
inline constexpr std::string_view kDefaultClientSwitches = "/a";

inline constexpr std::string_view kNoDefaultClientText = "Can't Find Registry Entry For The Default Email Client.";
inline constexpr std::string_view kNoDefaultClientCaption = "Cannot Proceed";

// The program part of a client's command line. With two double quotes or
// more, the text up to and including the second one (a quoted program path
// keeps its quotes). Otherwise the text before the leftmost space that is
// directly followed by '/', or the whole text when there is none.
std::string DefaultClientProgramPart(std::string_view command);

// default_client_cmd = the default mail client's command line, empty when
// there is none or when it is longer than the field.
void ViewDefaultClient(ProgramState& state);

struct EmailClientCommand {
  std::string command;
  std::string switches;
};

// Takes default_client_cmd as View Default Client left it: when empty, tells
// the user and gives nothing; otherwise writes the program part and "/a" to
// the e-mail client's two settings files at once and gives them back.
std::optional<EmailClientCommand> LoadDefaultClient(ProgramState& state, UserPrompt& prompt);

}  // namespace vexo
