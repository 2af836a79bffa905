// The Key dialog's handlers over the key store: what they write and load,
// and every message box they show, in order.
#include "app/KeyHandlers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "KeyTestSupport.h"
#include "support/FileFaults.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

namespace fs = std::filesystem;
using test::Decipher;
using test::Encipher;
using test::FakeKeyView;
using test::PlainHeader;
using test::Scramble;
using test::ScriptedPrompt;
using test::ShownBox;
using test::Unscramble;

// The automatic load's one-line error for a name it cannot open: the list load's box text "Does
// Key Exist?" and its caption, joined with a blank.
constexpr std::string_view kDoesKeyExist = "Does Key Exist? Error Trying To Read-Open Key";
constexpr std::string_view kSuccess = "Success";
// Two blanks before the marks; captions are compared exactly, so the text must match to the byte.
constexpr std::string_view kAlreadyExists = "File Already Exists  !!";
constexpr std::string_view kDeleteQuestion = "Do You Want To DELETE This Key/NickName ??";

// Reduces shown boxes to their captions in order, so one comparison checks both how many boxes
// came and which.
std::vector<std::string> Captions(const std::vector<ShownBox>& boxes) {
  std::vector<std::string> captions;
  for (const ShownBox& b : boxes) captions.push_back(b.caption);
  return captions;
}

// Each test gets a fresh temporary folder with an empty keys/ inside it, a state pointing there,
// and the default master key loaded and turned into the master key text that key files are
// enciphered under.
struct KeyHandlersTest : ::testing::Test {
  KeyHandlersTest() {
    // The trailing slash lets paths be formed by plain concatenation, as keys + "home.key".
    keys = tmp.folder() + "keys/";
    fs::create_directory(keys);
    state->keys_folder.Assign(keys);
    // No setting is given, so the default constant must be the one taken; any other source fails
    // every test at construction.
    EXPECT_EQ(LoadMasterKeyConstant(*state, std::nullopt), MasterKeySource::kDefault);
    BuildMasterKeyText(*state);
  }

  // Puts the nickname and key into the dialog's fields as a user would type them, then presses
  // Save; the caller scripts every box the save will show.
  KeyStoreResult Save(std::string_view nickname, std::string_view key) {
    view.nickname_field = nickname;
    view.key_field = key;
    return SaveKeyFile(*state, prompt, view, clock);
  }
  // A save expected to succeed without a question: its one box is scripted.
  KeyStoreResult SaveOk(std::string_view nickname, std::string_view key) {
    prompt.ExpectCaption(std::string(kSuccess));
    return Save(nickname, key);
  }
  // Lists the folder first so the item is selected by its listed text (the name without .key), as
  // the dialog would; a failed selection is reported with the item.
  KeyStoreResult LoadFromList(std::string_view item) {
    ListKeyFiles(*state, view);
    EXPECT_TRUE(view.Select(item)) << item;
    return LoadKeyFile(*state, prompt, view);
  }
  // The path taken at program start: the name is given whole, with .key, and auto_key_load set to
  // 1; such a load shows no box and writes its error into auto_load_error.
  KeyStoreResult AutoLoad(std::string_view name) {
    state->nickname_read.Assign(name);
    state->auto_key_load = 1;
    return LoadKeyFile(*state, prompt, view);
  }
  // The boxes shown since the last look, and those forgotten unseen.
  std::vector<ShownBox> NewBoxes() {
    const std::vector<ShownBox>& all = prompt.shown();
    // Everything from the first unseen box to the end; the cast is only for the iterator
    // arithmetic.
    std::vector<ShownBox> fresh(all.begin() + static_cast<long>(seen_), all.end());
    // Advancing the mark makes each call return only what was shown since the call before.
    seen_ = all.size();
    return fresh;
  }
  // Marks the boxes shown during setup as seen, so a test's later checks see only its own.
  void ForgetBoxes() { seen_ = prompt.shown().size(); }
  // The unscrambled header of a key file and what follows it.
  void Split(const std::string& path, std::string& header, std::string& payload) const {
    const std::string bytes = test::TempFolder::ReadFile(path);
    // The header opens with "header_length=" (14 characters), then ten digits and a comma, 25
    // characters in all; characters 14 to 23 give the whole header's length, e.g. "0000000123"
    // gives 123.
    const std::size_t length = std::stoul(Unscramble(bytes.substr(0, 25)).substr(14, 10));
    // An assertion in a void helper only returns from the helper, leaving header and payload as
    // they were, and marks the test failed.
    ASSERT_LE(length, bytes.size());
    header = Unscramble(bytes.substr(0, length));
    payload = bytes.substr(length);
  }
  // Looks for ",key=" so a field is matched whole and not inside another's value; e.g.
  // ",pad_length=27," gives "27". The first field, having no comma before it, cannot be read this
  // way.
  std::string HeaderField(const std::string& path, std::string_view key) const {
    std::string header, payload;
    Split(path, header, payload);
    const std::size_t at = header.find("," + std::string(key) + "=");
    // Distinct from an empty value, which a header may hold, as the nickname of a first save does.
    if (at == std::string::npos) return "<missing>";
    // Skips the leading comma and the '='.
    const std::size_t start = at + key.size() + 2;
    return header.substr(start, header.find(',', start) - start);
  }

  test::TempFolder tmp;
  std::string keys;
  std::unique_ptr<ProgramState> state = std::make_unique<ProgramState>();
  ScriptedPrompt prompt;
  FakeKeyView view;
  test::FixedClock clock;
  // How many of prompt.shown() NewBoxes has already handed out.
  std::size_t seen_ = 0;
};

// ------------------------------------------------------------ the file bytes

struct LayoutCase {
  std::string key;
  std::string pad;
  std::string length;
};

// Runs the layout check once per case below, with the full fixture.
class KeyFileLayout : public KeyHandlersTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(KeyFileLayout, HeaderAndPayloadAsTheFormatSays) {
  const LayoutCase& c = GetParam();
  prompt.ExpectCaption(std::string(kSuccess));
  ASSERT_EQ(Save("home", c.key), KeyStoreResult::kOk);
  const std::string path = keys + "home.key";

  std::string header, payload;
  Split(path, header, payload);
  // The empty second field is the nickname in force before this save, and a fresh state has none.
  EXPECT_EQ(header, PlainHeader(c.pad, "", path, c.length));
  // The payload is the key rounded up to whole 32-byte blocks, and pad_length is the fill: a
  // 10-character key gives 32 and 22, a 40-character one 64 and 24.
  ASSERT_EQ(std::to_string(payload.size()), c.length);
  // Deciphered under the permuted default master key: the key, then '0's.
  EXPECT_EQ(Decipher(payload), c.key + std::string(payload.size() - c.key.size(), '0'));
  const std::vector<ShownBox> boxes = NewBoxes();
  EXPECT_EQ(Captions(boxes), std::vector<std::string>{"Success"});
  EXPECT_EQ(boxes[0].text, "Key Has Been Saved");
}

// The cases cover a short key, one exactly filling a block (pad 0), one spilling into a second
// block, and one filling two.
INSTANTIATE_TEST_SUITE_P(Keys, KeyFileLayout,
                         ::testing::Values(LayoutCase{"Ab3De6Gh9J", "22", "32"},
                                           LayoutCase{"ABCDEFGHIJKLMNOPabcdefghijklmnop", "0", "32"},
                                           LayoutCase{"0123456789abcdefghijKLMNOPQRSTUVWXYZ0123", "24", "64"},
                                           LayoutCase{std::string(64, 'z'), "0", "64"}));

