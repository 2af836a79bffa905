/*
 * Tests the file helpers against real files in a fresh temporary folder per test: the owning
 * descriptor wrapper, path opening, whole reads and writes, existence and length queries, bounded
 * readers, settings writers and appenders. Readers are checked three ways: the result code, the
 * length they report, and that no byte of the destination past the part they were expected to read
 * is touched. Writers are checked for exact on-disk bytes, modes and leftover temporaries. A
 * closing test repeats failing and succeeding calls and compares the count of open descriptors
 * before and after, so any path that forgets to close shows up.
 */
#include "base/FileHelpers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <string>
#include <vector>

#include "support/FileFaults.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

using test::TempFolder;

// Repeating a to z, so any prefix of a read can be checked against substr; for example Pattern(28)
// is the alphabet followed by "ab".
std::string Pattern(std::size_t n) {
  std::string s(n, '\0');
  for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

// Views the characters as bytes without copying, so the result is only usable while the viewed
// storage lives; literals and the test's strings outlive each call.
std::span<const std::uint8_t> Bytes(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Counts entries of /proc/self/fd, including "." and ".." and the descriptor opendir holds; those
// extras are the same on every call, so two counts still compare. Returns -1 where /proc cannot be
// opened.
int OpenDescriptorCount() {
  DIR* dir = opendir("/proc/self/fd");
  if (dir == nullptr) return -1;
  int n = 0;
  while (readdir(dir) != nullptr) ++n;
  closedir(dir);
  return n;
}

// Each test gets its own TempFolder, so fixed names such as "six" or "s.txt" never meet files from
// another test.
class FileHelpersTest : public testing::Test {
 protected:
  TempFolder tmp_;
};

// --- UniqueFd, OpenPath, WriteAll, ReadFull ------------------------------------

TEST_F(FileHelpersTest, UniqueFdClosesOnMoveAndReset) {
  const std::string p = tmp_.WriteFile("f", "x");
  UniqueFd a = OpenPath(p, O_RDONLY);
  ASSERT_TRUE(a.valid());
  // OpenPath opens with close-on-exec set.
  EXPECT_TRUE(fcntl(a.get(), F_GETFD) & FD_CLOEXEC);
  const int first = a.get();

  UniqueFd b = OpenPath(p, O_RDONLY);
  ASSERT_TRUE(b.valid());
  const int second = b.get();
  a = std::move(b);  // the first descriptor is closed here
  // F_GETFD failing on the old number shows the move-assignment really closed it rather than
  // leaking it.
  EXPECT_EQ(fcntl(first, F_GETFD), -1);
  EXPECT_EQ(a.get(), second);
  // The moved-from wrapper holds nothing, so its destructor closes nothing that a now owns.
  EXPECT_FALSE(b.valid());

  // Reset closes the held descriptor and reports 0 on success.
  EXPECT_EQ(a.Reset(), 0);
  EXPECT_EQ(fcntl(second, F_GETFD), -1);
  EXPECT_EQ(a.Reset(), 0);  // nothing open: nothing to close
}

TEST_F(FileHelpersTest, OpenPathRefusesAnEmbeddedZeroByte) {
  tmp_.WriteFile("a", "x");
  // A C call would stop at the zero byte and open "a"; the helpers must refuse the whole string
  // instead, so both calls fail.
  const std::string p = tmp_.Path("a") + std::string(1, '\0') + "junk";
  EXPECT_FALSE(OpenPath(p, O_RDONLY).valid());
  EXPECT_EQ(FileExists(p, ""), -1);
}

TEST(ReadFull, GathersShortReadsUntilEndOfFile) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  UniqueFd r(fds[0]);
  UniqueFd w(fds[1]);
  ASSERT_EQ(WriteAll(w.get(), "abc", 3), 3u);
  ASSERT_EQ(WriteAll(w.get(), "def", 3), 3u);
  // Closing the write end lets the reader see end of file after the six bytes; without it ReadFull
  // would block waiting for the four it still wants.
  w.Reset();
  std::array<char, 10> buf{};
  // Two separate writes arrive as one stream; ReadFull keeps reading until the buffer is full or
  // end of file, so it returns 6 of the 10 asked.
  EXPECT_EQ(ReadFull(r.get(), buf.data(), buf.size()), 6);
  EXPECT_EQ(std::string_view(buf.data(), 6), "abcdef");
  // At end of file a further read returns 0, not -1.
  EXPECT_EQ(ReadFull(r.get(), buf.data(), buf.size()), 0);
}

TEST_F(FileHelpersTest, ReadFullAndWriteAllReportFailures) {
  const std::string p = tmp_.WriteFile("f", "abc");
  UniqueFd wo = OpenPath(p, O_WRONLY);
  char c;
  // Reading a write-only descriptor fails, and ReadFull reports -1.
  EXPECT_EQ(ReadFull(wo.get(), &c, 1), -1);
  UniqueFd ro = OpenPath(p, O_RDONLY);
  // Cleared first so the check below sees the errno WriteAll left, not a stale one; WriteAll
  // returns the count written, here 0.
  errno = 0;
  EXPECT_EQ(WriteAll(ro.get(), "x", 1), 0u);
  EXPECT_EQ(errno, EBADF);
}

// --- Existence, folders, lengths ------------------------------------------------

TEST_F(FileHelpersTest, FileExistsJoinsFolderAndName) {
  tmp_.WriteFile("s.txt", "1");
  // folder() ends in '/', so it is joined as given; path() lacks it and the helper adds one.
  EXPECT_EQ(FileExists("s.txt", tmp_.folder()), 1);
  EXPECT_EQ(FileExists("s.txt", tmp_.path()), 1);  // the '/' is inserted
  EXPECT_EQ(FileExists(tmp_.Path("s.txt"), ""), 1);
  EXPECT_EQ(FileExists("missing.txt", tmp_.folder()), -1);
  EXPECT_EQ(FileExists("s.txt", tmp_.Path("nofolder")), -1);
  // A folder is not a file, though it opens for reading; FolderExists tells.
  EXPECT_EQ(FileExists(tmp_.path(), ""), -1);
  EXPECT_EQ(FolderExists(tmp_.path()), 1);
}

TEST_F(FileHelpersTest, FileExistsRefusesJoinedPathsOver511) {
  // Build an existing file whose full path is exactly n characters long.
  auto file_with_path_length = [&](std::size_t n, char tag) {
    std::string dir = tmp_.path() + "/" + std::string(1, tag);
    mkdir(dir.c_str(), 0755);
    // Adds 150-character levels while the leaf name would exceed 200, keeping every component
    // under the usual 255-byte name limit; the leaf then fills the path to exactly n.
    while (n - dir.size() - 1 > 200) {
      dir += "/" + std::string(150, tag);
      mkdir(dir.c_str(), 0755);
    }
    const std::string name(n - dir.size() - 1, tag);
    const std::string path = dir + "/" + name;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    close(fd);
    EXPECT_EQ(path.size(), n);
    return std::make_pair(dir, name);
  };
  const auto [dir511, name511] = file_with_path_length(511, 'a');
  const auto [dir512, name512] = file_with_path_length(512, 'b');
  // The 511-character path is accepted and the 512-character one refused, though both files exist.
  EXPECT_EQ(FileExists(name511, dir511), 1);
  EXPECT_EQ(FileExists(name512, dir512), -1);
  EXPECT_EQ(FileLength(dir512 + "/" + name512), 0);  // it is there all the same
}

TEST_F(FileHelpersTest, FolderExistsAndCreateFolder) {
  const std::string file = tmp_.WriteFile("plain", "x");
  EXPECT_EQ(FolderExists(tmp_.path()), 1);
  EXPECT_EQ(FolderExists(tmp_.folder()), 1);
  EXPECT_EQ(FolderExists(file), -1);
  EXPECT_EQ(FolderExists(tmp_.Path("missing/")), -1);
  // An empty path is no folder.
  EXPECT_EQ(FolderExists(""), -1);

  const std::string sub = tmp_.Path("settings/");
  // Creating a single missing level succeeds with 0.
  EXPECT_EQ(CreateFolder(sub), 0);
  EXPECT_EQ(FolderExists(sub), 1);
  EXPECT_EQ(CreateFolder(sub), 0);  // already there
  EXPECT_EQ(CreateFolder(file), -1);  // a file of that name is in the way
  EXPECT_EQ(CreateFolder(tmp_.Path("no/such/")), -1);  // one level only
}

TEST_F(FileHelpersTest, FileLengths) {
  // FileLength64 must agree with FileLength wherever the length fits 32 bits.
  EXPECT_EQ(FileLength(tmp_.WriteFile("six", Pattern(6000))), 6000);
  EXPECT_EQ(FileLength64(tmp_.Path("six")), 6000);
  EXPECT_EQ(FileLength(tmp_.WriteFile("empty", "")), 0);
  EXPECT_EQ(FileLength(tmp_.Path("missing")), -1);
  EXPECT_EQ(FileLength64(tmp_.Path("missing")), -1);
  EXPECT_EQ(FileLength(tmp_.path()), -1);  // a folder has no file length
  EXPECT_EQ(FileLength64(tmp_.path()), -1);
}

// One look answers as the three single questions do, and the entry kind
// with its target answers as KindOfEntry and IsSameFile do, on every kind
// of entry a request can name.
TEST_F(FileHelpersTest, OneLookAgreesWithTheSingleQuestions) {
  const std::string file = tmp_.WriteFile("file", Pattern(700));
  const std::string empty = tmp_.WriteFile("empty", "");
  const std::string fifo = tmp_.Path("fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string link = tmp_.Path("link");
  ASSERT_EQ(symlink("file", link.c_str()), 0);
  const std::string dangling = tmp_.Path("dangling");
  ASSERT_EQ(symlink("nowhere", dangling.c_str()), 0);
  const std::string folder_link = tmp_.Path("folder-link");
  ASSERT_EQ(symlink(".", folder_link.c_str()), 0);
  const std::string locked = tmp_.WriteFile("locked", "x");
  ASSERT_EQ(chmod(locked.c_str(), 0), 0);  // still readable for root
  // An existing file under a name longer than FileExists takes.
  std::string deep = tmp_.folder();
  // 260 repeats of "./" add 520 characters, so the path passes 511 while naming the same file;
  // LookAtFile must refuse it just as FileExists does.
  for (int i = 0; i < 260; ++i) deep += "./";
  deep += "file";
  const std::vector<std::string> paths = {file,     empty,       fifo,   link,         dangling, folder_link,
                                          locked,   tmp_.path(), deep,   tmp_.Path("missing")};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const FileLook look = LookAtFile(path);
    // Existence must agree for every entry; kind and length are compared only where the entry
    // exists.
    EXPECT_EQ(look.exists, FileExists(path, "") == 1);
    if (look.exists) {
      EXPECT_EQ(look.regular, IsRegularFile(path));
      EXPECT_EQ(look.length, FileLength64(path));
      // ShortLength must narrow the 64-bit length exactly as FileLength does.
      EXPECT_EQ(ShortLength(look.length), FileLength(path));
    }
    struct stat target {};
    bool found = false;
    // The out-parameter form must return the same kind as the plain one, while also filling target
    // and setting found when the entry's target could be looked at.
    EXPECT_EQ(KindOfEntry(path, &target, &found), KindOfEntry(path));
    for (const std::string& other : paths) {
      const FileLook original = LookAtFile(other);
      if (!original.exists) continue;
      SCOPED_TRACE(other);
      // Identical path strings always count as the same file; otherwise the entries match only
      // when this entry's target was found and is the file the other names, as "link" is "file"
      // and "folder-link" is the folder.
      const bool same = other == path || (found && SameFile(original.st, target));
      EXPECT_EQ(same, IsSameFile(other, path));
    }
  }
}

TEST_F(FileHelpersTest, FileLengthAtThe32BitLimit) {
  // 2^31 is one past INT32_MAX, so "below" is the largest length FileLength can return and "at"
  // the smallest it cannot.
  const std::int64_t kTwoGiB = std::int64_t{1} << 31;
  const std::string below = tmp_.MakeSparseFile("below", kTwoGiB - 1);
  const std::string at = tmp_.MakeSparseFile("at", kTwoGiB);
  // Cut to 32 bits, 2^32 + 5 would read as 5; FileLength must report -1 instead.
  const std::string over4g = tmp_.MakeSparseFile("over4g", (std::int64_t{1} << 32) + 5);
  EXPECT_EQ(FileLength(below), INT32_MAX);
  EXPECT_EQ(FileLength(at), -1);  // not representable
  EXPECT_EQ(FileLength64(at), kTwoGiB);
  EXPECT_EQ(FileLength(over4g), -1);  // not 5
  EXPECT_EQ(FileLength64(over4g), (std::int64_t{1} << 32) + 5);
}

// --- Readers ----------------------------------------------------------------------

struct BytesCase {
  const char* file;  // nullptr: missing
  // 0 asks for the whole file; otherwise this many leading bytes, which the file must hold.
  std::uint32_t wanted;
  // The most bytes the call may place in the destination.
  std::uint32_t capacity;
  ReadResult result;
  std::int64_t file_length;  // -7: untouched
  // Leading bytes of the destination that must equal the pattern; every later byte must stay 0xAA.
  std::size_t read;
};

TEST_F(FileHelpersTest, ReadFileBytesCodes) {
  const std::string six = Pattern(6000);
  tmp_.WriteFile("six", six);
  tmp_.WriteFile("empty", "");
  // Worked rows: a 6000-byte file wanted whole with capacity 5000 is kPastCapacity and nothing is
  // read; 5001 wanted against capacity 5000 is kPastCapacity before the file length matters; 6001
  // wanted from a 6000-byte file is kPastEnd. The length is still reported in all three.
  const BytesCase cases[] = {
      {"six", 0, 5000, ReadResult::kPastCapacity, 6000, 0},
      {"six", 0, 6000, ReadResult::kOk, 6000, 6000},
      {"six", 5000, 5000, ReadResult::kOk, 6000, 5000},
      {"six", 5001, 5000, ReadResult::kPastCapacity, 6000, 0},
      {"six", 6000, 10000, ReadResult::kOk, 6000, 6000},
      {"six", 6001, 10000, ReadResult::kPastEnd, 6000, 0},
      {"empty", 0, 5000, ReadResult::kOk, 0, 0},
      {"empty", 1, 5000, ReadResult::kPastEnd, 0, 0},
      {nullptr, 0, 5000, ReadResult::kCannotOpen, -7, 0},
      {".", 0, 5000, ReadResult::kNoLength, -7, 0},  // the folder itself
  };
  for (const BytesCase& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.file ? c.file : "(missing)") << " wanted " << c.wanted
                                    << " capacity " << c.capacity);
    // The 0xAA fill marks untouched bytes, proving each call writes nothing past what it is
    // expected to read, even when it fails.
    std::vector<std::uint8_t> dst(10000, 0xAA);
    // -7 shows whether the call set the length: it stays -7 when the file cannot be opened or has
    // no length.
    std::int64_t length = -7;
    const std::string path = tmp_.Path(c.file ? c.file : "missing");
    EXPECT_EQ(ReadFileBytes(dst, path, c.wanted, c.capacity, length), c.result);
    EXPECT_EQ(length, c.file_length);
    EXPECT_EQ(std::string(dst.begin(), dst.begin() + static_cast<long>(c.read)), six.substr(0, c.read));
    for (std::size_t i = c.read; i < dst.size(); ++i) {
      ASSERT_EQ(dst[i], 0xAA) << "byte " << i << " written";
    }
  }
  // A capacity beyond the buffer is held to the buffer.
  std::array<std::uint8_t, 100> small{};
  std::int64_t length = 0;
  // The buffer holds 100 bytes, so capacity 20000 counts as 100: the whole 6000-byte file and 101
  // bytes are both past capacity, while exactly 100 fits.
  EXPECT_EQ(ReadFileBytes(small, tmp_.Path("six"), 0, 20000, length), ReadResult::kPastCapacity);
  EXPECT_EQ(ReadFileBytes(small, tmp_.Path("six"), 101, 20000, length), ReadResult::kPastCapacity);
  EXPECT_EQ(ReadFileBytes(small, tmp_.Path("six"), 100, 20000, length), ReadResult::kOk);
  EXPECT_EQ(std::string(small.begin(), small.end()), six.substr(0, 100));
}

