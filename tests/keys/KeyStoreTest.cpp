// The key store's own API: key files saved, loaded, listed and deleted by
// folder and name, every outcome a result code and nothing said to anyone.
#include "keys/KeyStore.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "KeyTestSupport.h"
#include "support/FileFaults.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

namespace fs = std::filesystem;
using test::kPermutedDefault;

// Fixture for the store tests: each test gets a fresh temporary folder with an empty keys/ folder
// inside it. The helpers fill in the usual request (never replace, no previous nickname, the
// permuted default master key) and pass the fixed clock, so every header's time fields come out
// the same.
struct KeyStoreApi : ::testing::Test {
  // The body runs after the members are built. keys is initialised from tmp.folder(), so tmp must
  // stay declared before keys.
  KeyStoreApi() { fs::create_directory(keys); }

  KeySaveResult Save(std::string_view name, std::string_view key, Replace replace = Replace::kNever,
                     std::string_view previous = "", std::string_view master = kPermutedDefault) {
    // Designated initialisers must follow KeySaveRequest's member order, so a reordered struct
    // breaks this call at compile time.
    return SaveKey(KeySaveRequest{.folder = keys,
                                  .file_name = name,
                                  .key_text = key,
                                  .master_key_text = master,
                                  .previous_nickname = previous,
                                  .replace = replace},
                   clock);
  }
  // The tests below seed key with a sentinel and expect it unchanged on every result but kLoaded.
  KeyLoadResult Load(std::string_view name, std::string& key, std::string_view master = kPermutedDefault) {
    return LoadKey(keys, name, master, key);
  }
  // The file's bytes; "" when no regular file stands at the name.
  std::string Bytes(std::string_view name) const {
    // keys ends in '/', so a plain concatenation gives the file's path.
    const std::string path = keys + std::string(name);
    // fs::is_regular_file follows links, so a link to a key file yields its target's bytes. A
    // dangling link or a folder yields "".
    return fs::is_regular_file(path) ? test::TempFolder::ReadFile(path) : std::string();
  }

  test::TempFolder tmp;
  const std::string keys = tmp.folder() + "keys/";
  test::FixedClock clock;
};

// ------------------------------------------------------------ save and load

struct RoundTrip {
  std::string key;
  std::string previous;  // the header's nickname=
};

class KeyStoreRoundTrip : public KeyStoreApi, public ::testing::WithParamInterface<RoundTrip> {};

// The expected file is rebuilt by hand: the scrambled plain header, then the enciphered key. Any
// change to the format or the cipher fails here before the load is tried.
TEST_P(KeyStoreRoundTrip, WritesTheFormatByteForByteAndLoadsTheKeyBack) {
  const RoundTrip& c = GetParam();
  ASSERT_EQ(Save("home.key", c.key, Replace::kNever, c.previous), KeySaveResult::kSaved);

  // Encipher sets pad, and the header must carry that same pad length.
  std::uint32_t pad = 0;
  const std::string payload = test::Encipher(c.key, pad);
  // orig_file_name holds the full path (keys + "home.key"), not the bare name.
  const std::string header =
      test::PlainHeader(std::to_string(pad), c.previous, keys + "home.key", std::to_string(payload.size()));
  EXPECT_TRUE(Bytes("home.key") == test::Scramble(header) + payload);

  // A non-empty start value makes the check catch a load that appends to the string instead of
  // replacing it.
  std::string loaded = "before";
  ASSERT_EQ(Load("home.key", loaded), KeyLoadResult::kLoaded);
  EXPECT_EQ(loaded, c.key);
}

// Key lengths 1, 10, 32, 33 and 64; 64 is the longest a save accepts (65 is refused below). Two
// cases carry a previous nickname, one of them with '_' and '-'.
INSTANTIATE_TEST_SUITE_P(Keys, KeyStoreRoundTrip,
                         ::testing::Values(RoundTrip{"q", ""}, RoundTrip{"Ab3De6Gh9J", "work.key"},
                                           RoundTrip{std::string(32, 'K'), ""},
                                           RoundTrip{"aB" + std::string(31, '7'), "a_b-c.key"},
                                           RoundTrip{std::string(64, 'z'), ""}));

