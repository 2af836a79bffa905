#include "app/InfoReport.h"

#include <span>
#include <string>

#include "cipher/BulkCipher.h"
#include "container/FileHeader.h"
#include "base/FileHelpers.h"
#include "base/TextHelpers.h"
#include "base/Translate.h"

namespace vexo {

namespace {

constexpr long kSectionCapacity = 2000;
constexpr std::int64_t kHeadReadLimit = 2000;
constexpr std::string_view kHeaderMark = "header_length=";
// Fields 1 to 13, header_length= to enc_time=; enc_zone= is not listed.
constexpr int kListedFields = 13;

}  // namespace

std::string InfoHeaderSection(std::string_view path, std::string_view length_label) {
  if (path.empty() || FileExists(path, "") != 1) return {};
  const std::int64_t length = FileLength64(path);
  if (length < 0) return {};  // not a regular file

  // Wanted 0 reads the whole file, which for an empty file is nothing.
  const std::int64_t wanted = length < kHeadReadLimit ? length : kHeadReadLimit;
  FixedText<kSectionCapacity> head;
  if (ReadWholeFile(head, path, static_cast<std::uint32_t>(wanted), kSectionCapacity) != ReadResult::kOk) return {};

  // The head is taken as text: it ends at its first zero byte.
  std::string text(head.view().substr(0, head.view().find('\0')));
  UnscrambleText(std::span<char>(text.data(), text.size()));
  if (text.size() < kHeaderMark.size() || !EqualsIgnoreCase(text.substr(0, kHeaderMark.size()), kHeaderMark)) {
    return {};
  }

  // Every piece goes in whole or not at all; one that would not fit is
  // skipped and the next is tried.
  FixedText<kSectionCapacity> section;
  BoundedAppend(section, "\r\n", kSectionCapacity);
  BoundedAppend(section, std::string(length_label) + std::to_string(length), kSectionCapacity);
  BoundedAppend(section, "\r\n", kSectionCapacity);
  FixedText<kSectionCapacity> field;
  for (int k = 1; k <= kListedFields; ++k) {
    GetField(field, text, k, ',', kSectionCapacity);
    BoundedAppend(section, field.view(), kSectionCapacity);
    BoundedAppend(section, "\r\n", kSectionCapacity);
  }
  return section.str();
}

std::string InfoHeaderSection(std::string_view path) { return InfoHeaderSection(path, kInfoLengthLabel); }

std::string BuildInfoReport(const ProgramState& s, std::string_view header_section) {
  struct Line {
    std::string_view label;
    std::string_view value;
  };
  // Each label is followed at once by its value.
  const Line lines[] = {
      // TRANSLATORS: a label of the Info report; the program's version follows.
      {_("Vexo Version = "), kVersionText},
      // TRANSLATORS: a label of the Info report; the name of the cipher's code in use follows.
      {_("Cipher Engine = "), CipherEngineName(ActiveCipherEngine())},
      // TRANSLATORS: a label of the Info report; VEXOSAFE is the name of a
      // setting of the environment: keep it as it is. Its value follows.
      {_("Environment Var VEXOSAFE="), s.env_base},
      // TRANSLATORS: a label of the Info report; the command line the program was started with follows.
      {_("CmdLineInitial="), s.cmdline_initial},
      // TRANSLATORS: a label of the Info report; the command line, its fields split by commas, follows.
      {_("CmdLine="), s.cmdline},
      // TRANSLATORS: a label of the Info report; the second field of the command line follows.
      {_("CmdLine02="), s.cmdline_params[1]},
      // TRANSLATORS: a label of the Info report; the third field of the command line follows.
      {_("CmdLine03="), s.cmdline_params[2]},
      // TRANSLATORS: a label of the Info report; the fourth field of the command line follows.
      {_("CmdLine04="), s.cmdline_params[3]},
      {_("ORIGINAL File="), s.original_path},
      {_("RESULTING File="), s.resulting_path},
      {_("NickName="), s.nickname},
      // TRANSLATORS: a label of the Info report; the nickname named in the ORIGINAL file's header follows.
      {_("NickName Read="), s.nickname_read},
      // TRANSLATORS: a label of the Info report; the program's base folder follows.
      {_("InstallDir="), s.base_folder},
      // TRANSLATORS: a label of the Info report; the working folder follows.
      {_("CurrentDir="), s.current_dir},
      {_("Header Of Designated Encrypted File Follows:"), {}},
  };
  std::string report;
  for (const Line& line : lines) {
    report.append(line.label).append(line.value).append("\r\n");
  }
  report.append(header_section);
  return report;
}

void WriteInfoReport(ProgramState& state) {
  std::string report = BuildInfoReport(state, InfoHeaderSection(state.original_path, Tr(kInfoLengthLabel)));
  // Only extreme paths and command lines get here; cut rather than lose all.
  if (report.size() > state.browser_text.kCapacity) report.resize(state.browser_text.kCapacity);
  state.browser_text.Assign(report);
}

}  // namespace vexo
