/*
 * Tests for WalkFolder and WalkTakes. A fixture builds a tree under a temporary folder, and each
 * test walks it with a WalkCalls set of callbacks. The tests collect what the file, skipped and
 * unreadable callbacks receive, then compare those lists and the WalkCounts totals with fixed
 * expectations. Paths are cut down to the part after the temporary folder's prefix, so the
 * expectations hold wherever that folder lives. The cases cover name order, choice by job kind,
 * stopping on a false return, unreadable and swapped entries, depth, and a start that is no
 * folder.
 */
#include "app/FolderWalk.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/TempFolder.h"

namespace vexo {
namespace {

using test::TempFolder;

// A tree with nested folders, names with spaces and a newline, encrypted
// files, a leftover temporary, links to a file and to a folder, a pipe and
// a socket.
class FolderWalkTree : public testing::Test {
 protected:
  // outside.txt sits beside top, not in it, so the link made in "sub folder" leads above the
  // walked tree. A fatal ASSERT here ends SetUp, and gtest then skips the test body, so no test
  // runs on a half-built tree.
  void SetUp() override {
    ASSERT_EQ(mkdir(tmp_.Path("top").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(tmp_.Path("top/sub folder").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(tmp_.Path("top/sub folder/deeper").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(tmp_.Path("top/empty").c_str(), 0700), 0);
    tmp_.WriteFile("top/b.txt", "bb");
    tmp_.WriteFile("top/a file.txt", "a");
    tmp_.WriteFile("top/new\nline.txt", "nl");
    tmp_.WriteFile("top/old.txt.vxo", "vxo");
    tmp_.WriteFile("top/UPPER.VXO", "vxo2");
    tmp_.WriteFile("top/c.txt.vxo.incomplete-Ab3dE9", "left by a crash");
    tmp_.WriteFile("top/sub folder/deeper/d.bin", "dddd");
    tmp_.WriteFile("top/sub folder/e.vxo", "e");
    tmp_.WriteFile("outside.txt", "not below top");
    ASSERT_EQ(symlink("b.txt", tmp_.Path("top/link to b").c_str()), 0);
    // The target is the temporary folder that holds top. Following this link would lead back into
    // the tree, and the tests expect it to be skipped as kLink.
    ASSERT_EQ(symlink(tmp_.path().c_str(), tmp_.Path("top/sub folder/link to outside").c_str()), 0);
    ASSERT_EQ(mkfifo(tmp_.Path("top/pipe").c_str(), 0600), 0);
    MakeSocket(tmp_.Path("top/sock"));
  }

  // Binding a Unix socket creates a socket file at the path, and closing the descriptor leaves
  // that file in place. addr is zero-filled and copy writes only path.size() bytes, so the size
  // check leaves room for the terminating zero in sun_path.
  static void MakeSocket(const std::string& path) {
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof addr.sun_path);
    path.copy(addr.sun_path, path.size());
    ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    close(fd);
  }

  // Each file handed to the callback has its length checked against the bytes on disk. Its path is
  // then recorded relative to the temporary folder, and returning true lets the walk go on. seen
  // keeps the order in which the callbacks arrive.
  std::vector<std::string> Walk(JobCode job, WalkCounts& counts, const std::string& folder) {
    std::vector<std::string> seen;
    WalkCalls calls;
    calls.file = [&](WalkedFile& file) {
      EXPECT_EQ(file.length, static_cast<std::int64_t>(TempFolder::ReadFile(file.path).size())) << file.path;
      seen.push_back(file.path.substr(tmp_.folder().size()));
      return true;
    };
    EXPECT_TRUE(WalkFolder(folder, job, calls, counts));
    return seen;
  }

  TempFolder tmp_;
};

TEST_F(FolderWalkTree, EncryptTakesEveryRegularFileButEncryptedOnesInNameOrder) {
  WalkCounts counts;
  const std::vector<std::string> seen = Walk(kEncryptJob, counts, tmp_.Path("top"));
  EXPECT_EQ(seen, (std::vector<std::string>{"top/a file.txt", "top/b.txt", "top/new\nline.txt",
                                            "top/sub folder/deeper/d.bin"}));
  EXPECT_EQ(counts.files, 4u);
  // Bytes are summed over the taken files only: "a" gives 1, "bb" 2, "nl" 2 and "dddd" 4, for 9.
  EXPECT_EQ(counts.bytes, 1 + 2 + 2 + 4);
  // Two links, a pipe, a socket, three .vxo files and the temporary.
  EXPECT_EQ(counts.skipped, 8u);
}

TEST_F(FolderWalkTree, DecryptTakesOnlyEncryptedFiles) {
  WalkCounts counts;
  // A trailing '/' on the folder named changes nothing.
  const std::vector<std::string> seen = Walk(kDecryptJob, counts, tmp_.Path("top/"));
  // UPPER.VXO is matched without regard to case. It comes first because uppercase bytes sort
  // before lowercase ones.
  EXPECT_EQ(seen, (std::vector<std::string>{"top/UPPER.VXO", "top/old.txt.vxo", "top/sub folder/e.vxo"}));
  // The tree holds 12 entries that are not folders and 3 are taken. That leaves 9: the four plain
  // files, the temporary, two links, the pipe and the socket.
  EXPECT_EQ(counts.skipped, 9u);
}

TEST_F(FolderWalkTree, AFolderThatCannotBeReadIsToldAndTheWalkGoesOn) {
  // root ignores the folder's mode bits, so the folder would be read and the test would prove
  // nothing.
  if (geteuid() == 0) GTEST_SKIP() << "root reads every folder";
  ASSERT_EQ(chmod(tmp_.Path("top/sub folder").c_str(), 0), 0);
  std::vector<std::string> unreadable;
  WalkCalls calls;
  std::vector<std::string> seen;
  calls.file = [&](WalkedFile& file) {
    seen.push_back(file.path);
    return true;
  };
  calls.unreadable = [&](const std::string& path) { unreadable.push_back(path); };
  WalkCounts counts;
  EXPECT_TRUE(WalkFolder(tmp_.Path("top"), kEncryptJob, calls, counts));
  // The mode is restored so the temporary folder can be removed afterwards.
  chmod(tmp_.Path("top/sub folder").c_str(), 0700);
  EXPECT_EQ(unreadable, std::vector<std::string>{tmp_.Path("top/sub folder/")});
  // Only top's three plain files arrive, because d.bin lies inside the unreadable folder.
  EXPECT_EQ(seen.size(), 3u);
}

TEST_F(FolderWalkTree, StopsWhenTold) {
  WalkCalls calls;
  int calls_made = 0;
  // The second call makes calls_made 2, and 2 < 2 is false. That stops the walk, so WalkFolder
  // returns false and no third call is made.
  calls.file = [&](WalkedFile&) { return ++calls_made < 2; };
  WalkCounts counts;
  EXPECT_FALSE(WalkFolder(tmp_.Path("top"), kEncryptJob, calls, counts));
  EXPECT_EQ(calls_made, 2);
}

// Every entry left out is named with its reason.
TEST_F(FolderWalkTree, NamesEverySkippedEntryWithItsReason) {
  // Skips arrive in the same bytewise name order as files. The entries of "sub folder" come at
  // that name's place, after "sock", because 'o' sorts before 'u'.
  WalkCalls calls;
  std::vector<std::pair<std::string, WalkSkip>> skipped;
  calls.skipped = [&](const std::string& path, WalkSkip why) {
    skipped.emplace_back(path.substr(tmp_.folder().size()), why);
  };
  WalkCounts counts;
  EXPECT_TRUE(WalkFolder(tmp_.Path("top"), kEncryptJob, calls, counts));
  const std::vector<std::pair<std::string, WalkSkip>> expected{
      {"top/UPPER.VXO", WalkSkip::kOtherJob},
      {"top/c.txt.vxo.incomplete-Ab3dE9", WalkSkip::kUnfinished},
      {"top/link to b", WalkSkip::kLink},
      {"top/old.txt.vxo", WalkSkip::kOtherJob},
      {"top/pipe", WalkSkip::kSpecial},
      {"top/sock", WalkSkip::kSpecial},
      {"top/sub folder/e.vxo", WalkSkip::kOtherJob},
      {"top/sub folder/link to outside", WalkSkip::kLink},
  };
  EXPECT_EQ(skipped, expected);
  EXPECT_EQ(counts.skipped, expected.size());
}

// A name swapped for a link between the listing and the opening, for a file
// and then for a folder: nothing outside the tree is opened, and the entry
// is named as changed.
TEST_F(FolderWalkTree, ANameSwappedForALinkIsNeverFollowed) {
  tmp_.WriteFile("victim.txt", "private");
  ASSERT_EQ(mkdir(tmp_.Path("victim dir").c_str(), 0700), 0);
  tmp_.WriteFile("victim dir/secret.txt", "private too");
  WalkCalls calls;
  calls.open_files = true;
  // before_open runs just before a name is opened. For b.txt it puts a link to a file outside the
  // tree in its place. For "sub folder" it moves the real folder aside and puts a link to "victim
  // dir" in its place.
  calls.before_open = [&](const std::string& path) {
    if (path == tmp_.Path("top/b.txt")) {
      ASSERT_EQ(unlink(path.c_str()), 0);
      ASSERT_EQ(symlink(tmp_.Path("victim.txt").c_str(), path.c_str()), 0);
    }
    if (path == tmp_.Path("top/sub folder")) {
      ASSERT_EQ(rename(path.c_str(), tmp_.Path("moved").c_str()), 0);
      ASSERT_EQ(symlink(tmp_.Path("victim dir").c_str(), path.c_str()), 0);
    }
  };
  std::vector<std::string> seen;
  calls.file = [&](WalkedFile& file) {
    // With open_files set, the callback gets open descriptors for the file and its folder. The
    // files here are shorter than the zero-filled buffer, so the bytes read end as a C string and
    // can be compared with the file's contents.
    EXPECT_TRUE(file.fd && file.fd->valid() && file.folder && file.folder->valid());
    char buffer[64] = {};
    EXPECT_GT(read(file.fd->get(), buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer), TempFolder::ReadFile(file.path));
    seen.push_back(file.path.substr(tmp_.folder().size()));
    return true;
  };
  std::vector<std::pair<std::string, WalkSkip>> changed;
  calls.skipped = [&](const std::string& path, WalkSkip why) {
    // Only kChanged reports are kept, so the ordinary skips of links, specials and .vxo files do
    // not enter the comparison.
    if (why == WalkSkip::kChanged) changed.emplace_back(path.substr(tmp_.folder().size()), why);
  };
  WalkCounts counts;
  EXPECT_TRUE(WalkFolder(tmp_.Path("top"), kEncryptJob, calls, counts));
  // b.txt and all of "sub folder" are gone from the list, so d.bin never arrives.
  EXPECT_EQ(seen, (std::vector<std::string>{"top/a file.txt", "top/new\nline.txt"}));
  EXPECT_EQ(changed, (std::vector<std::pair<std::string, WalkSkip>>{{"top/b.txt", WalkSkip::kChanged},
                                                                     {"top/sub folder/", WalkSkip::kChanged}}));
}

// A tree deeper than the folders the walk keeps open is walked whole.
TEST(FolderWalk, ADeepTreeIsWalkedWhole) {
  TempFolder tmp;
  std::string name = "d";
  for (int i = 0; i < 80; ++i) {
    ASSERT_EQ(mkdir(tmp.Path(name).c_str(), 0700), 0);
    tmp.WriteFile(name + "/f", "x");
    // The name grows as d, d/d, d/d/d and so on, so file i lies i + 1 folders down, 80 files in
    // all.
    name += "/d";
  }
  WalkCalls calls;
  calls.open_files = true;
  std::size_t files = 0;
  calls.file = [&](WalkedFile&) {
    ++files;
    return true;
  };
  WalkCounts counts;
  EXPECT_TRUE(WalkFolder(tmp.Path("d"), kEncryptJob, calls, counts));
  EXPECT_EQ(files, 80u);
  EXPECT_EQ(counts.skipped, 0u);
}

// Both a regular file and a missing name make WalkFolder return false before any file is counted.
TEST(FolderWalk, ANameThatIsNoFolderIsNotWalked) {
  TempFolder tmp;
  const std::string file = tmp.WriteFile("plain.txt", "x");
  WalkCounts counts;
  EXPECT_FALSE(WalkFolder(file, kEncryptJob, WalkCalls{}, counts));
  EXPECT_FALSE(WalkFolder(tmp.Path("missing"), kEncryptJob, WalkCalls{}, counts));
  EXPECT_EQ(counts.files, 0u);
}

TEST(FolderWalk, TakesByKindOfJob) {
  struct Case {
    const char* name;
    bool encrypt_takes;
    bool decrypt_takes;
  };
  // The table's results: a .vxo suffix counts in any case, even as the whole name. "vxo" without a
  // dot is plain. A .vxo name followed by .incomplete- is taken by neither job.
  // "a.incomplete-short" is taken as a plain file.
  const Case cases[] = {
      {"notes.txt", true, false},     {"notes.txt.vxo", false, true}, {"NOTES.VXO", false, true},
      {".vxo", false, true},          {"vxo", true, false},           {"a.vxo.incomplete-Xy12Zw", false, false},
      {"a.incomplete-short", true, false},
  };
  // A walk for both kinds (a folder dropped on the window) takes every
  // finished file.
  EXPECT_TRUE(WalkTakes(kNoJob, "notes.txt"));
  EXPECT_TRUE(WalkTakes(kNoJob, "notes.txt.vxo"));
  EXPECT_FALSE(WalkTakes(kNoJob, "a.vxo.incomplete-Xy12Zw"));
  for (const Case& c : cases) {
    EXPECT_EQ(WalkTakes(kEncryptJob, c.name), c.encrypt_takes) << c.name;
    EXPECT_EQ(WalkTakes(kDecryptJob, c.name), c.decrypt_takes) << c.name;
  }
}

}  // namespace
}  // namespace vexo