// A key saved under one master key loads only under that same key.
TEST_F(KeyStoreApi, TheMasterKeyTextEnciphersTheKey) {
  const std::string other = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdef";
  ASSERT_EQ(Save("alien.key", "Alien123", Replace::kNever, "", other), KeySaveResult::kSaved);
  std::string key;
  ASSERT_EQ(Load("alien.key", key, other), KeyLoadResult::kLoaded);
  EXPECT_EQ(key, "Alien123");
  // Under another master key it deciphers to noise: no key and its fill.
  std::string wrong = "untouched";
  // Under the default master key, the same bytes are refused as kNotAKey, and the output string is
  // left alone.
  EXPECT_EQ(Load("alien.key", wrong), KeyLoadResult::kNotAKey);
  EXPECT_EQ(wrong, "untouched");
}

TEST_F(KeyStoreApi, UnusableKeysAreNotSaved) {
  // Both ends are refused: the empty key and a 65-character key.
  for (const std::string& key : {std::string(), std::string(65, 'k')}) {
    EXPECT_EQ(Save("home.key", key), KeySaveResult::kUnusableKey) << key.size();
  }
  // A refused save leaves nothing in the folder, not even a temporary.
  EXPECT_TRUE(fs::is_empty(keys));
}

// Whatever stands at the name (a key file, a link, a folder) refuses a save
// with Replace::kNever; with kAllowed the new key file takes the name (a
// link is replaced as a link, never followed), but never a folder's.
struct InTheWay {
  const char* name;
  void (*make)(KeyStoreApi& t, const std::string& path);
  KeySaveResult when_allowed;
};

// Gives each case a readable name in failure output.
void PrintTo(const InTheWay& c, std::ostream* os) { *os << c.name; }

class KeyStoreReplace : public KeyStoreApi, public ::testing::WithParamInterface<InTheWay> {};

