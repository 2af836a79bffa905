// The system's default mail client as the Settings dialog offers it: View
// Default Client shows its command, Load Default Client makes it the e-mail
// client command with the fixed switches "/a".
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/ProgramState.h"
#include "base/Translate.h"
#include "base/UserPrompt.h"

namespace vexo {

// The switches Load Default Client always sets, whatever the client's own
// command line held.
inline constexpr std::string_view kDefaultClientSwitches = "/a";

// Load Default Client without a client: English, shown as Tr(kNoDefaultClientText).
inline constexpr std::string_view kNoDefaultClientText = N_("Can't Find Registry Entry For The Default Email Client.");
inline constexpr std::string_view kNoDefaultClientCaption = N_("Cannot Proceed");

struct EmailClientCommand {
  std::string command;
  std::string switches;
};

// A desktop entry's command line (its Exec value) as the e-mail client's
// Command and Switches. The line is split into words as desktop entries
// quote them (double quotes, and a backslash before '"', '`', '$' or '\'
// inside them); every field code ("%u", "%U", "%f", "%F", "%i", "%c", "%k"
// and the rest) is removed and "%%" becomes '%'; a word left empty goes.
// The program is the first word (in double quotes when it holds a space);
// the words after it come before the fixed switches "/a", quoted where they
// hold a space. Nothing when no program is left.
std::optional<EmailClientCommand> ClientFromExecLine(std::string_view exec);

// default_client_cmd = the default mail client's command line, empty when
// there is none or when it is longer than the field.
void ViewDefaultClient(ProgramState& state);

// Takes default_client_cmd as View Default Client left it: when empty (or
// without a program), tells the user and gives nothing; otherwise writes the
// ClientFromExecLine pair to the e-mail client's two settings files at once
// and gives it back.
std::optional<EmailClientCommand> LoadDefaultClient(ProgramState& state, UserPrompt& prompt);

}  // namespace vexo
