#include "app/Help.h"

#include <array>
#include <string>

#include "base/FileHelpers.h"
#include "base/TextHelpers.h"
#include "base/Translate.h"

namespace vexo {

namespace {

// The one text every Text Browser shows.
constexpr std::uint32_t kBrowserCapacity = 20000;

struct ReadMessage {
  ReadResult code;
  std::string_view text;
};

// Shown with the help file's path as the caption.
constexpr std::array<ReadMessage, 4> kMiniHelpMessages{{
    {ReadResult::kCannotOpen, N_("Can't Open MiniHelp File, Probably Not Exist.")},
    {ReadResult::kNoLength, N_("Error Getting MiniHelp File Length.")},
    {ReadResult::kFailed, N_("Error Reading MiniHelp File.")},
    {ReadResult::kPastEnd, N_("Reading Requested More Bytes Than File Length.")},
}};

constexpr std::string_view kMasterHelpMissingText = N_("Can't Open Master Help File, Probably Not Exist.");

}  // namespace

std::string HelpFilePath(const ProgramState& state, std::string_view file) {
  // No help folder (a refused base folder) is no reason to look in the
  // working directory.
  std::string own;
  if (!state.help_folder.empty()) {
    own = state.help_folder.str();
    own += file;
    if (FileExists(own, "") == 1) return own;
  }
  for (const std::string& folder : state.help_fallbacks) {
    std::string candidate = folder + std::string(file);
    if (FileExists(candidate, "") == 1) return candidate;
  }
  if (own.empty() && !state.help_fallbacks.empty()) return state.help_fallbacks.front() + std::string(file);
  return own;
}

MiniHelpResult ShowMiniHelp(ProgramState& state, UserPrompt& prompt, std::string_view file, std::string& path) {
  path = HelpFilePath(state, file);

  ReadResult rc = ReadWholeFile(state.browser_text, path, 0, kBrowserCapacity);
  // A whole read that would not fit reads nothing and still succeeds; the
  // browser would then show whatever it showed last. Show the file's start
  // instead.
  if (rc == ReadResult::kOk && FileLength64(path) > static_cast<std::int64_t>(kBrowserCapacity)) {
    rc = ReadWholeFile(state.browser_text, path, kBrowserCapacity, kBrowserCapacity);
  }
  if (rc != ReadResult::kOk) {
    for (const ReadMessage& m : kMiniHelpMessages) {
      if (m.code == rc) prompt.MessageBox(Tr(m.text), path, BoxStyle::kOk);
    }
    return MiniHelpResult::kFailed;
  }
  if (state.use_notepad != 0) return MiniHelpResult::kOpenWithProgram;
  // The browser shows the text in the user's language, paragraph by
  // paragraph; the English stays when the translation would not fit.
  const std::string translated = TrParagraphs(state.browser_text.view());
  if (translated.size() <= kBrowserCapacity) state.browser_text.Assign(translated);
  return MiniHelpResult::kShowTextBrowser;
}

std::string FindMasterHelp(const ProgramState& state, UserPrompt& prompt) {
  // env_base, not base_folder: with VEXOSAFE unset the page is looked for by
  // its bare name, relative to the working directory, first.
  std::string own = state.env_base.str();
  own += kMasterHelpFile;
  if (own.size() <= static_cast<std::size_t>(kPathCapacity) && FileExists(own, "") == 1) return own;
  for (const std::string& folder : state.help_fallbacks) {
    std::string candidate = folder + std::string(kMasterHelpFile);
    if (FileExists(candidate, "") == 1) return candidate;
  }
  prompt.MessageBox(Tr(kMasterHelpMissingText), own, BoxStyle::kOk);
  return {};
}

std::optional<std::string> ReadHelpPage(const std::string& path) { return ReadSmallFile(path, 1 << 20); }

}  // namespace vexo