TEST_P(KeyStoreReplace, TheNameIsTakenOnlyWhenAllowed) {
  const InTheWay& c = GetParam();
  const std::string path = keys + "home.key";
  // make puts the obstacle at the name before any save is tried.
  c.make(*this, path);
  // For the dangling link and the folder this is "", because Bytes only reads regular files.
  const std::string before = Bytes("home.key");
  const bool was_link = fs::is_symlink(path);

  // With kNever, every one of the three obstacles gives kCannotCreate and stays exactly as it was.
  EXPECT_EQ(Save("home.key", "Second2", Replace::kNever), KeySaveResult::kCannotCreate);
  EXPECT_TRUE(Bytes("home.key") == before);
  EXPECT_EQ(fs::is_symlink(path), was_link);
  // outside is the dangling link's target. Had the save followed the link, the file would have
  // appeared there.
  EXPECT_FALSE(test::TempFolder::Exists(tmp.Path("outside"))) << "a link was followed";
  // No temporary is left behind from the refused save.
  EXPECT_EQ(test::IncompleteFiles(keys), 0);

  EXPECT_EQ(Save("home.key", "Second2", Replace::kAllowed), c.when_allowed);
  if (c.when_allowed == KeySaveResult::kSaved) {
    // After a replacing save, a link at the name has become a regular file.
    EXPECT_FALSE(fs::is_symlink(path));
    std::string key;
    ASSERT_EQ(Load("home.key", key), KeyLoadResult::kLoaded);
    EXPECT_EQ(key, "Second2");
  } else {
    // A folder is never replaced; the save reports kPayloadNotWritten and the folder remains.
    EXPECT_TRUE(fs::is_directory(path));
  }
  EXPECT_FALSE(test::TempFolder::Exists(tmp.Path("outside")));
  EXPECT_EQ(test::IncompleteFiles(keys), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, KeyStoreReplace,
    ::testing::Values(
        InTheWay{"KeyFile",
                 [](KeyStoreApi& t, const std::string&) {
                   // A fatal assertion inside this lambda only returns from the lambda. The
                   // failure is still recorded on the test.
                   ASSERT_EQ(t.Save("home.key", "First1"), KeySaveResult::kSaved);
                 },
                 KeySaveResult::kSaved},
        InTheWay{"DanglingLink",
                 [](KeyStoreApi& t, const std::string& path) { fs::create_symlink(t.tmp.Path("outside"), path); },
                 KeySaveResult::kSaved},
        InTheWay{"Folder", [](KeyStoreApi&, const std::string& path) { fs::create_directory(path); },
                 KeySaveResult::kPayloadNotWritten}),
    [](const auto& info) { return std::string(info.param.name); });

// A write that fails part way, on replacing a key and on a new name alike:
// the old key file stays as it was and nothing else is left behind.
struct WriteFault {
  const char* name;
  long cut_before_end;  // the file size limit: the old file's size less this
  KeySaveResult result;
};

class KeyStoreWriteFault : public KeyStoreApi, public ::testing::WithParamInterface<WriteFault> {};

TEST_P(KeyStoreWriteFault, LeavesTheOldKeyFileAndNothingElse) {
  const WriteFault& c = GetParam();
  ASSERT_EQ(Save("home.key", "First1"), KeySaveResult::kSaved);
  const std::string before = Bytes("home.key");
  {
    // The size limit lasts only for this block, so the checks and the load after it run without
    // it. With the header written first, 200 bytes short cuts inside the header and 16 short cuts
    // inside the payload.
    test::FileSizeLimit limit(static_cast<rlim_t>(static_cast<long>(before.size()) - c.cut_before_end));
    ASSERT_TRUE(limit.ok());
    // Replacing an existing key and saving under a new name fail in the same way.
    EXPECT_EQ(Save("home.key", "Second2", Replace::kAllowed), c.result);
    EXPECT_EQ(Save("fresh.key", "Second2"), c.result);
  }
  // A failed replace leaves the old key file byte for byte, and a failed new save leaves no file
  // at its name.
  EXPECT_TRUE(Bytes("home.key") == before);
  EXPECT_FALSE(test::TempFolder::Exists(keys + "fresh.key"));
  EXPECT_EQ(test::IncompleteFiles(keys), 0);
  std::string key;
  ASSERT_EQ(Load("home.key", key), KeyLoadResult::kLoaded);
  EXPECT_EQ(key, "First1");
}

INSTANTIATE_TEST_SUITE_P(Keys, KeyStoreWriteFault,
                         ::testing::Values(WriteFault{"InTheHeader", 200, KeySaveResult::kHeaderNotWritten},
                                           WriteFault{"InThePayload", 16, KeySaveResult::kPayloadNotWritten}),
                         [](const auto& info) { return std::string(info.param.name); });

// Calls SaveKey directly because the helper always uses keys. The omitted .replace field takes its
// default member value.
TEST_F(KeyStoreApi, AMissingFolderCreatesNothing) {
  EXPECT_EQ(SaveKey(KeySaveRequest{.folder = tmp.folder() + "gone/",
                                   .file_name = "home.key",
                                   .key_text = "abc",
                                   .master_key_text = kPermutedDefault,
                                   .previous_nickname = ""},
                    clock),
            KeySaveResult::kCannotCreate);
  // The save does not create the missing folder.
  EXPECT_FALSE(test::TempFolder::Exists(tmp.folder() + "gone"));
}

// ------------------------------------------------------------------- loads

TEST_F(KeyStoreApi, LoadTellsWhatStandsAtTheName) {
  ASSERT_EQ(Save("real.key", "Inside1"), KeySaveResult::kSaved);
  // The key file is moved out of keys/ so the only way in is through the link made next.
  fs::rename(keys + "real.key", tmp.Path("real.key"));
  fs::create_symlink(tmp.Path("real.key"), keys + "link.key");
  fs::create_directory(keys + "folder.key");
  // A missing name and a link to a valid key file both give kCannotOpen. A folder gives kNoLength.
  const std::pair<const char*, KeyLoadResult> cases[] = {
      {"missing.key", KeyLoadResult::kCannotOpen},
      {"link.key", KeyLoadResult::kCannotOpen},  // never followed
      {"folder.key", KeyLoadResult::kNoLength},
  };
  for (const auto& [name, result] : cases) {
    // The sentinel shows that no failing load writes to the output.
    std::string key = "untouched";
    EXPECT_EQ(Load(name, key), result) << name;
    EXPECT_EQ(key, "untouched") << name;
  }
}

// A key file loads only when it is the user's own regular file, with one
// name and writable by nobody else; otherwise nothing in it is read.
struct Ownership {
  const char* name;
  bool needs_root;  // only root can give a file to another user
  std::function<void(const std::string& path, const test::TempFolder& tmp)> make;
  KeyLoadResult result;
};

void PrintTo(const Ownership& c, std::ostream* os) { *os << c.name; }

class KeyFileOwnership : public KeyStoreApi, public ::testing::WithParamInterface<Ownership> {};

TEST_P(KeyFileOwnership, OnlyTheUsersOwnKeyFileLoads) {
  const Ownership& c = GetParam();
  // Changing a file's owner needs root, so those cases are skipped for other users.
  if (c.needs_root && geteuid() != 0)
    GTEST_SKIP() << "a file of another user can only be made by root (chown); this test runs as uid " << geteuid();
  ASSERT_EQ(Save("work.key", "Work42"), KeySaveResult::kSaved);
  // The file is altered only after a normal save, so only make's change can cause a refusal.
  c.make(keys + "work.key", tmp);
  std::string key = "untouched";
  EXPECT_EQ(Load("work.key", key), c.result);
  // The key comes back only on kLoaded; otherwise the sentinel stays.
  EXPECT_EQ(key, c.result == KeyLoadResult::kLoaded ? "Work42" : "untouched");
}

// Group read (0640) still loads. Group or world write (0620, 0666) is refused, and so is a second
// hard link. The last case has another owner, world write and two links at once, and reports
// kNotOwned, so ownership is judged before the others.
INSTANTIATE_TEST_SUITE_P(
    Cases, KeyFileOwnership,
    ::testing::Values(
        Ownership{"Private", false, [](const std::string&, const test::TempFolder&) {}, KeyLoadResult::kLoaded},
        Ownership{"ReadableByGroup", false,
                  [](const std::string& p, const test::TempFolder&) { ASSERT_EQ(chmod(p.c_str(), 0640), 0); },
                  KeyLoadResult::kLoaded},
        Ownership{"WritableByGroup", false,
                  [](const std::string& p, const test::TempFolder&) { ASSERT_EQ(chmod(p.c_str(), 0620), 0); },
                  KeyLoadResult::kWritableByOthers},
        Ownership{"WritableByAll", false,
                  [](const std::string& p, const test::TempFolder&) { ASSERT_EQ(chmod(p.c_str(), 0666), 0); },
                  KeyLoadResult::kWritableByOthers},
        Ownership{"SecondHardLink", false,
                  [](const std::string& p, const test::TempFolder& t) {
                    // A hard link outside keys/ raises the link count to 2 without changing the
                    // file's mode or owner.
                    ASSERT_EQ(link(p.c_str(), t.Path("theirs.key").c_str()), 0);
                  },
                  KeyLoadResult::kSecondLink},
        Ownership{"AnotherUsers", true,
                  [](const std::string& p, const test::TempFolder&) { ASSERT_EQ(chown(p.c_str(), 12345, 12345), 0); },
                  KeyLoadResult::kNotOwned},
        Ownership{"AnotherUsersWideWithALink", true,
                  [](const std::string& p, const test::TempFolder& t) {
                    ASSERT_EQ(chmod(p.c_str(), 0666), 0);
                    ASSERT_EQ(link(p.c_str(), t.Path("theirs.key").c_str()), 0);
                    ASSERT_EQ(chown(p.c_str(), 12345, 12345), 0);
                  },
                  KeyLoadResult::kNotOwned}),
    [](const auto& info) { return std::string(info.param.name); });

// ------------------------------------------------------------ bare names only

TEST_F(KeyStoreApi, ANameThatIsNotBareIsRefusedByEveryOperation) {
  // A readable key file behind each name, were it used as a path.
  ASSERT_EQ(Save("x.key", "Outside9"), KeySaveResult::kSaved);
  // A readable key file is placed wherever a hostile name would reach if it were used as a path:
  // beside keys/, in a subfolder, and under a name with a control byte.
  fs::copy_file(keys + "x.key", tmp.Path("x.key"));
  fs::create_directory(keys + "a");
  fs::copy_file(keys + "x.key", keys + "a/b.key");
  fs::copy_file(keys + "x.key", keys + "x\x01.key");
  const std::string outside = test::TempFolder::ReadFile(tmp.Path("x.key"));

  // Names refused: empty, ".", "..", parent and subfolder paths, an absolute path, and names
  // holding byte 0x01 or 0x7F.
  const std::string hostile[] = {"", ".", "..", "../x.key", "a/b.key", tmp.Path("x.key"), "x\x01.key",
                                 "x\x7F.key"};
  for (const std::string& name : hostile) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(IsBareFileName(name));
    EXPECT_FALSE(KeyFileExists(keys, name));
    EXPECT_EQ(Save(name, "New1", Replace::kAllowed), KeySaveResult::kNotBareName);
    std::string key = "untouched";
    EXPECT_EQ(Load(name, key), KeyLoadResult::kNotBareName);
    EXPECT_EQ(key, "untouched");
    // All four operations (exists, save, load, delete) refuse each name with their own not-bare
    // result.
    EXPECT_EQ(DeleteKey(keys, name), KeyDeleteResult::kNotBareName);
  }
  // Nothing reachable through the refused names was read over, replaced or deleted.
  EXPECT_TRUE(test::TempFolder::ReadFile(tmp.Path("x.key")) == outside);
  EXPECT_TRUE(fs::is_regular_file(keys + "a/b.key"));
  EXPECT_TRUE(fs::is_regular_file(keys + "x\x01.key"));

  // Bare names include a lone ending, an inner space, "..." and bytes above 127.
  for (const char* bare : {"home.key", ".key", "a b.key", "...", "caf\xC3\xA9.key"}) EXPECT_TRUE(IsBareFileName(bare)) << bare;
}

