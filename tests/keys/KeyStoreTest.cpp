#include "keys/KeyStore.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "KeyTestSupport.h"
#include "cipher/BufferCrypt.h"
#include "container/FileHeader.h"
#include "core/TempFolder.h"
#include "support/FileFaults.h"

namespace vexo {
namespace {

namespace fs = std::filesystem;
using test::FakeKeyView;
using test::RecordingPrompt;

constexpr std::string_view kDoesKeyExist = "Does Key Exist? Error Trying To Read-Open Key";

// The key file format written out by hand, apart from the program's own
// header code: a header is scrambled with the offsets 4, 3, 2, 1.
std::string Scramble(std::string text) {
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(text[i] + 4 - static_cast<int>(i % 4));
  return text;
}
std::string Unscramble(std::string text) {
  for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>(text[i] - 4 + static_cast<int>(i % 4));
  return text;
}

std::string PlainHeader(std::string_view pad, std::string_view nickname, std::string_view name,
                        std::string_view length) {
  std::string body = "crc=777,vexo_ver=1.1.0.1,vexo_type=" + std::to_string(kVexoType) + ",pad_length=";
  body.append(pad).append(",nickname=").append(nickname).append(",orig_file_name=").append(name);
  body.append(",orig_file_length=").append(length);
  body += ",user_name=user_key,org_name=,user_data=,enc_date=2024-03-05,enc_time=07:08:09,enc_zone=,";
  char head[32];
  std::snprintf(head, sizeof head, "header_length=%010zu,", body.size() + 25);
  return head + body;
}

std::span<const std::uint8_t, 32> PermutedDefaultKey() {
  return std::span<const std::uint8_t, 32>(reinterpret_cast<const std::uint8_t*>(test::kPermutedDefault.data()), 32);
}

// The key enciphered under the default master key, with its pad length.
std::string Encipher(std::string_view key, std::uint32_t& pad) {
  std::array<std::uint8_t, 96> in{};
  std::array<std::uint8_t, 96> out{};
  std::copy(key.begin(), key.end(), in.begin());
  std::uint32_t padded = 0;
  FixedText<1000> trace;
  EncryptBuffer(in, out, static_cast<std::uint32_t>(key.size()), padded, PermutedDefaultKey(), pad, trace, 1000);
  return std::string(reinterpret_cast<const char*>(out.data()), padded);
}

std::string Decipher(std::string_view payload) {
  std::array<std::uint8_t, 200> in{};
  std::array<std::uint8_t, 200> out{};
  std::copy(payload.begin(), payload.end(), in.begin());
  std::int32_t length = 0;
  FixedText<1000> trace;
  DecryptBuffer(in, out, static_cast<std::int32_t>(payload.size()), length, PermutedDefaultKey(), 0, trace, 1000);
  return std::string(reinterpret_cast<const char*>(out.data()), payload.size());
}

struct KeyStoreTest : ::testing::Test {
  KeyStoreTest() {
    keys = tmp.folder() + "keys/";
    fs::create_directory(keys);
    state->keys_folder.Assign(keys);
    LoadMasterKeyConstant(*state, std::nullopt);
    BuildMasterKeyText(*state);
  }

  int Save(std::string_view nickname, std::string_view key) {
    view.nickname_field = nickname;
    view.key_field = key;
    return SaveKeyFile(*state, prompt, view, clock);
  }
  int LoadFromList(std::string_view item) {
    ListKeyFiles(*state, view);
    EXPECT_TRUE(view.Select(item)) << item;
    return LoadKeyFile(*state, prompt, view);
  }
  int AutoLoad(std::string_view name) {
    state->nickname_read.Assign(name);
    state->auto_key_load = 1;
    return LoadKeyFile(*state, prompt, view);
  }
  // The unscrambled header of a key file and what follows it.
  void Split(const std::string& path, std::string& header, std::string& payload) const {
    const std::string bytes = test::TempFolder::ReadFile(path);
    const std::size_t length = std::stoul(Unscramble(bytes.substr(0, 25)).substr(14, 10));
    ASSERT_LE(length, bytes.size());
    header = Unscramble(bytes.substr(0, length));
    payload = bytes.substr(length);
  }
  std::string HeaderField(const std::string& path, std::string_view key) const {
    std::string header, payload;
    Split(path, header, payload);
    const std::size_t at = header.find("," + std::string(key) + "=");
    if (at == std::string::npos) return "<missing>";
    const std::size_t start = at + key.size() + 2;
    return header.substr(start, header.find(',', start) - start);
  }