TEST_F(FileHelpersTest, ReadersCompareLengthsIn64Bits) {
  // 4 GiB + 5 bytes must not pass for a 5-byte file.
  const std::string big = tmp_.MakeSparseFile("big", (std::int64_t{1} << 32) + 5);
  std::array<std::uint8_t, 5000> buf{};
  std::int64_t length = 0;
  EXPECT_EQ(ReadFileBytes(buf, big, 0, 5000, length), ReadResult::kPastCapacity);
  EXPECT_EQ(length, (std::int64_t{1} << 32) + 5);
  // Asking for 5 leading bytes succeeds because the file holds far more than 5.
  EXPECT_EQ(ReadFileBytes(buf, big, 5, 5000, length), ReadResult::kOk);  // 5 of them are there

  FixedText<5000> text("old");
  // A file too long for the capacity is skipped with kOk, leaving the destination as it was.
  EXPECT_EQ(ReadWholeFile(text, big, 0, 5000), ReadResult::kOk);
  EXPECT_EQ(text, "old");
}

TEST_F(FileHelpersTest, ReadWholeFile) {
  const std::string six = Pattern(6000);
  tmp_.WriteFile("six", six);
  tmp_.WriteFile("empty", "");
  const struct {
    const char* file;
    std::uint32_t wanted;
    std::size_t capacity;
    ReadResult result;
    std::string text;
  } cases[] = {
      {"empty", 0, 5000, ReadResult::kOk, ""},
      {"six", 0, 5000, ReadResult::kOk, "old"},  // too long: nothing read, no failure
      {"six", 0, 6000, ReadResult::kOk, six},
      {"six", 100, 5000, ReadResult::kOk, six.substr(0, 100)},
      {"six", 6001, 10000, ReadResult::kPastEnd, "old"},
      {"missing", 0, 5000, ReadResult::kCannotOpen, "old"},
      {".", 0, 5000, ReadResult::kNoLength, "old"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.file << " wanted " << c.wanted << " capacity " << c.capacity);
    FixedText<8000> dst("old");
    EXPECT_EQ(ReadWholeFile(dst, tmp_.Path(c.file), c.wanted, c.capacity), c.result);
    EXPECT_EQ(dst.view(), c.text);
    // The text stays zero-terminated after every outcome, failures included.
    EXPECT_EQ(dst.c_str()[dst.size()], '\0');
  }
  // A capacity beyond the buffer is held to the buffer.
  FixedText<100> small("old");
  // FixedText<100> holds the capacity to 100, so the 6000-byte file counts as too long and "old"
  // remains.
  EXPECT_EQ(ReadWholeFile(small, tmp_.Path("six"), 0, 20000), ReadResult::kOk);
  EXPECT_EQ(small, "old");
}

