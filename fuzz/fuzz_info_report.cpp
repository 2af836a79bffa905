// The Info report over the head of the ORIGINAL file: the input is that
// file's content (the report reads at most its first 2,000 bytes).
#include <cstdint>
#include <memory>
#include <string>

#include "FuzzSupport.h"
#include "app/InfoReport.h"

namespace {

using vexo::fuzz::Check;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const vexo::fuzz::TempFolder folder("info");
  const std::string path = folder.path() + "original.vxo";
  vexo::fuzz::WriteBytes(path, std::span<const std::uint8_t>(data, size));

  const std::string section = vexo::InfoHeaderSection(path);
  Check(section.size() <= 2000, "header section over 2000 characters");
  if (!section.empty()) {
    Check(section.starts_with("\r\nLength Of Designated ORIGINAL File =" + std::to_string(size) + "\r\n"),
          "header section's first lines");
    Check(section.ends_with("\r\n"), "header section's last line");
  }

  // The whole report, with the file's bytes also standing in for the texts
  // that come from the command line.
  auto state = std::make_unique<vexo::ProgramState>();
  state->original_path.Assign(path);
  const std::string_view text(reinterpret_cast<const char*>(data), std::min<std::size_t>(size, 1000));
  state->cmdline.Assign(text);
  state->nickname_read.Assign(text);
  vexo::WriteInfoReport(*state);
  const std::string report = vexo::BuildInfoReport(*state, section);
  Check(state->browser_text.view() == std::string_view(report).substr(0, state->browser_text.kCapacity),
        "browser text differs from the report");
  Check(report.ends_with(section), "report does not end with the header section");
  return 0;
}
