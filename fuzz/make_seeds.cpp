// Writes the seed corpus of every fuzz target under the folder given:
//   fuzz_make_seeds fuzz/corpus
// The file seeds come from the program's own writers (the encrypt job, the
// Key dialog's save); the others are laid out the way FuzzedDataProvider
// reads them, so they stay readable: each string ends with "\" and a line
// break, and the numbers sit at the very end, last-read first.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "container/FileHeader.h"
#include "container/FileJob.h"
#include "app/KeyHandlers.h"

namespace {

using vexo::fuzz::Check;

class SeedWriter {
 public:
  SeedWriter& String(std::string_view s) {
    for (const char c : s) head_ += c == '\\' ? std::string_view("\\\\") : std::string_view(&c, 1);
    head_ += "\\\n";
    return *this;
  }
  SeedWriter& Raw(std::string_view s) {
    head_ += s;
    return *this;
  }
  // Numbers in the order the target reads them.
  SeedWriter& Byte(std::uint8_t b) {
    tail_.push_back(static_cast<char>(b));
    return *this;
  }
  SeedWriter& U16(std::uint16_t v) { return Byte(static_cast<std::uint8_t>(v >> 8)).Byte(static_cast<std::uint8_t>(v)); }
  SeedWriter& I32(std::int32_t v) {
    const std::uint32_t u = static_cast<std::uint32_t>(v) - static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::min());
    for (int shift = 24; shift >= 0; shift -= 8) Byte(static_cast<std::uint8_t>(u >> shift));
    return *this;
  }
  std::string Finish() const { return head_ + std::string(tail_.rbegin(), tail_.rend()); }

 private:
  std::string head_;
  std::string tail_;
};

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class QuietListener final : public vexo::JobListener {
 public:
  void OnJobProgress(std::int64_t, std::int64_t) override {}
};

// A real encrypted file of a short text, as the encrypt job writes it.
std::string EncryptedFile(const vexo::fuzz::TempFolder& work) {
  const std::string plain = "Hello, world!\n";
  vexo::fuzz::WriteBytes(work.path() + "hello.txt", plain);
  vexo::JobInput input;
  input.original_path = work.path() + "hello.txt";
  input.resulting_path = work.path() + "hello.txt.vxo";
  input.key_text = std::string("Secret42") + std::string(56, '0');
  input.nickname = "home.key";
  input.original_name = "hello.txt";
  input.original_length = static_cast<std::int32_t>(plain.size());
  QuietListener listener;
  const vexo::fuzz::FixedClock clock;
  Check(vexo::RunEncryptJob(input, listener, clock).result() == vexo::JobResult::kOk, "encrypt job");
  return ReadAll(input.resulting_path);
}

// A key file saved by the Key dialog's code, checked by loading it back.
// The header records the key file's path, so the keys folder is given
// relative to the work folder: the seed then holds "keys/home.key" and
// nothing of the machine it was made on.
std::string SavedKeyFile(const vexo::fuzz::TempFolder& work, std::string_view key) {
  std::filesystem::current_path(work.path());
  const std::string keys = "keys/";
  std::filesystem::create_directories(keys);
  std::filesystem::remove(keys + "home.key");
  auto state = std::make_unique<vexo::ProgramState>();
  Check(vexo::LoadMasterKeyConstant(*state, std::nullopt) == vexo::MasterKeySource::kDefault, "master key");
  state->keys_folder.Assign(keys);
  vexo::BuildMasterKeyText(*state);
  vexo::fuzz::QuietPrompt prompt;
  vexo::fuzz::FakeKeyView view;
  view.m_keyShown = key;
  view.m_nicknameTyped = "home";
  const vexo::fuzz::FixedClock clock;
  Check(vexo::SaveKeyFile(*state, prompt, view, clock) == vexo::KeyStoreResult::kOk, "key save");

  auto loaded = std::make_unique<vexo::ProgramState>();
  Check(vexo::LoadMasterKeyConstant(*loaded, std::nullopt) == vexo::MasterKeySource::kDefault, "master key");
  loaded->keys_folder.Assign(keys);
  vexo::BuildMasterKeyText(*loaded);
  loaded->auto_key_load = 1;
  loaded->nickname_read.Assign("home.key");
  Check(vexo::LoadKeyFile(*loaded, prompt, view) == vexo::KeyStoreResult::kOk && loaded->key_text.view() == key,
        "key load of the saved file");
  return ReadAll(keys + "home.key");
}

std::string Scrambled(std::string text) {
  vexo::ScrambleText(text);
  return text;
}