  test::TempFolder tmp;
  std::string keys;
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
  RecordingPrompt prompt;
  FakeKeyView view;
  test::FixedClock clock;
};

// ------------------------------------------------------------ the file bytes

struct LayoutCase {
  std::string key;
  std::string pad;
  std::string length;
};

class KeyFileLayout : public KeyStoreTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(KeyFileLayout, HeaderAndPayloadAsTheFormatSays) {
  const LayoutCase& c = GetParam();
  ASSERT_EQ(Save("home", c.key), kKeyStoreOk);
  const std::string path = keys + "home.key";

  std::string header, payload;
  Split(path, header, payload);
  EXPECT_EQ(header, PlainHeader(c.pad, "", path, c.length));
  ASSERT_EQ(std::to_string(payload.size()), c.length);
  // Deciphered under the permuted default master key: the key, then '0's.
  EXPECT_EQ(Decipher(payload), c.key + std::string(payload.size() - c.key.size(), '0'));
  EXPECT_EQ(prompt.Captions(), std::vector<std::string>{"Success"});
  EXPECT_EQ(prompt.shown[0].text, "Key Has Been Saved");
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyFileLayout,
                         ::testing::Values(LayoutCase{"Ab3De6Gh9J", "22", "32"},
                                           LayoutCase{"ABCDEFGHIJKLMNOPabcdefghijklmnop", "0", "32"},
                                           LayoutCase{"0123456789abcdefghijKLMNOPQRSTUVWXYZ0123", "24", "64"},
                                           LayoutCase{std::string(64, 'z'), "0", "64"}));

TEST_F(KeyStoreTest, KeyFileIsForItsOwnerOnlyWhateverTheUmask) {
  const mode_t old = umask(0);
  const int rc = Save("home", "abc");
  umask(old);
  ASSERT_EQ(rc, kKeyStoreOk);
  struct stat st {};
  ASSERT_EQ(lstat((keys + "home.key").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(KeyStoreTest, HandMadeKeyFileLoads) {
  // A file written by any program that follows the format, not by ours.
  std::uint32_t pad = 0;
  const std::string payload = Encipher("HandMade42", pad);
  ASSERT_EQ(pad, 22u);
  tmp.WriteFile("keys/made.key", Scramble(PlainHeader("22", "old.key", "/elsewhere/made.key", "32")) + payload);
  ASSERT_EQ(LoadFromList("made"), kKeyStoreOk);
  EXPECT_EQ(state->key_text, "HandMade42");
  EXPECT_TRUE(prompt.shown.empty());
}

// ----------------------------------------------------------- save and load

TEST_F(KeyStoreTest, SaveThenLoadGivesTheKeyBack) {
  const std::string keys_to_try[] = {"q", "MiXeDcAsE123", std::string(32, 'K'), "aB" + std::string(31, '7'),
                                     std::string(40, 'x') + "YYYYYYYYYYYYYYYYYYYYYYYY"};
  for (const std::string& key : keys_to_try) {
    SCOPED_TRACE(key);
    ASSERT_EQ(Save("k", key), kKeyStoreOk);
    state->key_text.Assign("Other");
    ASSERT_EQ(LoadFromList("k"), kKeyStoreOk);
    EXPECT_EQ(state->key_text.view(), key);
    EXPECT_EQ(view.key_field, key);
    EXPECT_EQ(view.m_keyShown, key);
    EXPECT_EQ(view.bits_field, std::to_string(8 * key.size()));
    EXPECT_EQ(view.list[view.current], "k") << "the selection stays on the loaded item";
    EXPECT_EQ(state->nickname, "k.key");
    EXPECT_EQ(view.label, "k.key");
    EXPECT_TRUE(view.masked);
    EXPECT_EQ(view.focus, "key");
    // Replace it on the next round.
    prompt.answers.push_back(BoxResult::kYes);
  }
  EXPECT_TRUE(prompt.unanswered.empty());
}

TEST_F(KeyStoreTest, LoadShowsTheKeyInClearWhenSeeKeyIsOn) {
  ASSERT_EQ(Save("k", "abc"), kKeyStoreOk);
  state->show_key = 1;
  ASSERT_EQ(LoadFromList("k"), kKeyStoreOk);
  EXPECT_FALSE(view.masked);
}

TEST_F(KeyStoreTest, NicknameFieldNamesTheKeyInForceBeforeTheSave) {
  ASSERT_EQ(Save("home", "HomeKey1"), kKeyStoreOk);
  EXPECT_EQ(HeaderField(keys + "home.key", "nickname"), "");
  EXPECT_EQ(state->nickname, "home.key");
  EXPECT_EQ(view.label, "home.key");

  // Saved right after loading home: carries home.key, not its own name.
  state->nickname.Clear();
  ASSERT_EQ(LoadFromList("home"), kKeyStoreOk);
  ASSERT_EQ(Save("work", "WorkKey2"), kKeyStoreOk);
  EXPECT_EQ(HeaderField(keys + "work.key", "nickname"), "home.key");
  EXPECT_EQ(state->nickname, "work.key");
  ASSERT_EQ(Save("third", "Third3"), kKeyStoreOk);
  EXPECT_EQ(HeaderField(keys + "third.key", "nickname"), "work.key");
}

TEST_F(KeyStoreTest, NicknameIsSanitised) {
  ASSERT_EQ(Save("my key!", "abc"), kKeyStoreOk);
  EXPECT_TRUE(fs::is_regular_file(keys + "my_key_.key"));
  EXPECT_EQ(view.list, std::vector<std::string>{"my_key_"});
  EXPECT_EQ(state->nickname, "my_key_.key");
}

TEST_F(KeyStoreTest, NicknameLengthLimit) {
  ASSERT_EQ(Save(std::string(196, 'n'), "abc"), kKeyStoreStopped);
  EXPECT_EQ(prompt.Captions(), std::vector<std::string>{"NickName Too Long"});
  EXPECT_EQ(view.focus, "nickname");
  EXPECT_TRUE(fs::is_empty(keys));

  prompt.shown.clear();
  ASSERT_EQ(Save(std::string(195, 'n'), "abc"), kKeyStoreOk);
  EXPECT_TRUE(fs::is_regular_file(keys + std::string(195, 'n') + ".key"));
}

TEST_F(KeyStoreTest, EmptyNicknameStopsButTheKeyIsInForce) {
  state->key_text.Assign("Old");
  ASSERT_EQ(Save("", "Typed9"), kKeyStoreStopped);
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_EQ(prompt.shown[0].text, "You Need To Enter A NickName. Use Letters, Numbers, But No Spaces");
  EXPECT_EQ(prompt.shown[0].caption, "Error - No NickName");
  EXPECT_EQ(view.focus, "nickname");
  EXPECT_EQ(state->key_text, "Typed9");
  EXPECT_TRUE(fs::is_empty(keys));
}

TEST_F(KeyStoreTest, InvalidKeyStopsAtTheCheck) {
  state->key_text.Assign("Old");
  ASSERT_EQ(Save("", "ab c"), kKeyStoreStopped);
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_EQ(prompt.shown[0].caption, "You Entered An Invalid Character(s) For Your Key. Ensure No Blanks At End.");
  EXPECT_EQ(state->key_text, "Old");
}

TEST_F(KeyStoreTest, ExistingFileIsReplacedOnlyOnYes) {
  ASSERT_EQ(Save("home", "First1"), kKeyStoreOk);
  const std::string path = keys + "home.key";
  const std::string before = test::TempFolder::ReadFile(path);
  prompt.shown.clear();

  prompt.answers.push_back(BoxResult::kNo);
  ASSERT_EQ(Save("home", "Second2"), kKeyStoreStopped);
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_EQ(prompt.shown[0].text, "Key File:  " + path + "  Already Exists\r\rShall I Delete The Existing File ??");
  EXPECT_EQ(prompt.shown[0].caption, "File Already Exists  !!");
  EXPECT_EQ(prompt.shown[0].style, BoxStyle::kYesNo);
  EXPECT_EQ(test::TempFolder::ReadFile(path), before);

  prompt.answers.push_back(BoxResult::kYes);
  ASSERT_EQ(Save("home", "Second2"), kKeyStoreOk);
  state->key_text.Clear();
  ASSERT_EQ(LoadFromList("home"), kKeyStoreOk);
  EXPECT_EQ(state->key_text, "Second2");
}

// The old key file is replaced only by a whole new one: a save refused
// after the Yes leaves it as it was.
TEST_F(KeyStoreTest, EmptyKeyAfterYesKeepsTheOldFileAndRefuses) {
  ASSERT_EQ(Save("home", "First1"), kKeyStoreOk);
  const std::string before = test::TempFolder::ReadFile(keys + "home.key");
  prompt.shown.clear();
  prompt.answers.push_back(BoxResult::kYes);
  ASSERT_EQ(Save("home", ""), kKeyStoreStopped);
  EXPECT_EQ(prompt.Captions(), (std::vector<std::string>{"File Already Exists  !!", "Error, No Key !!"}));
  EXPECT_EQ(prompt.shown[1].text, "You Didn't Enter A Key Or Load An Existing Key.");
  EXPECT_EQ(test::TempFolder::ReadFile(keys + "home.key"), before);
  EXPECT_TRUE(state->key_text.empty());
  EXPECT_EQ(test::IncompleteFiles(keys), 0);
}

TEST_F(KeyStoreTest, FailedWriteAfterYesKeepsTheOldKeyFile) {
  ASSERT_EQ(Save("home", "First1"), kKeyStoreOk);
  const std::string before = test::TempFolder::ReadFile(keys + "home.key");
  prompt.shown.clear();
  prompt.answers.push_back(BoxResult::kYes);
  {
    test::FileSizeLimit limit(100);  // inside the header
    ASSERT_TRUE(limit.ok());
    ASSERT_EQ(Save("home", "Second2"), kKeyStoreFileError);
  }
  EXPECT_EQ(prompt.Captions(), (std::vector<std::string>{"File Already Exists  !!", "Problem Writing Header To File."}));
  EXPECT_EQ(test::TempFolder::ReadFile(keys + "home.key"), before);
  EXPECT_EQ(test::IncompleteFiles(keys), 0);
}

TEST_F(KeyStoreTest, MissingKeysFolderFailsTheHeaderWrite) {
  state->keys_folder.Assign(tmp.folder() + "gone/");
  ASSERT_EQ(Save("home", "abc"), kKeyStoreFileError);
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_EQ(prompt.shown[0].text, tmp.folder() + "gone/home.key");
  EXPECT_EQ(prompt.shown[0].caption, "Can't Open File For Writing Header. File Or Directory May Not Exist.");
  EXPECT_TRUE(state->nickname.empty()) << "set only once the header is written";
  EXPECT_EQ(state->key_text, "abc");
}

TEST_F(KeyStoreTest, LinkPlantedAtTheKeyPathIsNotFollowed) {
  const std::string outside = tmp.Path("outside");
  fs::create_symlink(outside, keys + "home.key");  // dangling: would create `outside`
  ASSERT_EQ(Save("home", "abc"), kKeyStoreFileError);
  EXPECT_EQ(prompt.Captions(),
            std::vector<std::string>{"Can't Open File For Writing Header. File Or Directory May Not Exist."});
  EXPECT_FALSE(test::TempFolder::Exists(outside));

  // Pointing at a file: the question is about the link; Yes removes the link
  // only, and the new key file is a file of its own.
  tmp.WriteFile("outside", "precious");
  prompt.shown.clear();
  prompt.answers.push_back(BoxResult::kYes);
  ASSERT_EQ(Save("home", "abc"), kKeyStoreOk);
  EXPECT_EQ(test::TempFolder::ReadFile(outside), "precious");
  EXPECT_FALSE(fs::is_symlink(keys + "home.key"));
  EXPECT_TRUE(fs::is_regular_file(keys + "home.key"));
}

TEST_F(KeyStoreTest, LoadDoesNotFollowALinkInTheKeysFolder) {
  ASSERT_EQ(Save("real", "Inside1"), kKeyStoreOk);
  fs::rename(keys + "real.key", tmp.Path("real.key"));
  fs::create_symlink(tmp.Path("real.key"), keys + "evil.key");
  state->key_text.Assign("Prior1");
  prompt.shown.clear();
  ASSERT_EQ(LoadFromList("evil"), kKeyStoreFileError);
  EXPECT_EQ(prompt.Captions(), std::vector<std::string>{"Error Trying To Read-Open Key"});
  EXPECT_EQ(state->key_text, "Prior1");
}

TEST_F(KeyStoreTest, KeyFileFromAnotherMasterKeyLoadsWhatItDeciphersTo) {
  auto other = std::make_unique<ProgramState>();
  other->keys_folder.Assign(keys);
  LoadMasterKeyConstant(*other, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef");
  BuildMasterKeyText(*other);
  view.nickname_field = "alien";
  view.key_field = "Alien123";
  ASSERT_EQ(SaveKeyFile(*other, prompt, view, clock), kKeyStoreOk);
  prompt.shown.clear();
  state->key_text.Assign("Prior1");
  ASSERT_EQ(LoadFromList("alien"), kKeyStoreOk);
  EXPECT_TRUE(prompt.shown.empty()) << "a key file is not validated";
  EXPECT_NE(state->key_text, "Alien123");
  EXPECT_LE(state->key_text.size(), 8u);
}

// --------------------------------------------------------------- bad files

struct BadFile {
  const char* name;
  std::string bytes;
  std::string caption;    // list load: the box's caption, "" for none
  std::string text;       // list load: the box's text
  std::string auto_text;  // automatic load: auto_load_error
};

std::vector<BadFile> BadFiles() {
  std::uint32_t pad = 0;
  const std::string payload = Encipher("Secret7", pad);  // pad 25
  const std::string header = Scramble(PlainHeader("25", "", "k.key", "32"));
  const std::string read_error = "Read Error";
  const std::string too_big = "Requested Read Length Greater Than Declared Data Array.";
  std::string over_2000 = header + payload;
  over_2000.resize(2001, 'x');
  return {
      // Nothing to decipher: key_text keeps its content, and nothing is said.
      {"Empty", "", "", "", ""},
      {"HeaderOnly", header, "", "", ""},
      {"ShorterThanItsHeader", header.substr(0, 30), "", "", ""},
      {"TruncatedPayload", header + payload.substr(0, 16), "", "", ""},
      {"PadLengthPastPayload", Scramble(PlainHeader("99", "", "k.key", "32")) + payload, "", "", ""},
      // Beyond any file the program writes.
      {"NegativePadLength", Scramble(PlainHeader("-5", "", "k.key", "32")) + payload, "Key File Damaged", "*",
       "Key File Damaged*"},
      {"PadLengthOutOfRange", Scramble(PlainHeader("99999999999", "", "k.key", "32")) + payload,
       "Key File Damaged", "*", "Key File Damaged*"},
      {"NegativeHeaderLength",
       Scramble("header_length=-000000005," + PlainHeader("25", "", "k.key", "32").substr(25)) + payload,
       "Key File Damaged", "*", "Key File Damaged*"},
      {"PayloadOver200Bytes", header + std::string(224, 'p'), "Key File Damaged", "*", "Key File Damaged*"},
      {"Over2000Bytes", over_2000, too_big, read_error, read_error + ". " + too_big},
  };
}

class BadKeyFile : public KeyStoreTest, public ::testing::WithParamInterface<BadFile> {
 protected:
  static bool Matches(const std::string& seen, const std::string& want) {
    if (!want.empty() && want.back() == '*') return seen.rfind(want.substr(0, want.size() - 1), 0) == 0;
    return seen == want;
  }
};

TEST_P(BadKeyFile, FromTheList) {
  const BadFile& c = GetParam();
  tmp.WriteFile("keys/bad.key", c.bytes);
  state->key_text.Assign("Prior1");
  LoadFromList("bad");
  EXPECT_EQ(state->key_text, "Prior1");
  EXPECT_EQ(state->nickname, "bad.key");
  if (c.caption.empty()) {
    EXPECT_TRUE(prompt.shown.empty());
    EXPECT_EQ(view.key_field, "Prior1") << "the key in force is shown";
  } else {
    ASSERT_EQ(prompt.shown.size(), 1u);
    EXPECT_EQ(prompt.shown[0].caption, c.caption);
    EXPECT_TRUE(Matches(prompt.shown[0].text, c.text)) << prompt.shown[0].text;
  }
}

TEST_P(BadKeyFile, Automatically) {
  const BadFile& c = GetParam();
  tmp.WriteFile("keys/bad.key", c.bytes);
  state->key_text.Assign("Prior1");
  AutoLoad("bad.key");
  EXPECT_EQ(state->key_text, "Prior1");
  EXPECT_TRUE(prompt.shown.empty());
  EXPECT_TRUE(Matches(state->auto_load_error.str(), c.auto_text)) << state->auto_load_error.str();
  EXPECT_EQ(view.closed, 1);
  EXPECT_EQ(state->show_decryption_status, 1);
}

INSTANTIATE_TEST_SUITE_P(Files, BadKeyFile, ::testing::ValuesIn(BadFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyStoreTest, DirectoryNamedLikeAKeyHasNoLength) {
  fs::create_directory(keys + "dir.key");
  view.list = {"dir"};
  view.current = 0;
  ASSERT_EQ(LoadKeyFile(*state, prompt, view), kKeyStoreFileError);
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_EQ(prompt.shown[0].text, "Error Getting Key File Length");
  EXPECT_EQ(prompt.shown[0].caption, "Error Trying To Read Key");
}

// -------------------------------------------------------------- list loads

TEST_F(KeyStoreTest, ListLoadNeedsASelection) {
  view.list = {"a"};
  view.current = -1;
  ASSERT_EQ(LoadKeyFile(*state, prompt, view), kKeyStoreStopped);
  view.current = 0;
  view.item_text_fails = true;
  ASSERT_EQ(LoadKeyFile(*state, prompt, view), kKeyStoreStopped);
  ASSERT_EQ(prompt.shown.size(), 2u);
  EXPECT_EQ(prompt.shown[0].text, "Problem Selecting List Box Item");
  EXPECT_EQ(prompt.shown[1].text, "Problem Retrieving List Box Item");
  for (const auto& box : prompt.shown) EXPECT_EQ(box.caption, "Error");
  EXPECT_TRUE(state->nickname.empty());
}

TEST_F(KeyStoreTest, EntryListedUnderItsFullNameIsLookedForWithKeyAdded) {
  tmp.WriteFile("keys/notes.txt", "hello");
  state->key_text.Assign("Prior1");
  ASSERT_EQ(LoadFromList("notes.txt"), kKeyStoreFileError);
  ASSERT_EQ(prompt.shown.size(), 1u);
  EXPECT_EQ(prompt.shown[0].text, "Does Key Exist?");
  EXPECT_EQ(prompt.shown[0].caption, "Error Trying To Read-Open Key");
  EXPECT_EQ(state->nickname, "notes.txt.key") << "set before the read, kept after it failed";
  EXPECT_EQ(view.label, "notes.txt.key");
  EXPECT_EQ(state->key_text, "Prior1");
}

TEST_F(KeyStoreTest, ListItemWithASlashIsNeverOpened) {
  ASSERT_EQ(Save("x", "Outside9"), kKeyStoreOk);
  fs::create_directory(keys + "sub");
  fs::rename(keys + "x.key", keys + "sub/x.key");
  prompt.shown.clear();
  state->key_text.Assign("Prior1");
  view.list = {"sub/x"};
  view.current = 0;
  ASSERT_EQ(LoadKeyFile(*state, prompt, view), kKeyStoreFileError);
  EXPECT_EQ(prompt.Captions(), std::vector<std::string>{"Error Trying To Read-Open Key"});
  EXPECT_EQ(state->key_text, "Prior1");
}

// ------------------------------------------------------------------ listing

TEST_F(KeyStoreTest, ListShowsEveryFileSortedWithoutItsKeyExtension) {
  for (const char* name : {"zeta.key", "b.key", "A.KEY", "notes.txt", ".key", "c.Key", "keyless"})
    tmp.WriteFile(std::string("keys/") + name, "x");
  fs::create_directory(keys + "folder.key");
  view.list = {"stale"};
  ListKeyFiles(*state, view);
  EXPECT_EQ(view.list, (std::vector<std::string>{".key", "A", "b", "c", "keyless", "notes.txt", "zeta"}));
}

TEST_F(KeyStoreTest, MissingKeysFolderGivesAnEmptyList) {
  state->keys_folder.Assign(tmp.folder() + "gone/");
  view.list = {"stale"};
  ListKeyFiles(*state, view);
  EXPECT_TRUE(view.list.empty());
}

// ------------------------------------------------------------------ delete

TEST_F(KeyStoreTest, DeleteAfterYes) {
  ASSERT_EQ(Save("home", "Home1"), kKeyStoreOk);
  ASSERT_EQ(Save("work", "Work2"), kKeyStoreOk);  // the key in force is work's
  prompt.shown.clear();
  view.Select("home");
  view.nickname_field = "work";
  prompt.answers.push_back(BoxResult::kYes);
  ASSERT_EQ(DeleteKeyFile(*state, prompt, view), kKeyStoreOk);

  const std::string path = keys + "home.key";
  EXPECT_FALSE(test::TempFolder::Exists(path));
  ASSERT_EQ(prompt.shown.size(), 2u);
  EXPECT_EQ(prompt.shown[0].text, path);
  EXPECT_EQ(prompt.shown[0].caption, "Do You Want To DELETE This Key/NickName ??");
  EXPECT_EQ(prompt.shown[0].style, BoxStyle::kYesNo);
  EXPECT_EQ(prompt.shown[1].text, path);
  EXPECT_EQ(prompt.shown[1].caption, "Nick/Key File Has Been DELETED: ");
  EXPECT_EQ(view.list, std::vector<std::string>{"work"});
  // The key field empties even though another key was in force.
  EXPECT_TRUE(state->key_text.empty());
  EXPECT_EQ(view.key_field, "");
  EXPECT_EQ(view.bits_field, "0");
  EXPECT_EQ(view.m_bits, "0");
  EXPECT_EQ(view.nickname_field, "");
  EXPECT_EQ(state->nickname, "work.key");
  EXPECT_EQ(view.label, "work.key");
}

TEST_F(KeyStoreTest, DeleteAnsweredNoChangesNothing) {
  ASSERT_EQ(Save("home", "Home1"), kKeyStoreOk);
  prompt.shown.clear();
  view.Select("home");
  prompt.answers.push_back(BoxResult::kNo);
  ASSERT_EQ(DeleteKeyFile(*state, prompt, view), kKeyStoreStopped);
  EXPECT_TRUE(fs::is_regular_file(keys + "home.key"));
  EXPECT_EQ(state->key_text, "Home1");
  EXPECT_EQ(prompt.shown.size(), 1u);
}

TEST_F(KeyStoreTest, DeleteOfAnEntryListedUnderItsFullNameFails) {
  tmp.WriteFile("keys/notes.txt", "hello");
  ListKeyFiles(*state, view);
  view.Select("notes.txt");
  prompt.answers.push_back(BoxResult::kYes);
  ASSERT_EQ(DeleteKeyFile(*state, prompt, view), kKeyStoreFileError);
  EXPECT_EQ(prompt.Captions(), (std::vector<std::string>{"Do You Want To DELETE This Key/NickName ??",
                                                         "Error, Can't Delete File, Try Another Name"}));
  EXPECT_EQ(prompt.shown[1].text, keys + "notes.txt.key");
  EXPECT_TRUE(fs::is_regular_file(keys + "notes.txt"));
}

TEST_F(KeyStoreTest, DeleteNeedsASelectionAndNeverLeavesTheFolder) {
  ASSERT_EQ(DeleteKeyFile(*state, prompt, view), kKeyStoreStopped);
  EXPECT_EQ(prompt.Captions(), std::vector<std::string>{"Error"});

  tmp.WriteFile("victim.key", "precious");
  view.list = {"../victim"};
  view.current = 0;
  prompt.shown.clear();
  prompt.answers.push_back(BoxResult::kYes);
  ASSERT_EQ(DeleteKeyFile(*state, prompt, view), kKeyStoreFileError);
  EXPECT_EQ(prompt.shown.back().caption, "Error, Can't Delete File, Try Another Name");
  EXPECT_TRUE(fs::is_regular_file(tmp.Path("victim.key")));
}

// ---------------------------------------------------------- automatic load

TEST_F(KeyStoreTest, AutomaticLoadWithTheKeyPresent) {
  ASSERT_EQ(Save("home", "HomeKey1"), kKeyStoreOk);
  prompt.shown.clear();
  state->nickname.Clear();
  state->key_text.Clear();
  state->auto_load_error.Assign("stale");
  ASSERT_EQ(AutoLoad("home.key"), kKeyStoreOk);
  EXPECT_EQ(state->key_text, "HomeKey1");
  EXPECT_EQ(state->nickname, "home.key");
  EXPECT_EQ(view.label, "home.key");
  EXPECT_EQ(view.key_field, "HomeKey1");
  EXPECT_TRUE(state->auto_load_error.empty());
  EXPECT_EQ(state->auto_key_load, 0);
  EXPECT_EQ(state->show_decryption_status, 1);
  EXPECT_EQ(view.closed, 1);
  EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(KeyStoreTest, AutomaticLoadWithTheKeyMissing) {
  state->key_text.Assign("Prior1");
  ASSERT_EQ(AutoLoad("gone.key"), kKeyStoreFileError);
  EXPECT_EQ(state->auto_load_error, kDoesKeyExist);
  EXPECT_EQ(state->nickname, "gone.key");
  EXPECT_EQ(state->key_text, "Prior1");
  EXPECT_EQ(state->show_decryption_status, 1);
  EXPECT_EQ(state->auto_key_load, 0);
  EXPECT_EQ(view.closed, 1);
  EXPECT_TRUE(prompt.shown.empty());
}

TEST_F(KeyStoreTest, AutomaticLoadRefusesEverythingButABareName) {
  // Every one of these would reach a readable key file (or a folder) if the
  // name were used as a path; none may be opened.
  ASSERT_EQ(Save("x", "Outside9"), kKeyStoreOk);
  fs::copy_file(keys + "x.key", tmp.Path("x.key"));
  fs::create_directory(keys + "a");
  fs::copy_file(keys + "x.key", keys + "a/b.key");
  fs::copy_file(keys + "x.key", keys + "x\x01.key");
  fs::remove(keys + "x.key");
  prompt.shown.clear();

  const std::string hostile[] = {"../x.key", tmp.Path("x.key"), "/etc/passwd", "a/b.key", ".", "..",
                                 "x\x01.key", ""};
  for (const std::string& name : hostile) {
    SCOPED_TRACE(name);
    state->key_text.Assign("Prior1");
    view.closed = 0;
    AutoLoad(name);
    EXPECT_EQ(state->auto_load_error, kDoesKeyExist);
    EXPECT_EQ(state->key_text, "Prior1");
    EXPECT_EQ(state->nickname.view(), name);
    EXPECT_EQ(view.closed, 1);
  }
  EXPECT_TRUE(prompt.shown.empty());
}

}  // namespace
}  // namespace vexo