TEST_F(KeyHandlersTest, KeyFileIsForItsOwnerOnlyWhateverTheUmask) {
  // With a umask of 0 nothing would mask the mode the file is created with, so a 0600 result can
  // come only from the save itself.
  const mode_t old = umask(0);
  const KeyStoreResult rc = SaveOk("home", "abc");
  // Restored before any assertion, so a failure cannot leave umask 0 for the tests after it.
  umask(old);
  ASSERT_EQ(rc, KeyStoreResult::kOk);
  struct stat st {};
  // lstat looks at the path itself, so a link there would fail the regular-file check.
  ASSERT_EQ(lstat((keys + "home.key").c_str(), &st), 0);
  EXPECT_TRUE(S_ISREG(st.st_mode));
  EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(KeyHandlersTest, HandMadeKeyFileLoads) {
  // A file written by any program that follows the format, not by ours.
  std::uint32_t pad = 0;
  // Encipher reports the fill it used: 32 minus the 10 characters is 22.
  const std::string payload = Encipher("HandMade42", pad);
  ASSERT_EQ(pad, 22u);
  // The nickname "old.key" and the path inside the header differ from the file's real name and
  // place, and the load succeeds all the same, so neither is checked on load.
  tmp.WriteFile("keys/made.key", Scramble(PlainHeader("22", "old.key", "/elsewhere/made.key", "32")) + payload);
  ASSERT_EQ(LoadFromList("made"), KeyStoreResult::kOk);
  EXPECT_EQ(state->key_text, "HandMade42");
  EXPECT_TRUE(NewBoxes().empty());
}

// ----------------------------------------------------------- save and load

TEST_F(KeyHandlersTest, SaveThenLoadGivesTheKeyBack) {
  // Lengths 1, 12, 32, 33 and 64: a single character, a short key, one exact block, one character
  // into a second block, and two full blocks.
  const std::string keys_to_try[] = {"q", "MiXeDcAsE123", std::string(32, 'K'), "aB" + std::string(31, '7'),
                                     std::string(40, 'x') + "YYYYYYYYYYYYYYYYYYYYYYYY"};
  bool first = true;
  for (const std::string& key : keys_to_try) {
    SCOPED_TRACE(key);
    // From the second round on, the key saved before is replaced.
    if (!first) prompt.ExpectCaption(std::string(kAlreadyExists), BoxResult::kYes);
    first = false;
    ASSERT_EQ(SaveOk("k", key), KeyStoreResult::kOk);
    // Overwritten so only the load can bring the saved key back.
    state->key_text.Assign("Other");
    ASSERT_EQ(LoadFromList("k"), KeyStoreResult::kOk);
    EXPECT_EQ(state->key_text.view(), key);
    EXPECT_EQ(view.key_field, key);
    EXPECT_EQ(view.m_keyShown, key);
    // Eight bits per character: the 12-character key shows 96.
    EXPECT_EQ(view.bits_field, std::to_string(8 * key.size()));
    EXPECT_EQ(view.list[view.current], "k") << "the selection stays on the loaded item";
    EXPECT_EQ(state->nickname, "k.key");
    EXPECT_EQ(view.label, "k.key");
    EXPECT_TRUE(view.masked);
    EXPECT_EQ(view.focus, "key");
  }
  // Every scripted box was shown; none was left waiting.
  EXPECT_EQ(prompt.pending(), 0u);
}

TEST_F(KeyHandlersTest, LoadShowsTheKeyInClearWhenSeeKeyIsOn) {
  ASSERT_EQ(SaveOk("k", "abc"), KeyStoreResult::kOk);
  // With See Key on, the loaded key is shown unmasked.
  state->show_key = 1;
  ASSERT_EQ(LoadFromList("k"), KeyStoreResult::kOk);
  EXPECT_FALSE(view.masked);
}

TEST_F(KeyHandlersTest, NicknameFieldNamesTheKeyInForceBeforeTheSave) {
  ASSERT_EQ(SaveOk("home", "HomeKey1"), KeyStoreResult::kOk);
  // The first save had no nickname in force, so its header's nickname is empty; the state then
  // takes the new file's name.
  EXPECT_EQ(HeaderField(keys + "home.key", "nickname"), "");
  EXPECT_EQ(state->nickname, "home.key");
  EXPECT_EQ(view.label, "home.key");

  // Saved right after loading home: carries home.key, not its own name.
  state->nickname.Clear();
  ASSERT_EQ(LoadFromList("home"), KeyStoreResult::kOk);
  ASSERT_EQ(SaveOk("work", "WorkKey2"), KeyStoreResult::kOk);
  // Each header carries the nickname in force before its save: work names home.key, and third
  // names work.key, the save just before it.
  EXPECT_EQ(HeaderField(keys + "work.key", "nickname"), "home.key");
  EXPECT_EQ(state->nickname, "work.key");
  ASSERT_EQ(SaveOk("third", "Third3"), KeyStoreResult::kOk);
  EXPECT_EQ(HeaderField(keys + "third.key", "nickname"), "work.key");
}

TEST_F(KeyHandlersTest, NicknameIsSanitised) {
  // Characters outside letters and digits become underscores: "my key!" is stored as my_key_.key
  // and listed as my_key_.
  ASSERT_EQ(SaveOk("my key!", "abc"), KeyStoreResult::kOk);
  EXPECT_TRUE(fs::is_regular_file(keys + "my_key_.key"));
  EXPECT_EQ(view.list, std::vector<std::string>{"my_key_"});
  EXPECT_EQ(state->nickname, "my_key_.key");
}

TEST_F(KeyHandlersTest, NicknameLengthLimit) {
  prompt.ExpectCaption("NickName Too Long");
  // 196 characters is one too many: the save stops before writing anything and puts the focus on
  // the nickname field.
  ASSERT_EQ(Save(std::string(196, 'n'), "abc"), KeyStoreResult::kStopped);
  EXPECT_EQ(Captions(NewBoxes()), std::vector<std::string>{"NickName Too Long"});
  EXPECT_EQ(view.focus, "nickname");
  EXPECT_TRUE(fs::is_empty(keys));

  // 195 characters is the longest accepted, and the file takes the name as given plus .key.
  ASSERT_EQ(SaveOk(std::string(195, 'n'), "abc"), KeyStoreResult::kOk);
  EXPECT_TRUE(fs::is_regular_file(keys + std::string(195, 'n') + ".key"));
}

TEST_F(KeyHandlersTest, EmptyNicknameStopsButTheKeyIsInForce) {
  state->key_text.Assign("Old");
  prompt.Expect();
  // The key is checked and put in force before the nickname is: the empty nickname stops the save,
  // yet key_text already holds Typed9.
  ASSERT_EQ(Save("", "Typed9"), KeyStoreResult::kStopped);
  const std::vector<ShownBox> boxes = NewBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "You Need To Enter A NickName. Use Letters, Numbers, But No Spaces");
  EXPECT_EQ(boxes[0].caption, "Error - No NickName");
  EXPECT_EQ(view.focus, "nickname");
  EXPECT_EQ(state->key_text, "Typed9");
  EXPECT_TRUE(fs::is_empty(keys));
}

