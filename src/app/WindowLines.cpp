#include "app/WindowLines.h"

#include <cstdio>

#include "base/FileHelpers.h"
#include "container/FileHeader.h"

namespace vexo {

std::string KeyInForceText(std::string_view key_text, std::string_view key_file) {
  if (key_text.empty()) return "No Key In Force";
  if (!key_file.empty()) return "Key In Force: " + std::string(key_file);
  return "Key In Force: Typed (" + std::to_string(8 * key_text.size()) + " Bits)";
}

std::string ReadableSize(std::int64_t bytes) {
  if (bytes < 0) bytes = 0;
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " Byte" : " Bytes");
  const double b = static_cast<double>(bytes);
  char text[32];
  if (b < 1e6)
    std::snprintf(text, sizeof text, "%.1f KB", b / 1e3);
  else if (b < 1e9)
    std::snprintf(text, sizeof text, "%.1f MB", b / 1e6);
  else
    std::snprintf(text, sizeof text, "%.2f GB", b / 1e9);
  return text;
}

std::string ResultLine(const JobReport& report) {
  if (report.job == kNoJob || report.last_result != JobResult::kOk || report.resulting_path.empty()) return {};
  const std::string& path = report.resulting_path;
  const std::size_t slash = path.find_last_of('/');
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  const std::int64_t length = FileLength64(path);
  if (length < 0) return name;
  return name + " (" + ReadableSize(length) + ")";
}

bool KeyUncheckableFile(std::string_view path) {
  ParsedHeader header;
  if (ReadFileHeader(path, header) != HeaderReadResult::kOk || header.header_length <= 0) return false;
  const std::int64_t length = FileLength64(path);
  return header.pad_length == 0 || length <= static_cast<std::int64_t>(header.header_length);
}

std::string ProgramFailureText(std::string_view program, std::optional<int> exit_status) {
  std::string text(program);
  if (!exit_status) return text + " Could Not Be Started.";
  // The exit statuses every xdg tool documents.
  const char* why = nullptr;
  if (program.starts_with("xdg-")) {
    switch (*exit_status) {
      case 1: why = "Error In Its Command Line"; break;
      case 2: why = "A File It Was Given Does Not Exist"; break;
      case 3: why = "A Program It Needs Could Not Be Found"; break;
      case 4: why = "The Action Failed"; break;
      case 5: why = "No Permission To Read A File It Was Given"; break;
      default: break;
    }
  }
  text += " Failed";
  if (why) text.append(": ").append(why);
  return text + " (Exit Status " + std::to_string(*exit_status) + ").";
}

}  // namespace vexo
