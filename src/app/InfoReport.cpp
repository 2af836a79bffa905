#include "app/InfoReport.h"

#include <span>
#include <string>

#include "cipher/BulkCipher.h"
#include "container/FileHeader.h"
#include "base/FileHelpers.h"
#include "base/TextHelpers.h"

namespace vexo {

namespace {

constexpr long kSectionCapacity = 2000;
constexpr std::int64_t kHeadReadLimit = 2000;
constexpr std::string_view kHeaderMark = "header_length=";
// Fields 1 to 13, header_length= to enc_time=; enc_zone= is not listed.
constexpr int kListedFields = 13;

}  // namespace

std::string InfoHeaderSection(std::string_view path) {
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
  BoundedAppend(section, "Length Of Designated ORIGINAL File =" + std::to_string(length), kSectionCapacity);
  BoundedAppend(section, "\r\n", kSectionCapacity);
  FixedText<kSectionCapacity> field;
  for (int k = 1; k <= kListedFields; ++k) {
    GetField(field, text, k, ',', kSectionCapacity);
    BoundedAppend(section, field.view(), kSectionCapacity);
    BoundedAppend(section, "\r\n", kSectionCapacity);
  }
  return section.str();
}

std::string BuildInfoReport(const ProgramState& s, std::string_view header_section) {
  struct Line {
    std::string_view label;
    std::string_view value;
  };
  const Line lines[] = {
      {"Vexo Version = ", kVersionText},
      {"Cipher Engine = ", CipherEngineName(ActiveCipherEngine())},
      {"Environment Var VEXOSAFE=", s.env_base},
      {"CmdLineInitial=", s.cmdline_initial},
      {"CmdLine=", s.cmdline},
      {"CmdLine02=", s.cmdline_params[1]},
      {"CmdLine03=", s.cmdline_params[2]},
      {"CmdLine04=", s.cmdline_params[3]},
      {"ORIGINAL File=", s.original_path},
      {"RESULTING File=", s.resulting_path},
      {"NickName=", s.nickname},
      {"NickName Read=", s.nickname_read},
      {"InstallDir=", s.base_folder},
      {"CurrentDir=", s.current_dir},
      {"Header Of Designated Encrypted File Follows:", {}},
  };
  std::string report;
  for (const Line& line : lines) {
    report.append(line.label).append(line.value).append("\r\n");
  }
  report.append(header_section);
  return report;
}

void WriteInfoReport(ProgramState& state) {
  std::string report = BuildInfoReport(state, InfoHeaderSection(state.original_path));
  // Only extreme paths and command lines get here; cut rather than lose all.
  if (report.size() > state.browser_text.kCapacity) report.resize(state.browser_text.kCapacity);
  state.browser_text.Assign(report);
}

}  // namespace vexo