TEST_F(KeyHandlersTest, InvalidKeyStopsAtTheCheck) {
  state->key_text.Assign("Old");
  prompt.Expect();
  // Both nickname and key are bad, yet only the key's box shows, so the key check comes first and
  // stops the save; key_text keeps Old.
  ASSERT_EQ(Save("", "ab c"), KeyStoreResult::kStopped);
  const std::vector<ShownBox> boxes = NewBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "You Entered An Invalid Character(s) For Your Key. Ensure No Blanks At End.");
  EXPECT_EQ(state->key_text, "Old");
}

TEST_F(KeyHandlersTest, ExistingFileIsReplacedOnlyOnYes) {
  ASSERT_EQ(SaveOk("home", "First1"), KeyStoreResult::kOk);
  const std::string path = keys + "home.key";
  const std::string before = test::TempFolder::ReadFile(path);
  ForgetBoxes();

  prompt.ExpectCaption(std::string(kAlreadyExists), BoxResult::kNo);
  ASSERT_EQ(Save("home", "Second2"), KeyStoreResult::kStopped);
  const std::vector<ShownBox> boxes = NewBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  // \r\r separates the path from the question inside the one box.
  EXPECT_EQ(boxes[0].text, "Key File:  " + path + "  Already Exists\r\rShall I Delete The Existing File ??");
  EXPECT_EQ(boxes[0].caption, "File Already Exists  !!");
  EXPECT_EQ(boxes[0].style, BoxStyle::kYesNo);
  // Answered No, the existing file stays byte for byte.
  EXPECT_EQ(test::TempFolder::ReadFile(path), before);

  prompt.ExpectCaption(std::string(kAlreadyExists), BoxResult::kYes);
  ASSERT_EQ(SaveOk("home", "Second2"), KeyStoreResult::kOk);
  state->key_text.Clear();
  ASSERT_EQ(LoadFromList("home"), KeyStoreResult::kOk);
  EXPECT_EQ(state->key_text, "Second2");
}

// The old key file is replaced only by a whole new one: a save refused
// after the Yes leaves it as it was.
TEST_F(KeyHandlersTest, EmptyKeyAfterYesKeepsTheOldFileAndRefuses) {
  ASSERT_EQ(SaveOk("home", "First1"), KeyStoreResult::kOk);
  const std::string before = test::TempFolder::ReadFile(keys + "home.key");
  ForgetBoxes();
  // The replace question, then one more box whose caption the test reads afterwards.
  prompt.ExpectCaption(std::string(kAlreadyExists), BoxResult::kYes).Expect();
  // Yes was given before the key was checked: the empty key is refused there, and the old file
  // must survive.
  ASSERT_EQ(Save("home", ""), KeyStoreResult::kStopped);
  const std::vector<ShownBox> boxes = NewBoxes();
  EXPECT_EQ(Captions(boxes), (std::vector<std::string>{"File Already Exists  !!", "Error, No Key !!"}));
  EXPECT_EQ(boxes[1].text, "You Didn't Enter A Key Or Load An Existing Key.");
  EXPECT_EQ(test::TempFolder::ReadFile(keys + "home.key"), before);
  // The empty field still clears the key in force.
  EXPECT_TRUE(state->key_text.empty());
  // No partly written replacement is left in the keys folder.
  EXPECT_EQ(test::IncompleteFiles(keys), 0);
}

TEST_F(KeyHandlersTest, FailedWriteAfterYesKeepsTheOldKeyFile) {
  ASSERT_EQ(SaveOk("home", "First1"), KeyStoreResult::kOk);
  const std::string before = test::TempFolder::ReadFile(keys + "home.key");
  ForgetBoxes();
  prompt.ExpectCaption(std::string(kAlreadyExists), BoxResult::kYes).Expect();
  {
    // A size limit of 100 bytes, in place only until the end of the block, so the reads below are
    // not cut by it.
    test::FileSizeLimit limit(100);  // inside the header
    ASSERT_TRUE(limit.ok());
    ASSERT_EQ(Save("home", "Second2"), KeyStoreResult::kFileError);
  }
  // The header write fails, and the old file is still there whole: the new one is written apart
  // and takes the name only when complete.
  EXPECT_EQ(Captions(NewBoxes()),
            (std::vector<std::string>{"File Already Exists  !!", "Problem Writing Header To File."}));
  EXPECT_EQ(test::TempFolder::ReadFile(keys + "home.key"), before);
  EXPECT_EQ(test::IncompleteFiles(keys), 0);
}

// The header is written, the payload is not: the new key file counts as the
// one in force (its header holds the nickname), yet nothing is left behind.
TEST_F(KeyHandlersTest, FailedPayloadWriteIsToldAfterTheHeader) {
  ASSERT_EQ(SaveOk("home", "First1"), KeyStoreResult::kOk);
  const std::string before = test::TempFolder::ReadFile(keys + "home.key");
  ForgetBoxes();
  // Set to a different name, so a change to home.key can only come from the failed save.
  state->nickname.Assign("earlier.key");
  prompt.ExpectCaption(std::string(kAlreadyExists), BoxResult::kYes).Expect();
  {
    // The first save's header held no nickname, while this one carries earlier.key, so the new
    // header is longer; the limit still lets the whole header through and stops the write inside
    // the payload.
    test::FileSizeLimit limit(before.size() - 16);  // the whole header, half the payload
    ASSERT_TRUE(limit.ok());
    ASSERT_EQ(Save("home", "Second2"), KeyStoreResult::kFileError);
  }
  const std::vector<ShownBox> boxes = NewBoxes();
  EXPECT_EQ(Captions(boxes), (std::vector<std::string>{"File Already Exists  !!",
                                                       "Problem Writing Encrypted Payload To File."}));
  EXPECT_EQ(boxes[1].text, keys + "home.key");
  // The header was written, so the nickname in force became home.key even though the save as a
  // whole failed.
  EXPECT_EQ(state->nickname, "home.key");
  EXPECT_EQ(view.label, "home.key");
  EXPECT_EQ(test::TempFolder::ReadFile(keys + "home.key"), before);
  EXPECT_EQ(test::IncompleteFiles(keys), 0);
}

TEST_F(KeyHandlersTest, MissingKeysFolderFailsTheHeaderWrite) {
  state->keys_folder.Assign(tmp.folder() + "gone/");
  prompt.Expect();
  // The header file cannot be opened in a folder that does not exist; the box names the full path
  // it tried.
  ASSERT_EQ(Save("home", "abc"), KeyStoreResult::kFileError);
  const std::vector<ShownBox> boxes = NewBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, tmp.folder() + "gone/home.key");
  EXPECT_EQ(boxes[0].caption, "Can't Open File For Writing Header. File Or Directory May Not Exist.");
  EXPECT_TRUE(state->nickname.empty()) << "set only once the header is written";
  // The key was checked and put in force before the write was tried, so it stays.
  EXPECT_EQ(state->key_text, "abc");
}

