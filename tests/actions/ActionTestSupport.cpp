/*
 * Builds the helpers the action tests share: start-up inputs rooted in a temporary folder, a
 * recording shell script with a reader that waits for its output, and a PATH override undone on
 * destruction. It also supplies hostile names, the canary search and a byte escaper for messages.
 * The recorder writes a `.part` file and renames it, so WaitForRecord sees only a finished record,
 * then deletes it for the next run. RecordOf lays bytes out the way the script writes them, so
 * tests compare records directly.
 */
#include "ActionTestSupport.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace vexo::test {

ProcessInputs BaseFolderAt(const TempFolder& tmp) {
  ProcessInputs in;
  in.working_dir = tmp.path();
  in.vexosafe = tmp.folder();
  in.args = {"vexosafe"};
  return in;
}

ArgRecorder::ArgRecorder(const TempFolder& tmp, const std::string& name)
    : program_(tmp.Path(name)), record_(program_ + ".args") {
  std::filesystem::create_directories(std::filesystem::path(program_).parent_path());
  // printf '%s\0' per argument keeps names holding spaces or line breaks apart; the mv publishes
  // the record in one step.
  tmp.WriteFile(name,
                "#!/bin/sh\n"
                "for a in \"$@\"; do printf '%s\\0' \"$a\"; done > '" +
                    record_ + ".part'\n/bin/mv '" + record_ + ".part' '" + record_ + "'\n");
  chmod(program_.c_str(), 0755);
}

std::optional<std::string> ArgRecorder::WaitForRecord(int timeout_ms) const {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // Polls every 5 ms; past the deadline it gives nothing back and leaves any late record in place.
  while (!HasRecord()) {
    if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::string bytes = TempFolder::ReadFile(record_);
  // Removing the record makes the next call wait for a new run instead of rereading this one.
  std::remove(record_.c_str());
  return bytes;
}

bool ArgRecorder::HasRecord() const { return TempFolder::Exists(record_); }

// Example: {"/x", "a"} gives "/x\0a\0"; an empty list gives "", the record of a run without
// arguments.
std::string RecordOf(const std::vector<std::string>& args) {
  std::string bytes;
  for (const std::string& a : args) {
    bytes += a;
    bytes += '\0';
  }
  return bytes;
}

ScopedPath::ScopedPath(const std::string& value) {
  // saved_ stays empty when PATH was unset, so the destructor unsets PATH rather than setting it
  // to an empty value.
  if (const char* old = std::getenv("PATH")) saved_ = old;
  setenv("PATH", value.c_str(), 1);
}

ScopedPath::~ScopedPath() {
  if (saved_)
    setenv("PATH", saved_->c_str(), 1);
  else
    unsetenv("PATH");
}

std::vector<std::string> HostileNames(const std::string& canary_folder) {
  const std::string c = canary_folder + "CANARY";
  return {
      "/data/plain-name.txt",
      "/data/with space/two  spaces.txt",
      "/data/say \"hi\".txt",
      "/data/it's here.txt",
      "/data/x; touch " + c + "1",
      "/data/$(touch " + c + "2).vxo",
      "/data/`touch " + c + "3`.vxo",
      "/data/*",
      "-rf",
      "/data/line one\nline two.txt",
      "/data/caf\xC3\xA9-\xFF\x80.vxo",
      "'; touch " + c + "4; '",
      "\"; touch " + c + "5; \"",
      "x\\'; touch " + c + "6 #",
      "$HOME ${PATH} \\ \t|& > " + c + "7",
      "",
      "/data/[resulting] and [original].txt",
      // Harmless to one shell; a second one (bash arithmetic, eval, sh -c)
      // runs what the subscript or the broken quote holds.
      "a[$(touch " + c + "8)]",
      "x'; touch " + c + "9; '",
  };
}

std::vector<std::string> CanariesIn(const std::string& canary_folder) {
  std::vector<std::string> found;
  std::error_code ec;
  // With `ec`, a missing folder yields an empty list instead of throwing.
  for (const auto& entry : std::filesystem::directory_iterator(canary_folder, ec)) {
    const std::string name = entry.path().filename().string();
    // A prefix test: "CANARY3" counts, "xCANARY" does not.
    if (name.rfind("CANARY", 0) == 0) found.push_back(name);
  }
  return found;
}

std::string Visible(std::string_view bytes) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (const char ch : bytes) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\n') {
      out += "\\n";
    } else if (c == '\\') {
      out += "\\\\";
    } else if (c >= 32 && c < 127) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

}  // namespace vexo::test
