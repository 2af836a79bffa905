#include "app/Help.h"

#include <array>
#include <string>

#include "base/FileHelpers.h"
#include "base/TextHelpers.h"
#include "platform/Process.h"

namespace vexo {

namespace {

// The one text every Text Browser shows.
constexpr std::uint32_t kBrowserCapacity = 20000;
constexpr long kPathCapacity = 1000;

struct ReadMessage {
  int code;
  std::string_view text;
};

constexpr std::array<ReadMessage, 4> kMiniHelpMessages{{
    {kReadCannotOpen, "Can't Open MiniHelp File, Probably Not Exist."},
    {kReadNoLength, "Error Getting MiniHelp File Length."},
    {kReadFailed, "Error Reading MiniHelp File."},
    {kReadPastEnd, "Reading Requested More Bytes Than File Length."},
}};

}  // namespace

MiniHelpResult ShowMiniHelp(ProgramState& state, UserPrompt& prompt, std::string_view file) {
  std::string path = state.help_folder.str();
  path += file;

  int rc = ReadWholeFile(state.browser_text, path, 0, kBrowserCapacity);
  // A whole read that would not fit reads nothing and still succeeds; the
  // browser would then show whatever it showed last. Show the file's start
  // instead.
  if (rc == kFileOk && FileLength64(path) > static_cast<std::int64_t>(kBrowserCapacity)) {
    rc = ReadWholeFile(state.browser_text, path, kBrowserCapacity, kBrowserCapacity);
  }
  if (rc != kFileOk) {
    for (const ReadMessage& m : kMiniHelpMessages) {
      if (m.code == rc) prompt.MessageBox(m.text, path, BoxStyle::kOk);
    }
    return MiniHelpResult::kFailed;
  }

  if (state.use_notepad != 0) {
    OpenWithAssociatedProgram(path);
    return MiniHelpResult::kOpenedWithProgram;
  }
  return MiniHelpResult::kShowTextBrowser;
}

void ShowMasterHelp(const ProgramState& state) {
  // env_base, not base_folder: with VEXOSAFE unset the page is looked for by
  // its bare name, relative to the working directory.
  std::string path = state.env_base.str();
  path += kMasterHelpFile;
  if (path.size() > static_cast<std::size_t>(kPathCapacity)) return;
  OpenWithAssociatedProgram(path);
}

}  // namespace vexo