TEST_F(KeyHandlersTest, LinkPlantedAtTheKeyPathIsNotFollowed) {
  const std::string outside = tmp.Path("outside");
  // The link points at a name that does not exist; following it on open would create that file
  // outside the keys folder.
  fs::create_symlink(outside, keys + "home.key");  // dangling: would create `outside`
  prompt.Expect();
  // The save refuses to open through the link rather than creating its target.
  ASSERT_EQ(Save("home", "abc"), KeyStoreResult::kFileError);
  EXPECT_EQ(Captions(NewBoxes()),
            std::vector<std::string>{"Can't Open File For Writing Header. File Or Directory May Not Exist."});
  EXPECT_FALSE(test::TempFolder::Exists(outside));

  // Pointing at a file: the question is about the link; Yes removes the link
  // only, and the new key file is a file of its own.
  tmp.WriteFile("outside", "precious");
  // A link to an existing file counts as an existing key file, so the replace question is asked;
  // Yes removes only the link.
  prompt.ExpectCaption(std::string(kAlreadyExists), BoxResult::kYes);
  ASSERT_EQ(SaveOk("home", "abc"), KeyStoreResult::kOk);
  EXPECT_EQ(test::TempFolder::ReadFile(outside), "precious");
  EXPECT_FALSE(fs::is_symlink(keys + "home.key"));
  EXPECT_TRUE(fs::is_regular_file(keys + "home.key"));
}

TEST_F(KeyHandlersTest, LoadDoesNotFollowALinkInTheKeysFolder) {
  ASSERT_EQ(SaveOk("real", "Inside1"), KeyStoreResult::kOk);
  // The real key now lives outside the folder, reachable only through the link made next.
  fs::rename(keys + "real.key", tmp.Path("real.key"));
  fs::create_symlink(tmp.Path("real.key"), keys + "evil.key");
  state->key_text.Assign("Prior1");
  ForgetBoxes();
  prompt.Expect();
  // A link inside the keys folder is not opened, even though it leads to a valid key file; the key
  // in force stays.
  ASSERT_EQ(LoadFromList("evil"), KeyStoreResult::kFileError);
  EXPECT_EQ(Captions(NewBoxes()), std::vector<std::string>{"Error Trying To Read-Open Key"});
  EXPECT_EQ(state->key_text, "Prior1");
}

TEST_F(KeyHandlersTest, KeyFileFromAnotherMasterKeyIsRefusedAsDamaged) {
  auto other = std::make_unique<ProgramState>();
  other->keys_folder.Assign(keys);
  // A 32-character setting makes a second state whose master key differs from the fixture's
  // default.
  ASSERT_EQ(LoadMasterKeyConstant(*other, "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef"), MasterKeySource::kFromSetting);
  BuildMasterKeyText(*other);
  view.nickname_field = "alien";
  view.key_field = "Alien123";
  prompt.ExpectCaption(std::string(kSuccess));
  // Saved through that other state into the same keys folder.
  ASSERT_EQ(SaveKeyFile(*other, prompt, view, clock), KeyStoreResult::kOk);
  ForgetBoxes();
  state->key_text.Assign("Prior1");
  prompt.Expect();
  // Deciphered under the default master key, the payload gives no key followed by its fill.
  ASSERT_EQ(LoadFromList("alien"), KeyStoreResult::kDamaged);
  EXPECT_EQ(Captions(NewBoxes()), std::vector<std::string>{"Key File Damaged"})
      << "it deciphers to noise, not to a key and its fill";
  EXPECT_EQ(state->key_text, "Prior1");
}

// --------------------------------------------------------------- bad files

struct BadFile {
  // Used for the test name and in failure output.
  const char* name;
  std::string bytes;
  std::string caption;    // list load: the box's caption, "" for none
  std::string text;       // list load: the box's text
  std::string auto_text;  // automatic load: auto_load_error
  KeyLoadResult result;   // the store's own word for the file
};

std::vector<BadFile> BadFiles() {
  std::uint32_t pad = 0;
  // A 7-character key takes one block, so the fill is 32 minus 7, 25.
  const std::string payload = Encipher("Secret7", pad);  // pad 25
  const std::string header = Scramble(PlainHeader("25", "", "k.key", "32"));
  const std::string read_error = "Read Error";
  const std::string too_big = "Requested Read Length Greater Than Declared Data Array.";
  std::string over_2000 = header + payload;
  // Filled out with 'x' to exactly 2001 bytes, one past the 2000 the case names.
  over_2000.resize(2001, 'x');
  // A "*" at the end of an expected text means any text starting with what comes before it; "*"
  // alone matches anything.
  const std::string damaged = "Key File Damaged";
  return {
      // Nothing to decipher, or no whole block: damaged, key_text keeps its content.
      {"Empty", "", damaged, "*", "Key File Damaged*", KeyLoadResult::kNoPayload},
      {"HeaderOnly", header, damaged, "*", "Key File Damaged*", KeyLoadResult::kNoPayload},
      {"ShorterThanItsHeader", header.substr(0, 30), damaged, "*", "Key File Damaged*", KeyLoadResult::kNoPayload},
      {"TruncatedPayload", header + payload.substr(0, 16), damaged, "*", "Key File Damaged*",
       KeyLoadResult::kNoPayload},
      {"PadLengthPastPayload", Scramble(PlainHeader("99", "", "k.key", "32")) + payload, damaged, "*",
       "Key File Damaged*", KeyLoadResult::kBadHeaderNumbers},
      // Beyond any file the program writes.
      {"NegativePadLength", Scramble(PlainHeader("-5", "", "k.key", "32")) + payload, "Key File Damaged", "*",
       "Key File Damaged*", KeyLoadResult::kBadHeaderNumbers},
      {"PadLengthOutOfRange", Scramble(PlainHeader("99999999999", "", "k.key", "32")) + payload,
       "Key File Damaged", "*", "Key File Damaged*", KeyLoadResult::kBadHeaderNumbers},
      {"NegativeHeaderLength",
       Scramble("header_length=-000000005," + PlainHeader("25", "", "k.key", "32").substr(25)) + payload,
       "Key File Damaged", "*", "Key File Damaged*", KeyLoadResult::kBadHeaderNumbers},
      {"PayloadOver200Bytes", header + std::string(224, 'p'), "Key File Damaged", "*", "Key File Damaged*",
       KeyLoadResult::kPayloadTooLong},
      {"Over2000Bytes", over_2000, too_big, read_error, read_error + ". " + too_big, KeyLoadResult::kTooLarge},
  };
}

// Prints just the case name in failure output instead of the raw bytes.
void PrintTo(const BadFile& c, std::ostream* os) { *os << c.name; }

class BadKeyFile : public KeyHandlersTest, public ::testing::WithParamInterface<BadFile> {
 protected:
  // A trailing '*' asks for a prefix match, done with rfind from position 0; otherwise the texts
  // must be equal.
  static bool Matches(const std::string& seen, const std::string& want) {
    if (!want.empty() && want.back() == '*') return seen.rfind(want.substr(0, want.size() - 1), 0) == 0;
    return seen == want;
  }
};

TEST_P(BadKeyFile, FromTheList) {
  const BadFile& c = GetParam();
  tmp.WriteFile("keys/bad.key", c.bytes);
  // A prior key and nickname, which no failed load may change.
  state->key_text.Assign("Prior1");
  state->nickname.Assign("prior.key");
  // One box is scripted only when the case expects one.
  if (!c.caption.empty()) prompt.Expect();
  LoadFromList("bad");
  EXPECT_EQ(state->key_text, "Prior1");
  EXPECT_EQ(state->nickname, "prior.key");
  const std::vector<ShownBox> boxes = NewBoxes();
  if (c.caption.empty()) {
    EXPECT_TRUE(boxes.empty());
    // With no box expected, the key field shows the key already in force.
    EXPECT_EQ(view.key_field, "Prior1") << "the key in force is shown";
  } else {
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, c.caption);
    EXPECT_TRUE(Matches(boxes[0].text, c.text)) << boxes[0].text;
  }
}