// Every byte that is not an ASCII letter, digit, '-' or '_' becomes '_', so a two-byte letter
// gives "__". Then ".key" is added. A 195-character nickname gives a 199-character name; 196 or
// more, or an empty nickname, gives "".
TEST(KeyFileNames, ANicknameIsSanitisedAndGetsKeyAdded) {
  const std::pair<std::string, std::string> cases[] = {
      {"home", "home.key"},
      {"my key!", "my_key_.key"},
      {"a-b_C9", "a-b_C9.key"},
      {"../up", "___up.key"},
      {"caf\xC3\xA9", "caf__.key"},
      {std::string(195, 'n'), std::string(195, 'n') + ".key"},
      {std::string(196, 'n'), ""},
      {"", ""},
  };
  for (const auto& [nickname, name] : cases) EXPECT_EQ(KeyFileNameOf(nickname), name) << nickname;
  // The folder is expected to end in '/'; the name is appended as it stands.
  EXPECT_EQ(KeyFilePath("/k/", "home.key"), "/k/home.key");
}

// Existence follows links: a link to a key file counts, but a dangling link, a folder or a missing
// name does not.
TEST_F(KeyStoreApi, ExistsOnlyForWhatCanBeReadAsAFile) {
  ASSERT_EQ(Save("home.key", "Home1"), KeySaveResult::kSaved);
  fs::create_symlink(keys + "home.key", keys + "link.key");
  fs::create_symlink(tmp.Path("nowhere"), keys + "dangling.key");
  fs::create_directory(keys + "folder.key");
  EXPECT_TRUE(KeyFileExists(keys, "home.key"));
  EXPECT_TRUE(KeyFileExists(keys, "link.key"));
  EXPECT_FALSE(KeyFileExists(keys, "dangling.key"));
  EXPECT_FALSE(KeyFileExists(keys, "folder.key"));
  EXPECT_FALSE(KeyFileExists(keys, "missing.key"));
}