TEST_F(FileHelpersTest, ReadSettingsFile) {
  // Leading and trailing spaces and a CRLF end, so any trimming or line-end change would show.
  tmp_.WriteFile("value.txt", " C:/x y \r\n");
  tmp_.WriteFile("empty.txt", "");
  // One byte over the capacity, against full.txt which fits it exactly.
  tmp_.WriteFile("long.txt", Pattern(1001));
  tmp_.WriteFile("full.txt", Pattern(1000));
  const struct {
    const char* name;
    ReadResult result;
    std::string text;
  } cases[] = {
      {"value.txt", ReadResult::kOk, " C:/x y \r\n"},  // byte for byte, nothing trimmed
      {"empty.txt", ReadResult::kOk, ""},
      {"full.txt", ReadResult::kOk, Pattern(1000)},
      {"long.txt", ReadResult::kPastCapacity, ""},  // refused, not cut
      {"missing.txt", ReadResult::kCannotOpen, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Unlike ReadWholeFile, failures here leave the destination empty rather than keeping "old".
    FixedText<1000> dst("old");
    EXPECT_EQ(ReadSettingsFile(dst, c.name, tmp_.folder(), 1000), c.result);
    EXPECT_EQ(dst.view(), c.text);
  }
  FixedText<1000> dst("old");
  // A folder without a trailing '/' gets one inserted; an empty folder takes the name as the full
  // path.
  EXPECT_EQ(ReadSettingsFile(dst, "value.txt", tmp_.path(), 1000), ReadResult::kOk);  // '/' inserted
  EXPECT_EQ(dst, " C:/x y \r\n");
  EXPECT_EQ(ReadSettingsFile(dst, tmp_.Path("value.txt"), "", 1000), ReadResult::kOk);
  EXPECT_EQ(dst, " C:/x y \r\n");

  // The capacity is held to the buffer.
  FixedText<10> small("old");
  EXPECT_EQ(ReadSettingsFile(small, "full.txt", tmp_.folder(), 1000), ReadResult::kCannotOpen);  // path too long
  EXPECT_EQ(small, "");
}

TEST_F(FileHelpersTest, ReadSettingsFileBoundsTheJoinedPath) {
  FixedText<2000> dst("old");
  // The 501-character name is refused before any open, and the destination is still cleared.
  EXPECT_EQ(ReadSettingsFile(dst, std::string(501, 'n'), tmp_.folder(), 2000), ReadResult::kCannotOpen);
  EXPECT_EQ(dst, "");
  // A path that does not fit the capacity cannot be formed.
  tmp_.WriteFile("v.txt", "1");
  // The joined path must fit the capacity: with the folder F characters long, "v.txt" makes F + 5,
  // so capacity F + 4 is refused and F + 5 accepted.
  EXPECT_EQ(ReadSettingsFile(dst, "v.txt", tmp_.folder(), tmp_.folder().size() + 4), ReadResult::kCannotOpen);
  EXPECT_EQ(ReadSettingsFile(dst, "v.txt", tmp_.folder(), tmp_.folder().size() + 5), ReadResult::kOk);
  EXPECT_EQ(dst, "1");
}

// --- Writers ----------------------------------------------------------------------

TEST_F(FileHelpersTest, WriteSettingsFileReplacesTheWholeFile) {
  tmp_.WriteFile("s.txt", "a much longer old value");
  // The shorter value replaces the longer one wholly; no tail of the old bytes remains.
  EXPECT_EQ(WriteSettingsFile("1", "s.txt", tmp_.folder()), WriteResult::kOk);
  EXPECT_EQ(TempFolder::ReadFile(tmp_.Path("s.txt")), "1");

  // Bytes go out as given: no line-end translation, no terminator added.
  EXPECT_EQ(WriteSettingsFile("a\nb\r\n", "s.txt", tmp_.path()), WriteResult::kOk);
  EXPECT_EQ(TempFolder::ReadFile(tmp_.Path("s.txt")), "a\nb\r\n");

  // An empty value still leaves a file, of zero length.
  EXPECT_EQ(WriteSettingsFile("", "s.txt", tmp_.folder()), WriteResult::kOk);
  EXPECT_TRUE(TempFolder::Exists(tmp_.Path("s.txt")));
  EXPECT_EQ(TempFolder::ReadFile(tmp_.Path("s.txt")), "");
}

TEST_F(FileHelpersTest, WriteSettingsFileDeletesARefusingOldFileFirst) {
  const std::string p = tmp_.WriteFile("ro.txt", "old");
  ASSERT_EQ(chmod(p.c_str(), 0444), 0);
  EXPECT_EQ(WriteSettingsFile("new", "ro.txt", tmp_.folder()), WriteResult::kOk);
  EXPECT_EQ(TempFolder::ReadFile(p), "new");
  struct stat st {};
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  // The new file carries owner read and write, not the old file's 0444.
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  EXPECT_TRUE(st.st_mode & S_IRUSR);
}

TEST_F(FileHelpersTest, WriteSettingsFileFailures) {
  EXPECT_EQ(WriteSettingsFile("1", "s.txt", tmp_.Path("missing/")), WriteResult::kCannotOpen);
  // A 501-character name is refused without an open.
  EXPECT_EQ(WriteSettingsFile("1", std::string(501, 'n'), ""), WriteResult::kCannotOpen);
  // A joined path of exactly 500 characters is written, one more is refused.
  const std::string outer = tmp_.folder() + std::string(150, 'd') + "/";
  const std::string folder = outer + std::string(150, 'e') + "/";
  ASSERT_EQ(mkdir(outer.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  // The remaining name must fit in one path component, under the usual 255-byte limit.
  ASSERT_LT(500 - folder.size(), 255u);
  // Chosen so folder plus name is exactly 500 characters.
  const std::string name(500 - folder.size(), 'n');
  EXPECT_EQ(WriteSettingsFile("1", name, folder), WriteResult::kOk);
  EXPECT_EQ(TempFolder::ReadFile(folder + name), "1");
  EXPECT_EQ(WriteSettingsFile("1", name + "x", folder), WriteResult::kCannotOpen);
  EXPECT_FALSE(TempFolder::Exists(folder + name + "x"));
}

TEST_F(FileHelpersTest, WriteSettingsFileReportsAShortWriteAsAWriteFailure) {
  tmp_.WriteFile("s.txt", "old");
  {
    // Within this scope writes past 4 bytes fail, so the 16-byte value cannot go out whole.
    const test::FileSizeLimit full_disk(4);
    ASSERT_TRUE(full_disk.ok());
    const WriteResult rc = WriteSettingsFile("longer than four", "s.txt", tmp_.folder());
    EXPECT_EQ(rc, WriteResult::kShortWrite);
    EXPECT_EQ(static_cast<int>(rc), -30);  // the number it has always had
  }
  // After the short write the old value is intact and no temporary remains, so the settings file
  // is never left half written.
  EXPECT_EQ(TempFolder::ReadFile(tmp_.Path("s.txt")), "old");
  EXPECT_EQ(test::IncompleteFiles(tmp_.folder()), 0);
}

TEST_F(FileHelpersTest, AppendTextAndBytes) {
  const std::string p = tmp_.Path("out.bin");
  // Each appender returns the bytes written; empty text writes 0.
  EXPECT_EQ(AppendText(p, "ab"), 2);
  EXPECT_EQ(AppendText(p, ""), 0);
  const std::string_view with_zero("c\0d", 3);  // headers may hold a zero byte
  // The span carries its length, so the zero byte is written rather than ending the data.
  EXPECT_EQ(AppendBytes(p, Bytes(with_zero)), 3);
  EXPECT_EQ(TempFolder::ReadFile(p), std::string("abc\0d", 5));

  EXPECT_EQ(AppendText(tmp_.Path("missing/x"), "ab"), AppendCode(AppendFailure::kCannotOpen));
  EXPECT_EQ(AppendBytes(tmp_.Path("missing/x"), Bytes("ab")), AppendCode(AppendFailure::kCannotOpen));
  // Failing to open outranks having nothing to write: an empty span into a missing folder still
  // reports kCannotOpen.
  EXPECT_EQ(AppendBytes(tmp_.Path("missing/x"), {}), AppendCode(AppendFailure::kCannotOpen));
}

TEST_F(FileHelpersTest, AppendBytesWithNothingToWriteStillCreatesTheFile) {
  const std::string p = tmp_.Path("new.key");
  // An empty span creates the file yet reports kNothingToWrite.
  EXPECT_EQ(AppendBytes(p, {}), AppendCode(AppendFailure::kNothingToWrite));
  EXPECT_TRUE(TempFolder::Exists(p));
  EXPECT_EQ(TempFolder::ReadFile(p), "");
  tmp_.WriteFile("old.key", "keep");
  // An existing file is opened for appending and left as it was.
  EXPECT_EQ(AppendBytes(tmp_.Path("old.key"), {}), AppendCode(AppendFailure::kNothingToWrite));
  EXPECT_EQ(TempFolder::ReadFile(tmp_.Path("old.key")), "keep");
}

TEST_F(FileHelpersTest, AppendBytesModeAppliesOnlyToANewFile) {
  const std::string p = tmp_.Path("owner.key");
  // The mode applies when the file is created, so group and other bits stay clear.
  EXPECT_EQ(AppendBytes(p, Bytes("k"), 0600), 1);
  struct stat st {};
  ASSERT_EQ(stat(p.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  const std::string shared = tmp_.WriteFile("shared", "");
  ASSERT_EQ(chmod(shared.c_str(), 0644), 0);
  EXPECT_EQ(AppendBytes(shared, Bytes("k"), 0600), 1);
  ASSERT_EQ(stat(shared.c_str(), &st), 0);
  // An existing file keeps its 0644.
  EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST(Appenders, ShortWriteOnAFullDevice) {
  // Every write to /dev/full fails with no space, so both appenders must report kShortWrite.
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
  EXPECT_EQ(AppendText("/dev/full", "abc"), AppendCode(AppendFailure::kShortWrite));
  EXPECT_EQ(AppendBytes("/dev/full", Bytes("abc")), AppendCode(AppendFailure::kShortWrite));
}

// --- Descriptors --------------------------------------------------------------------

TEST_F(FileHelpersTest, NoDescriptorIsLeftOpen) {
  tmp_.WriteFile("six", Pattern(6000));
  tmp_.WriteFile("empty", "");
  // Taken after the fixture's files exist, so only the calls below can change the count.
  const int before = OpenDescriptorCount();
  ASSERT_GT(before, 0);
  // Twenty rounds make a leak on any path grow with each round, though a single leaked descriptor
  // already breaks the final equality.
  for (int round = 0; round < 20; ++round) {
    std::vector<std::uint8_t> buf(5000);
    std::int64_t length = 0;
    FixedText<1000> text;
    FixedText<8000> big;
    const std::string missing = tmp_.Path("missing");
    const std::string six = tmp_.Path("six");
    // Failing calls.
    EXPECT_EQ(ReadFileBytes(buf, missing, 0, 5000, length), ReadResult::kCannotOpen);
    EXPECT_EQ(ReadFileBytes(buf, tmp_.path(), 0, 5000, length), ReadResult::kNoLength);
    EXPECT_EQ(ReadFileBytes(buf, six, 0, 5000, length), ReadResult::kPastCapacity);
    EXPECT_EQ(ReadFileBytes(buf, six, 6001, 5000, length), ReadResult::kPastEnd);
    EXPECT_EQ(ReadWholeFile(big, six, 7000, 8000), ReadResult::kPastEnd);
    EXPECT_EQ(ReadWholeFile(big, tmp_.path(), 0, 8000), ReadResult::kNoLength);
    EXPECT_EQ(ReadSettingsFile(text, "six", tmp_.folder(), 1000), ReadResult::kPastCapacity);
    EXPECT_EQ(ReadSettingsFile(text, "missing", tmp_.folder(), 1000), ReadResult::kCannotOpen);
    EXPECT_EQ(WriteSettingsFile("1", "x", tmp_.Path("missing/")), WriteResult::kCannotOpen);
    // The first round creates "zero"; later rounds find it and still report kNothingToWrite.
    EXPECT_EQ(AppendBytes(tmp_.Path("zero"), {}), AppendCode(AppendFailure::kNothingToWrite));
    EXPECT_EQ(FileLength(tmp_.path()), -1);
    // Succeeding calls.
    EXPECT_EQ(ReadFileBytes(buf, six, 5000, 5000, length), ReadResult::kOk);
    EXPECT_EQ(ReadWholeFile(big, six, 0, 8000), ReadResult::kOk);
    EXPECT_EQ(ReadWholeFile(text, six, 0, 1000), ReadResult::kOk);
    EXPECT_EQ(ReadSettingsFile(text, "empty", tmp_.folder(), 1000), ReadResult::kOk);
    EXPECT_EQ(WriteSettingsFile("1", "s.txt", tmp_.folder()), WriteResult::kOk);
    EXPECT_EQ(AppendText(tmp_.Path("log"), "x"), 1);
    EXPECT_EQ(AppendBytes(tmp_.Path("log"), Bytes("y")), 1);
    EXPECT_EQ(FileExists("six", tmp_.folder()), 1);
    EXPECT_EQ(FileExists("missing", tmp_.folder()), -1);
    EXPECT_EQ(FileLength64(six), 6000);
  }
  // Every descriptor opened by the calls above must be closed again, on failure paths as well as
  // on success.
  EXPECT_EQ(OpenDescriptorCount(), before);
}

}  // namespace
}  // namespace vexo