// The automatic load reports the same files without a box: the error goes to auto_load_error, the
// dialog is closed, and the decryption status is to be shown.
TEST_P(BadKeyFile, Automatically) {
  const BadFile& c = GetParam();
  tmp.WriteFile("keys/bad.key", c.bytes);
  state->key_text.Assign("Prior1");
  AutoLoad("bad.key");
  EXPECT_EQ(state->key_text, "Prior1");
  EXPECT_TRUE(NewBoxes().empty());
  EXPECT_TRUE(Matches(state->auto_load_error.str(), c.auto_text)) << state->auto_load_error.str();
  EXPECT_EQ(view.closed, 1);
  EXPECT_EQ(state->show_decryption_status, 1);
}

TEST_P(BadKeyFile, StraightFromTheStore) {
  const BadFile& c = GetParam();
  tmp.WriteFile("keys/bad.key", c.bytes);
  std::string key = "untouched";
  // Straight to the store with the permuted default master key, the text the fixture's state
  // enciphers with; on every bad file the key argument must stay untouched.
  EXPECT_EQ(LoadKey(keys, "bad.key", test::kPermutedDefault, key), c.result);
  EXPECT_EQ(key, "untouched");
}

// Names each case by its name field, so a failing file is reported by name.
INSTANTIATE_TEST_SUITE_P(Files, BadKeyFile, ::testing::ValuesIn(BadFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------- a real key file, altered

// A key file saved by the program, its unscrambled header and its payload
// apart, and one thing changed: the file the change gives.
struct SavedKeyFile {
  std::string header;   // unscrambled
  std::string payload;  // as saved
};

// The header with pad_length= set to `pad`, and header_length= made to fit.
std::string WithPadLength(const std::string& header, std::string_view pad) {
  // ",pad_length=" is 12 characters, so start is the first character of the value.
  const std::size_t start = header.find(",pad_length=") + 12;
  std::string changed = header;
  changed.replace(start, header.find(',', start) - start, pad);
  char length[16];
  // The header's length after the change, as ten zero-padded digits; "27" to "0" makes the header
  // one character shorter and its length one less.
  std::snprintf(length, sizeof length, "%010zu", changed.size());
  // Writes those ten digits over characters 14 to 23, where the length field's digits sit.
  changed.replace(14, 10, length);
  return changed;
}

constexpr std::string_view kSavedKey = "Tk5Zq";  // 5 characters: a pad of 27

// The key enciphered as the store does, into a payload of its own.
std::string EncipherRaw(std::string_view plain) {
  std::uint32_t pad = 0;
  return Encipher(plain, pad);
}

// A name, a function building the altered file from the saved one, and what LoadKey must then say.
struct Alteration {
  const char* name;
  std::string (*make)(const SavedKeyFile& saved);
  KeyLoadResult result;
};

void PrintTo(const Alteration& c, std::ostream* os) { *os << c.name; }

// With 5 key characters and 27 of fill in one 32-byte block: a pad of 31 would strip four key
// characters, which are not '0'; a pad of 32 or more, or below 0, leaves no key or reaches past
// the payload.
const Alteration kAlterations[] = {
    // The stripped characters would be key characters, not the fill.
    {"PadLength31", [](const SavedKeyFile& f) { return Scramble(WithPadLength(f.header, "31")) + f.payload; },
     KeyLoadResult::kNotAKey},
    {"PadLength32", [](const SavedKeyFile& f) { return Scramble(WithPadLength(f.header, "32")) + f.payload; },
     KeyLoadResult::kBadHeaderNumbers},
    {"PadLength33", [](const SavedKeyFile& f) { return Scramble(WithPadLength(f.header, "33")) + f.payload; },
     KeyLoadResult::kBadHeaderNumbers},
    {"PadLengthMinus1", [](const SavedKeyFile& f) { return Scramble(WithPadLength(f.header, "-1")) + f.payload; },
     KeyLoadResult::kBadHeaderNumbers},
    {"HeaderOnly", [](const SavedKeyFile& f) { return Scramble(f.header); }, KeyLoadResult::kNoPayload},
    {"CutMidBlock", [](const SavedKeyFile& f) { return Scramble(f.header) + f.payload.substr(0, 20); },
     KeyLoadResult::kNoPayload},
    {"ExtraBlock", [](const SavedKeyFile& f) { return Scramble(f.header) + f.payload + std::string(32, 'x'); },
     KeyLoadResult::kNotAKey},
    // Properly enciphered, with the same pad, but no key of letters and digits.
    {"KeyWithABlank", [](const SavedKeyFile& f) { return Scramble(f.header) + EncipherRaw("Tk Zq"); },
     KeyLoadResult::kNotAKey},
    {"KeyWithAZeroByte",
     [](const SavedKeyFile& f) { return Scramble(f.header) + EncipherRaw(std::string("Tk\0Zq", 5)); },
     KeyLoadResult::kNotAKey},
    // The key, then '1' where the writer puts its fill of '0'.
    {"FillNotZeros",
     [](const SavedKeyFile& f) {
       // 5 characters plus 27 gives one full block, the length the header declares.
       return Scramble(f.header) + EncipherRaw(std::string(kSavedKey) + std::string(27, '1'));
     },
     KeyLoadResult::kNotAKey},
};

// Saves kSavedKey as real.key, splits it into header and payload for the alterations, keeps the
// exact bytes to restore later, and marks the Success box as seen.
struct SavedKeyFileTest : KeyHandlersTest {
  SavedKeyFileTest() {
    prompt.ExpectCaption(std::string(kSuccess));
    EXPECT_EQ(Save("real", kSavedKey), KeyStoreResult::kOk);
    path = keys + "real.key";
    Split(path, saved.header, saved.payload);
    original = test::TempFolder::ReadFile(path);
    ForgetBoxes();
  }
  std::string path;
  SavedKeyFile saved;
  std::string original;
};

class AlteredKeyFile : public SavedKeyFileTest, public ::testing::WithParamInterface<Alteration> {};

TEST_P(AlteredKeyFile, IsDamagedAndTheKeyInForceStays) {
  const Alteration& c = GetParam();
  // Confirms the save wrote the fill the alterations rely on: 32 minus 5 is 27.
  ASSERT_EQ(HeaderField(path, "pad_length"), "27");
  tmp.WriteFile("keys/real.key", c.make(saved));
  // Guards against an alteration that leaves the file as it was, which would prove nothing.
  ASSERT_NE(test::TempFolder::ReadFile(path), original);

  std::string key = "untouched";
  EXPECT_EQ(LoadKey(keys, "real.key", state->master_key_text.view(), key), c.result);
  EXPECT_EQ(key, "untouched");

  // From the list: the damaged box, and the key in force as it was.
  state->key_text.Assign("Prior1");
  prompt.Expect();
  EXPECT_EQ(LoadFromList("real"), KeyStoreResult::kDamaged);
  const std::vector<ShownBox> boxes = NewBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Key File Damaged");
  EXPECT_EQ(state->key_text, "Prior1");

  // Automatically: no box, the damage in auto_load_error.
  EXPECT_EQ(AutoLoad("real.key"), KeyStoreResult::kDamaged);
  EXPECT_TRUE(NewBoxes().empty());
  // "Key File Damaged:" is 17 characters; what follows it varies.
  EXPECT_EQ(state->auto_load_error.view().substr(0, 17), "Key File Damaged:");
  EXPECT_EQ(state->key_text, "Prior1");

  // The file as it was saved still loads.
  tmp.WriteFile("keys/real.key", original);
  ASSERT_EQ(LoadFromList("real"), KeyStoreResult::kOk);
  EXPECT_EQ(state->key_text, kSavedKey);
  EXPECT_TRUE(NewBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Keys, AlteredKeyFile, ::testing::ValuesIn(kAlterations),
                         [](const auto& info) { return std::string(info.param.name); });

// What the format cannot tell: a pad length made smaller leaves part of the
// fill on the key, and the file is then byte for byte the payload of a real
// save of that longer key (the header's pad_length is its only record of
// where the key ends). It loads as that key.
TEST_F(SavedKeyFileTest, ASmallerPadLengthGivesTheKeyWithPartOfItsFill) {
  // The saved key with its whole fill: 5 plus 27 characters, one full block needing no fill.
  const std::string longer = std::string(kSavedKey) + std::string(27, '0');
  prompt.ExpectCaption(std::string(kSuccess));
  ASSERT_EQ(Save("longer", longer), KeyStoreResult::kOk);
  std::string longer_header, longer_payload;
  Split(keys + "longer.key", longer_header, longer_payload);
  // Its payload equals real.key's byte for byte, so a payload cannot tell the two saves apart.
  EXPECT_EQ(longer_payload, saved.payload);
  EXPECT_EQ(HeaderField(keys + "longer.key", "pad_length"), "0");

  // Setting pad_length to 0 in real.key makes it read as the longer key's file, and it loads as
  // that key.
  tmp.WriteFile("keys/real.key", Scramble(WithPadLength(saved.header, "0")) + saved.payload);
  std::string key;
  EXPECT_EQ(LoadKey(keys, "real.key", state->master_key_text.view(), key), KeyLoadResult::kLoaded);
  EXPECT_EQ(key, longer);
}

TEST_F(KeyHandlersTest, DirectoryNamedLikeAKeyHasNoLength) {
  // A directory with a key file's name; its length cannot be got, and the load stops there.
  fs::create_directory(keys + "dir.key");
  view.list = {"dir"};
  view.current = 0;
  prompt.Expect();
  ASSERT_EQ(LoadKeyFile(*state, prompt, view), KeyStoreResult::kFileError);
  const std::vector<ShownBox> boxes = NewBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Error Getting Key File Length");
  EXPECT_EQ(boxes[0].caption, "Error Trying To Read Key");
}

// -------------------------------------------------------------- list loads

TEST_F(KeyHandlersTest, ListLoadNeedsASelection) {
  view.list = {"a"};
  // No selection gives the first box.
  view.current = -1;
  prompt.Expect().Expect();
  ASSERT_EQ(LoadKeyFile(*state, prompt, view), KeyStoreResult::kStopped);
  view.current = 0;
  // A selection whose text cannot be read gives the second.
  view.item_text_fails = true;
  ASSERT_EQ(LoadKeyFile(*state, prompt, view), KeyStoreResult::kStopped);
  const std::vector<ShownBox> boxes = NewBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "Problem Selecting List Box Item");
  EXPECT_EQ(boxes[1].text, "Problem Retrieving List Box Item");
  for (const auto& box : boxes) EXPECT_EQ(box.caption, "Error");
  // Neither failure names a key in force.
  EXPECT_TRUE(state->nickname.empty());
}

TEST_F(KeyHandlersTest, EntryListedUnderItsFullNameIsLookedForWithKeyAdded) {
  tmp.WriteFile("keys/notes.txt", "hello");
  state->key_text.Assign("Prior1");
  state->nickname.Assign("prior.key");
  view.label = view.m_keyFileShown = "prior.key";
  prompt.Expect();
  // The listed name keeps its .txt, and the load looks for notes.txt.key, which is not there.
  ASSERT_EQ(LoadFromList("notes.txt"), KeyStoreResult::kFileError);
  const std::vector<ShownBox> boxes = NewBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "Does Key Exist?");
  EXPECT_EQ(boxes[0].caption, "Error Trying To Read-Open Key");
  // A failed load changes neither the key in force nor its nickname.
  EXPECT_EQ(state->nickname, "prior.key");
  EXPECT_EQ(view.label, "prior.key");
  EXPECT_EQ(state->key_text, "Prior1");
}

TEST_F(KeyHandlersTest, ListItemWithASlashIsNeverOpened) {
  ASSERT_EQ(SaveOk("x", "Outside9"), KeyStoreResult::kOk);
  fs::create_directory(keys + "sub");
  fs::rename(keys + "x.key", keys + "sub/x.key");
  ForgetBoxes();
  state->key_text.Assign("Prior1");
  // The item names a file that exists below the keys folder, yet it is not opened.
  view.list = {"sub/x"};
  view.current = 0;
  prompt.Expect();
  ASSERT_EQ(LoadKeyFile(*state, prompt, view), KeyStoreResult::kFileError);
  EXPECT_EQ(Captions(NewBoxes()), std::vector<std::string>{"Error Trying To Read-Open Key"});
  EXPECT_EQ(state->key_text, "Prior1");
}

// ------------------------------------------------------------------ listing

TEST_F(KeyHandlersTest, ListShowsEveryFileSortedWithoutItsKeyExtension) {
  // A mix of case variants of .key, a bare ".key", other extensions and a name without a dot.
  for (const char* name : {"zeta.key", "b.key", "A.KEY", "notes.txt", ".key", "c.Key", "keyless"})
    tmp.WriteFile(std::string("keys/") + name, "x");
  fs::create_directory(keys + "folder.key");
  view.list = {"stale"};
  ListKeyFiles(*state, view);
  // The stale entry is gone and the directory named folder.key is not listed. .key is removed
  // whatever its case ("A.KEY" becomes "A"), but not from ".key", which would leave nothing; other
  // names stay whole.
  EXPECT_EQ(view.list, (std::vector<std::string>{".key", "A", "b", "c", "keyless", "notes.txt", "zeta"}));
}

TEST_F(KeyHandlersTest, MissingKeysFolderGivesAnEmptyList) {
  state->keys_folder.Assign(tmp.folder() + "gone/");
  view.list = {"stale"};
  ListKeyFiles(*state, view);
  // A missing folder empties the list of what it held before.
  EXPECT_TRUE(view.list.empty());
}

// ------------------------------------------------------------------ delete

TEST_F(KeyHandlersTest, DeleteAfterYes) {
  ASSERT_EQ(SaveOk("home", "Home1"), KeyStoreResult::kOk);
  // After two saves the nickname in force is work.key.
  ASSERT_EQ(SaveOk("work", "Work2"), KeyStoreResult::kOk);  // the key in force is work's
  ForgetBoxes();
  view.Select("home");
  // The selection, not the nickname field, chooses the file to delete.
  view.nickname_field = "work";
  prompt.ExpectCaption(std::string(kDeleteQuestion), BoxResult::kYes).Expect();
  ASSERT_EQ(DeleteKeyFile(*state, prompt, view), KeyStoreResult::kOk);

  const std::string path = keys + "home.key";
  EXPECT_FALSE(test::TempFolder::Exists(path));
  const std::vector<ShownBox> boxes = NewBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, path);
  EXPECT_EQ(boxes[0].caption, "Do You Want To DELETE This Key/NickName ??");
  EXPECT_EQ(boxes[0].style, BoxStyle::kYesNo);
  EXPECT_EQ(boxes[1].text, path);
  // Both boxes name the full path; the second confirms the deletion.
  EXPECT_EQ(boxes[1].caption, "Nick/Key File Has Been DELETED: ");
  // The list is made again and no longer holds home.
  EXPECT_EQ(view.list, std::vector<std::string>{"work"});
  // The key field empties even though another key was in force.
  EXPECT_TRUE(state->key_text.empty());
  EXPECT_EQ(view.key_field, "");
  EXPECT_EQ(view.bits_field, "0");
  EXPECT_EQ(view.m_bits, "0");
  EXPECT_EQ(view.nickname_field, "");
  // The nickname in force stays on work.key: only the dialog's fields are emptied.
  EXPECT_EQ(state->nickname, "work.key");
  EXPECT_EQ(view.label, "work.key");
}