void Write(const std::filesystem::path& root, const char* target, const char* name, const std::string& bytes) {
  const std::filesystem::path folder = root / target;
  std::filesystem::create_directories(folder);
  vexo::fuzz::WriteBytes((folder / name).string(), bytes);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  const std::filesystem::path root = std::filesystem::absolute(argv[1]);
  const vexo::fuzz::TempFolder work("seeds");

  const std::string encrypted = EncryptedFile(work);
  const std::string key_file = SavedKeyFile(work, "Secret42");
  const std::string long_key_file =
      SavedKeyFile(work, "AbCdEfGhIjKlMnOpQrStUvWxYz0123456789abcdefghijklmnopqrstuvwxyzAB");

  // The header and its readers.
  Write(root, "fuzz_header", "encrypted_file", encrypted);
  Write(root, "fuzz_header", "key_file", key_file);
  Write(root, "fuzz_header", "negative_length", Scrambled("header_length=-000000001,crc=777,"));
  Write(root, "fuzz_header", "number", "-2147483648");
  Write(root, "fuzz_header", "fields",
        SeedWriter()
            .String("777").String("1.1.0.1").String("home.key").String("report.pdf").String("user")
            .String("org").String("userdata").String("2024-03-09").String("14:05:07").String("zone")
            .I32(1).I32(18).I32(14).U16(120)
            .Finish());

  Write(root, "fuzz_key_file", "saved_key", key_file);
  Write(root, "fuzz_key_file", "saved_64_character_key", long_key_file);
  Write(root, "fuzz_key_file", "header_only", key_file.substr(0, static_cast<std::size_t>(vexo::ParseHeaderLength(
                                                                      std::span(reinterpret_cast<const std::uint8_t*>(
                                                                                    key_file.data()),
                                                                                key_file.size())))));

  Write(root, "fuzz_info_report", "encrypted_file", encrypted);
  Write(root, "fuzz_info_report", "key_file", key_file);
  Write(root, "fuzz_info_report", "plain_text", "Hello, world!\n");

  // Ten settings files in order, then which of them are missing (bit i).
  Write(root, "fuzz_settings", "typical",
        SeedWriter()
            .String("1").String("0").String("/usr/bin/backup").String("--in \"[original]\" --out [resulting]")
            .String("1\n").String("/home/user/Documents/*.*").String("/home/user/*.*").String("1")
            .String("/usr/bin/mail-client").String("-a [resulting]")
            .U16(0)
            .Finish());
  Write(root, "fuzz_settings", "odd_numbers",
        SeedWriter()
            .String(" \t-12abc").String("+99999999999").String("").String("")
            .String("-2147483649").String("").String("").String("1\n")
            .String("").String("")
            .U16(0x0060)
            .Finish());

  Write(root, "fuzz_desktop_entry", "entry",
        "# mail\n[Desktop Entry]\nName=Mail\nExec=\"/opt/mail app/bin/mail\" -compose %u\\s/x\n"
        "[Desktop Action New]\nExec=other\n");
  Write(root, "fuzz_desktop_entry", "xdg_mime_answer", "  mail-client.desktop;extra\nsecond.desktop\n");
  Write(root, "fuzz_desktop_entry", "data_dirs",
        SeedWriter().String("/home/user/.local/share/").String("/home/user").String("/usr/local/share:relative::/")
            .Byte(0)
            .Finish());

  // Command, switches, ORIGINAL, RESULTING, a placeholder, the pieces of a
  // batch template (indexes into fuzz_templates.cpp's table), the capacity.
  Write(root, "fuzz_templates", "quoted_paths",
        SeedWriter()
            .String("\"/opt/my tools/pack\"").String("  -a \"[original]\" --out='[resulting]' [original]  ")
            .String("/home/user/my file's $(name).txt").String("/home/user/out \"x\".vxo").String("[original]")
            .Raw(std::string{0, 8, 12, 23, 12, 8, 11, 24, 11, 8, 13, 23, 8, 14, 23, 8, 20, 23})
            .U16(1000 + 2)
            .Finish());
  Write(root, "fuzz_templates", "plain",
        SeedWriter()
            .String("mail").String("/a [resulting]").String("a.txt").String("a.txt.vxo").String("")
            .Raw(std::string{3, 23, 8, 24})
            .U16(12)
            .Finish());

  // Arguments (their count is read first), then the helpers' text and their
  // numbers: delimiter, field, length, capacity.
  Write(root, "fuzz_command_line", "ftd",
        SeedWriter()
            .Byte(3)
            .String("/usr/bin/vexosafe").String("-FTD=/home/user/a b,c=d.vxo").String("extra \"quoted\" arg")
            .Raw("a,\"b c\",,d e")
            .Byte(static_cast<std::uint8_t>(',' + 128)).Byte(3).Byte(5).Byte(10)
            .Finish());
  Write(root, "fuzz_command_line", "many_args",
        SeedWriter()
            .Byte(9)
            .String("vexosafe").String("p2").String("p 3").String("\"p4\"").String("p5,x").String("p6")
            .String("p7").String("p8").String("p9")
            .Raw("   ")
            .Byte(static_cast<std::uint8_t>(' ' + 128)).Byte(1).Byte(0).Byte(0)
            .Finish());
  return 0;
}
