/*
 * Backs the fuzz helpers. Fail prints and aborts; TempFolder creates a uniquely named folder with
 * mkdtemp and removes it, with everything inside, when destroyed. WriteBytes truncates a file,
 * rewrites it, and aborts on any write error. The two fakes answer message boxes and list lookups
 * without any window.
 */
#include "FuzzSupport.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

namespace vexo::fuzz {

void Fail(const char* what) {
  std::fprintf(stderr, "fuzz property failed: %s\n", what);
  std::abort();
}

TempFolder::TempFolder(std::string_view tag) {
  std::error_code ec;
  std::string pattern = (std::filesystem::temp_directory_path(ec) / "vexo-fuzz-").string();
  if (ec) Fail("no temporary folder");
  pattern.append(tag).append("-XXXXXX");
  // mkdtemp rewrites the trailing XXXXXX in the string's own buffer, so afterwards pattern holds
  // the created name.
  if (mkdtemp(pattern.data()) == nullptr) Fail("cannot create a temporary folder");
  path_ = pattern + "/";
}

TempFolder::~TempFolder() {
  std::error_code ec;
  // The error_code overload means a failed removal does not throw from the destructor.
  std::filesystem::remove_all(path_, ec);
}

void WriteBytes(const std::string& path, std::span<const std::uint8_t> bytes) {
  WriteBytes(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

void WriteBytes(const std::string& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  // Checking the stream after close also catches errors from the final flush.
  if (!out) Fail("cannot write a temporary file");
}

BoxResult QuietPrompt::Show(PromptId, std::string_view, std::string_view, BoxStyle style) {
  ++boxes;
  // Only the two OK styles get kOk; every other style is answered kNo.
  return style == BoxStyle::kOk || style == BoxStyle::kOkExclamation ? BoxResult::kOk : BoxResult::kNo;
}

bool FakeKeyView::ListItemText(int index, std::string& text) const {
  if (index < 0 || static_cast<std::size_t>(index) >= items.size()) return false;
  text = items[static_cast<std::size_t>(index)];
  return true;
}

}  // namespace vexo::fuzz