TEST_F(KeyHandlersTest, DeleteAnsweredNoChangesNothing) {
  ASSERT_EQ(SaveOk("home", "Home1"), KeyStoreResult::kOk);
  ForgetBoxes();
  view.Select("home");
  prompt.ExpectCaption(std::string(kDeleteQuestion), BoxResult::kNo);
  ASSERT_EQ(DeleteKeyFile(*state, prompt, view), KeyStoreResult::kStopped);
  EXPECT_TRUE(fs::is_regular_file(keys + "home.key"));
  EXPECT_EQ(state->key_text, "Home1");
  // Only the question was shown.
  EXPECT_EQ(NewBoxes().size(), 1u);
}

TEST_F(KeyHandlersTest, DeleteOfAnEntryListedUnderItsFullNameFails) {
  tmp.WriteFile("keys/notes.txt", "hello");
  ListKeyFiles(*state, view);
  view.Select("notes.txt");
  prompt.ExpectCaption(std::string(kDeleteQuestion), BoxResult::kYes).Expect();
  ASSERT_EQ(DeleteKeyFile(*state, prompt, view), KeyStoreResult::kFileError);
  const std::vector<ShownBox> boxes = NewBoxes();
  EXPECT_EQ(Captions(boxes), (std::vector<std::string>{"Do You Want To DELETE This Key/NickName ??",
                                                       "Error, Can't Delete File, Try Another Name"}));
  // Delete, like load, adds .key to the listed name, so it looks for notes.txt.key.
  EXPECT_EQ(boxes[1].text, keys + "notes.txt.key");
  EXPECT_TRUE(fs::is_regular_file(keys + "notes.txt"));
}