// ------------------------------------------------------------ list, delete

TEST_F(KeyStoreApi, ListIsSortedWithoutCaseAndWithoutKeyEndings) {
  // Every entry except the folder is listed, keys or not. A ".key" ending is stripped in any
  // letter case, except when it is the whole name.
  for (const char* name : {"zeta.key", "b.key", "A.KEY", "notes.txt", ".key", "c.Key", "keyless", "B.key"})
    tmp.WriteFile(std::string("keys/") + name, "x");
  fs::create_directory(keys + "folder.key");
  fs::create_symlink(tmp.Path("nowhere"), keys + "dangling.key");  // listed: not a folder
  // Case is ignored in the order, and ties fall back to byte order, so "B" comes before "b". The
  // dangling link is listed by name as "dangling".
  EXPECT_EQ(ListKeys(keys),
            (std::vector<std::string>{".key", "A", "B", "b", "c", "dangling", "keyless", "notes.txt", "zeta"}));
  // A missing folder or an empty folder string gives an empty list.
  EXPECT_TRUE(ListKeys(tmp.folder() + "gone/").empty());
  EXPECT_TRUE(ListKeys("").empty());
}

TEST_F(KeyStoreApi, TheTemporariesOfUnfinishedSavesAreNoKeys) {
  ASSERT_EQ(Save("k1.key", "Key1"), KeySaveResult::kSaved);
  // What a save killed half-way leaves, and names only like it.
  const std::pair<const char*, bool> names[] = {
      {"k1.key.incomplete-AbC123", false}, {"k1.key.incomplete-000000", false},
      {"k1.key.incomplete-AbC12", true},   {"k1.key.incomplete-AbC1234", true},
      {"k1.key.incomplete-AbC12_", true},  {"k1.key.finished-AbC123", true},
  };
  std::vector<std::string> listed{"k1"};
  for (const auto& [name, is_listed] : names) {
    tmp.WriteFile("keys/" + std::string(name), "x");
    if (is_listed) listed.emplace_back(name);
  }
  // For these names, byte order agrees with the store's caseless order.
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(ListKeys(keys), listed);
}

