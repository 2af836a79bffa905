// The default mail client's pieces that read outside text: xdg-mime's
// answer, a desktop entry's Exec line, the data-folder variables, and the
// Exec line taken apart into the e-mail client's Command and Switches.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "app/DefaultClient.h"
#include "platform/MailClient.h"

namespace {

using vexo::fuzz::Check;

void CheckHandlerId(std::string_view answer) {
  const std::string id = vexo::MailHandlerId(answer);
  if (id.empty()) return;
  Check(id.ends_with(".desktop") && id.size() > 8, "handler id without .desktop");
  Check(id.find_first_of(std::string_view("/\n\0", 3)) == std::string::npos, "handler id holds '/', a line break or a zero byte");
  Check(answer.find(id) != std::string_view::npos, "handler id not taken from the answer");
}

void CheckClient(std::string_view exec) {
  const auto client = vexo::ClientFromExecLine(exec);
  if (!client) return;
  Check(!client->command.empty(), "a client without a program");
  const bool quoted = client->command.size() >= 2 && client->command.front() == '"' && client->command.back() == '"';
  Check(quoted || client->command.find(' ') == std::string::npos, "a program with a space, unquoted");
  Check(client->switches.ends_with(vexo::kDefaultClientSwitches), "switches without the fixed /a");
  Check(client->command.size() + client->switches.size() <= exec.size() + 8 * (exec.size() + 1),
        "client far longer than its Exec line");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view whole(reinterpret_cast<const char*>(data), size);

  // The whole input as each kind of text.
  CheckHandlerId(whole);
  const std::string exec = vexo::DesktopEntryExec(whole);
  Check(exec.size() <= whole.size(), "Exec value longer than the entry");
  CheckClient(exec);
  CheckClient(whole);

  // The three variables of the data folders.
  FuzzedDataProvider in(data, size);
  const std::string data_home = in.ConsumeRandomLengthString(300);
  const std::string home = in.ConsumeRandomLengthString(300);
  const std::string data_dirs = in.ConsumeRandomLengthString(1000);
  const bool unset_home = in.ConsumeBool();
  for (const std::string& folder :
       vexo::ApplicationFolders(data_home.c_str(), unset_home ? nullptr : home.c_str(), data_dirs.c_str())) {
    Check(folder.starts_with("/") && folder.ends_with("/applications"), "application folder not absolute");
  }
  return 0;
}