TEST_F(KeyHandlersTest, DeleteNeedsASelectionAndNeverLeavesTheFolder) {
  prompt.Expect();
  // With no selection the delete stops after one error box.
  ASSERT_EQ(DeleteKeyFile(*state, prompt, view), KeyStoreResult::kStopped);
  EXPECT_EQ(Captions(NewBoxes()), std::vector<std::string>{"Error"});

  tmp.WriteFile("victim.key", "precious");
  // An item reaching out of the keys folder; with .key added it would name victim.key in the
  // folder above.
  view.list = {"../victim"};
  view.current = 0;
  prompt.ExpectCaption(std::string(kDeleteQuestion), BoxResult::kYes).Expect();
  ASSERT_EQ(DeleteKeyFile(*state, prompt, view), KeyStoreResult::kFileError);
  EXPECT_EQ(NewBoxes().back().caption, "Error, Can't Delete File, Try Another Name");
  // The file outside the keys folder is still there after a Yes.
  EXPECT_TRUE(fs::is_regular_file(tmp.Path("victim.key")));
}

// ------------------------------------------------------------------ the end

TEST_F(KeyHandlersTest, KeysInForceAreWipedWhenTheStateIsDoneWith) {
  state->key_text.Assign("AnEarlierLongerKey9");
  // The shorter key leaves the longer one's tail in the buffer past its end.
  state->key_text.Assign("Key2");  // the earlier key's tail stays behind it
  state->job_key_text.Assign(std::string(64, 'J'));
  // job_input holds its own copy of a key, which must be emptied as well.
  state->job_input.key_text = std::string(64, 'J');
  ASSERT_EQ(state->master_key_text.size(), 32u);
  { const KeysWipedAtExit wipe(*state); }
  for (TextSpan text : {state->key_text.span(), state->job_key_text.span(), state->master_key_text.span()}) {
    EXPECT_EQ(*text.length, 0u);
    // Every byte up to and including capacity must be zero, the tail past the length as well as
    // the terminator.
    EXPECT_EQ(std::string(text.data, text.capacity + 1), std::string(text.capacity + 1, '\0'));
  }
  EXPECT_TRUE(state->job_input.key_text.empty());
}

// ---------------------------------------------------------- automatic load

TEST_F(KeyHandlersTest, AutomaticLoadWithTheKeyPresent) {
  ASSERT_EQ(SaveOk("home", "HomeKey1"), KeyStoreResult::kOk);
  ForgetBoxes();
  state->nickname.Clear();
  state->key_text.Clear();
  // A stale error, which a successful automatic load must clear.
  state->auto_load_error.Assign("stale");
  ASSERT_EQ(AutoLoad("home.key"), KeyStoreResult::kOk);
  EXPECT_EQ(state->key_text, "HomeKey1");
  EXPECT_EQ(state->nickname, "home.key");
  EXPECT_EQ(view.label, "home.key");
  EXPECT_EQ(view.key_field, "HomeKey1");
  EXPECT_TRUE(state->auto_load_error.empty());
  // Reset to 0 by the load, so the automatic load happens only once.
  EXPECT_EQ(state->auto_key_load, 0);
  EXPECT_EQ(state->show_decryption_status, 1);
  EXPECT_EQ(view.closed, 1);
  EXPECT_TRUE(NewBoxes().empty());
}

TEST_F(KeyHandlersTest, AKeyFileOthersCouldChangeIsRefusedWithItsReason) {
  ASSERT_EQ(SaveOk("work", "Work42"), KeyStoreResult::kOk);
  ASSERT_EQ(SaveOk("home", "Home42"), KeyStoreResult::kOk);
  // A second name for work.key, as another user would keep in a folder of theirs.
  ASSERT_EQ(link((keys + "work.key").c_str(), tmp.Path("theirs.key").c_str()), 0);
  ForgetBoxes();
  prompt.Expect();
  // The load refuses a file with more than one name, and the key and nickname in force stay those
  // of home.
  EXPECT_EQ(LoadFromList("work"), KeyStoreResult::kFileError);
  const std::vector<ShownBox> boxes = NewBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "Key File Refused");
  EXPECT_EQ(boxes[0].text,
            "This Key File Has A Second Name (A Hard Link) Somewhere Else, Through Which It Could Be Read Or "
            "Changed. It Was Not Loaded.");
  EXPECT_EQ(state->key_text, "Home42");
  EXPECT_EQ(state->nickname, "home.key");

  // The automatic load says the same in its one line.
  AutoLoad("work.key");
  // The one line is the box's caption, a colon and a blank, then its text.
  EXPECT_EQ(state->auto_load_error,
            "Key File Refused: This Key File Has A Second Name (A Hard Link) Somewhere Else, Through Which It "
            "Could Be Read Or Changed. It Was Not Loaded.");
  EXPECT_EQ(state->key_text, "Home42");
  EXPECT_EQ(state->nickname, "home.key");
  EXPECT_TRUE(NewBoxes().empty());
}