TEST_F(KeyStoreApi, DeleteRemovesTheNamedEntryOnly) {
  ASSERT_EQ(Save("home.key", "Home1"), KeySaveResult::kSaved);
  ASSERT_EQ(Save("work.key", "Work2"), KeySaveResult::kSaved);
  tmp.WriteFile("target.key", "precious");
  fs::create_symlink(tmp.Path("target.key"), keys + "link.key");
  fs::create_directory(keys + "folder.key");

  EXPECT_EQ(DeleteKey(keys, "home.key"), KeyDeleteResult::kDeleted);
  // A second delete of the same name fails because nothing stands there any more.
  EXPECT_EQ(DeleteKey(keys, "home.key"), KeyDeleteResult::kFailed);
  // Deleting a link removes the link itself; its target is untouched, as checked below.
  EXPECT_EQ(DeleteKey(keys, "link.key"), KeyDeleteResult::kDeleted);
  // A folder is never deleted.
  EXPECT_EQ(DeleteKey(keys, "folder.key"), KeyDeleteResult::kFailed);
  EXPECT_EQ(ListKeys(keys), std::vector<std::string>{"work"});
  EXPECT_TRUE(fs::is_directory(keys + "folder.key"));
  EXPECT_EQ(test::TempFolder::ReadFile(tmp.Path("target.key")), "precious");
}

}  // namespace
}  // namespace vexo
