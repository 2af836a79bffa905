// The default mail client's pieces that read outside text: xdg-mime's
// answer, a desktop entry's Exec line, the data-folder variables, and the
// split of a client's command line into its program part.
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

void CheckProgramPart(std::string_view command) {
  const std::string part = vexo::DefaultClientProgramPart(command);
  Check(command.starts_with(part), "program part is not a prefix of the command");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view whole(reinterpret_cast<const char*>(data), size);

  // The whole input as each kind of text.
  CheckHandlerId(whole);
  const std::string exec = vexo::DesktopEntryExec(whole);
  Check(exec.size() <= whole.size(), "Exec value longer than the entry");
  CheckProgramPart(exec);
  CheckProgramPart(whole);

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