// An encrypt job writes the nickname in force into its header only when the
// key in force is the key saved under it; otherwise the header names no key,
// so a decrypt is never sent to another key.
struct HeaderNicknameCase {
  // Used for the test name.
  const char* name;
  // Runs between the load of home and the check, changing the key, the file or the nickname.
  std::function<void(KeyHandlersTest&)> after_load;  // what happens between the load and the job
  // Whether the header should name the nickname in force.
  bool named;
};

void PrintTo(const HeaderNicknameCase& c, std::ostream* os) { *os << c.name; }

class HeaderNickname : public KeyHandlersTest, public ::testing::WithParamInterface<HeaderNicknameCase> {};

TEST_P(HeaderNickname, OnlyTheKeySavedUnderTheNicknameIsNamed) {
  ASSERT_EQ(SaveOk("home", "Home42"), KeyStoreResult::kOk);
  ASSERT_EQ(SaveOk("work", "Work42"), KeyStoreResult::kOk);
  ASSERT_EQ(LoadFromList("home"), KeyStoreResult::kOk);
  GetParam().after_load(*this);
  EXPECT_EQ(KeyInForceIsSavedUnderNickname(*state), GetParam().named);
  // HeaderNicknameFor gives the nickname in force exactly when the check above holds, and an empty
  // name otherwise.
  EXPECT_EQ(HeaderNicknameFor(*state), GetParam().named ? state->nickname.view() : std::string_view());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeaderNickname,
    ::testing::Values(
        HeaderNicknameCase{"AsLoaded", [](KeyHandlersTest&) {}, true},
        HeaderNicknameCase{"KeyTypedByHand",
                           [](KeyHandlersTest& t) {
                             // A different key typed and accepted is no longer the key saved under
                             // home.key.
                             t.view.key_field = "Typed99";
                             ASSERT_EQ(CheckKeyText(t.view.key_field, *t.state, t.prompt), KeyCheckCode::kAccepted);
                           },
                           false},
        HeaderNicknameCase{"SameKeyTypedByHand",
                           [](KeyHandlersTest& t) {
                             // The same key typed again still matches home.key, so the match goes
                             // by the key itself, not by how it came into force.
                             ASSERT_EQ(CheckKeyText("Home42", *t.state, t.prompt), KeyCheckCode::kAccepted);
                           },
                           true},
        HeaderNicknameCase{"LoadOfADamagedFileFailed",
                           [](KeyHandlersTest& t) {
                             t.tmp.WriteFile("keys/bad.key", "not a key file");
                             t.prompt.Expect();
                             // The failed load leaves home's key and nickname in force, so the
                             // header still names home.key.
                             t.LoadFromList("bad");
                           },
                           true},
        HeaderNicknameCase{"KeyFileReplacedByAnother",
                           [](KeyHandlersTest& t) { fs::copy_file(t.keys + "work.key", t.keys + "home.key",
                                                                  fs::copy_options::overwrite_existing); },
                           false},
        HeaderNicknameCase{"KeyFileDeleted", [](KeyHandlersTest& t) { fs::remove(t.keys + "home.key"); }, false},
        HeaderNicknameCase{"KeyFileGotASecondLink",
                           [](KeyHandlersTest& t) {
                             // A second name makes the file one the load refuses, so it no longer
                             // counts as the key saved under the nickname.
                             ASSERT_EQ(link((t.keys + "home.key").c_str(), t.tmp.Path("theirs.key").c_str()), 0);
                           },
                           false},
        HeaderNicknameCase{"NoNickname", [](KeyHandlersTest& t) { t.state->nickname.Clear(); }, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(KeyHandlersTest, TheJobKeyIsExtendedInPlace) {
  state->key_text.Assign("abc");
  state->job_key_text.Assign(std::string(100, 'J'));
  // The job key is the key in force padded with '0' to 64 characters: "abc" plus 61 zeros.
  PutJobKeyText(*state);
  EXPECT_EQ(state->job_key_text, "abc" + std::string(61, '0'));
  // Nothing of the longer text before it is left behind its end.
  EXPECT_EQ(std::string(state->job_key_text.c_str() + 64, 40), std::string(40, '\0'));
}

TEST_F(KeyHandlersTest, AutomaticLoadWithTheKeyMissing) {
  state->key_text.Assign("Prior1");
  state->nickname.Assign("prior.key");
  // The missing file leaves everything in force as it was; only the one-line error is set.
  ASSERT_EQ(AutoLoad("gone.key"), KeyStoreResult::kFileError);
  EXPECT_EQ(state->auto_load_error, kDoesKeyExist);
  EXPECT_EQ(state->nickname, "prior.key");
  EXPECT_EQ(state->key_text, "Prior1");
  EXPECT_EQ(state->show_decryption_status, 1);
  // Reset even after a failure, so the automatic load is not tried again.
  EXPECT_EQ(state->auto_key_load, 0);
  EXPECT_EQ(view.closed, 1);
  EXPECT_TRUE(NewBoxes().empty());
}

TEST_F(KeyHandlersTest, AutomaticLoadRefusesEverythingButABareName) {
  // Every one of these would reach a readable key file (or a folder) if the
  // name were used as a path; none may be opened.
  ASSERT_EQ(SaveOk("x", "Outside9"), KeyStoreResult::kOk);
  // A readable key file above the keys folder, one in a subfolder and one whose name holds a
  // control character, each reachable by one of the names below.
  fs::copy_file(keys + "x.key", tmp.Path("x.key"));
  fs::create_directory(keys + "a");
  fs::copy_file(keys + "x.key", keys + "a/b.key");
  fs::copy_file(keys + "x.key", keys + "x\x01.key");
  fs::remove(keys + "x.key");
  ForgetBoxes();

  const std::string hostile[] = {"../x.key", tmp.Path("x.key"), "/etc/passwd", "a/b.key", ".", "..",
                                 "x\x01.key", ""};
  for (const std::string& name : hostile) {
    SCOPED_TRACE(name);
    // The prior key, nickname and closed flag are set afresh each round, so each name is judged on
    // its own.
    state->key_text.Assign("Prior1");
    state->nickname.Assign("prior.key");
    view.closed = 0;
    AutoLoad(name);
    // Each refused name gives the same error as a key that does not exist.
    EXPECT_EQ(state->auto_load_error, kDoesKeyExist);
    EXPECT_EQ(state->key_text, "Prior1");
    EXPECT_EQ(state->nickname, "prior.key");
    EXPECT_EQ(view.closed, 1);
  }
  EXPECT_TRUE(NewBoxes().empty());
}

}  // namespace
}  // namespace vexo
