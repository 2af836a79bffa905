#include "base/BatchCommit.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "support/FileFaults.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

using test::IncompleteFiles;
using test::TempFolder;

std::string Content(int i) { return "content of file " + std::to_string(i) + std::string(100 + i, 'x'); }

// Writes file i whole under its temporary name and hands it to the batch.
void AddFile(BatchCommit& batch, const TempFolder& tmp, int i, Replace replace = Replace::kNever) {
  PendingFile file;
  ASSERT_EQ(file.Create(tmp.Path("out" + std::to_string(i))), PendingResult::kOk);
  batch.Watch(file.fd());
  const std::string bytes = Content(i);
  ASSERT_EQ(write(file.fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  file.Written(bytes.size());
  batch.Add(std::move(file), replace);
}

// Every final name is whole or absent, as a crash at this moment would
// leave it; the number of them present.
int WholeOrAbsent(const TempFolder& tmp, int files) {
  int present = 0;
  for (int i = 0; i < files; ++i) {
    const std::string path = tmp.Path("out" + std::to_string(i));
    if (!TempFolder::Exists(path)) continue;
    EXPECT_EQ(TempFolder::ReadFile(path), Content(i)) << path;
    ++present;
  }
  return present;
}

struct GroupCase {
  const char* name;
  int files;
  BatchCommit::Limits limits;
};

class BatchPlacing : public testing::TestWithParam<GroupCase> {};

TEST_P(BatchPlacing, EveryFileTakesItsNameWholeAndNoTemporaryIsLeft) {
  const GroupCase& c = GetParam();
  TempFolder tmp;
  BatchCommit batch(nullptr, c.limits);
  for (int i = 0; i < c.files; ++i) AddFile(batch, tmp, i);
  EXPECT_EQ(WholeOrAbsent(tmp, c.files), 0);  // nothing has its name before Place
  const std::vector<PendingResult> results = batch.Place();
  ASSERT_EQ(results.size(), static_cast<std::size_t>(c.files));
  for (PendingResult r : results) EXPECT_EQ(r, PendingResult::kOk);
  EXPECT_EQ(WholeOrAbsent(tmp, c.files), c.files);
  EXPECT_EQ(IncompleteFiles(tmp.path()), 0);
  EXPECT_EQ(batch.held(), 0u);
}

BatchCommit::Limits Limits(std::size_t open_files, std::size_t syncfs_from) {
  BatchCommit::Limits l;
  l.open_files = open_files;
  l.syncfs_from = syncfs_from;
  return l;
}

INSTANTIATE_TEST_SUITE_P(Groups, BatchPlacing,
                         testing::Values(GroupCase{"OneFile", 1, Limits(32, 8)},
                                         GroupCase{"FlushedSideBySide", 5, Limits(32, 8)},
                                         GroupCase{"OneSyncOfTheFileSystem", 20, Limits(32, 8)},
                                         GroupCase{"MostClosedAtOnce", 40, Limits(4, 100)}),
                         [](const auto& info) { return std::string(info.param.name); });

// A stop at each stage of Place: at that moment every output is whole or
// absent (a crash there loses nothing that had a name), and afterwards the
// files not yet named are gone with their temporaries.
struct StopCase {
  const char* name;
  BatchStage stage;
  std::size_t renamed;  // for kRenaming: stop once this many have their name
  int placed;           // files left in place
};

class BatchStopped : public testing::TestWithParam<StopCase> {};

TEST_P(BatchStopped, LeavesEveryOutputWholeOrAbsentAndNoTemporary) {
  const StopCase& c = GetParam();
  constexpr int kFiles = 12;
  TempFolder tmp;
  std::atomic<bool> stop{false};
  BatchCommit batch(&stop);
  for (int i = 0; i < kFiles; ++i) AddFile(batch, tmp, i);
  batch.on_stage = [&](BatchStage stage, std::size_t renamed) {
    WholeOrAbsent(tmp, kFiles);
    if (stage == c.stage && (stage != BatchStage::kRenaming || renamed == c.renamed)) stop.store(true);
  };
  const std::vector<PendingResult> results = batch.Place();
  EXPECT_EQ(WholeOrAbsent(tmp, kFiles), c.placed);
  EXPECT_EQ(IncompleteFiles(tmp.path()), 0);
  ASSERT_EQ(results.size(), static_cast<std::size_t>(kFiles));
  for (int i = 0; i < kFiles; ++i)
    EXPECT_EQ(results[i], i < c.placed ? PendingResult::kOk : PendingResult::kStopped) << i;
}

INSTANTIATE_TEST_SUITE_P(Stages, BatchStopped,
                         testing::Values(StopCase{"WhileFlushing", BatchStage::kFlushing, 0, 0},
                                         StopCase{"BeforeTheFirstRename", BatchStage::kRenaming, 0, 1},
                                         StopCase{"BetweenRenames", BatchStage::kRenaming, 5, 6},
                                         StopCase{"AfterTheRenames", BatchStage::kSyncing, 12, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BatchCommit, AStopBeforePlaceRemovesEverythingHeld) {
  TempFolder tmp;
  std::atomic<bool> stop{false};
  BatchCommit batch(&stop);
  for (int i = 0; i < 3; ++i) AddFile(batch, tmp, i);
  stop.store(true);
  EXPECT_EQ(batch.Place(), std::vector<PendingResult>(3, PendingResult::kStopped));
  EXPECT_EQ(WholeOrAbsent(tmp, 3), 0);
  EXPECT_EQ(IncompleteFiles(tmp.path()), 0);
}

TEST(BatchCommit, AFileThatTookTheNameMeanwhileIsKeptAndTheOthersArePlaced) {
  TempFolder tmp;
  BatchCommit batch;
  for (int i = 0; i < 3; ++i) AddFile(batch, tmp, i, i == 2 ? Replace::kAllowed : Replace::kNever);
  tmp.WriteFile("out1", "someone else's");
  tmp.WriteFile("out2", "agreed to replace");
  EXPECT_EQ(batch.Place(),
            (std::vector<PendingResult>{PendingResult::kOk, PendingResult::kExists, PendingResult::kOk}));
  EXPECT_EQ(TempFolder::ReadFile(tmp.Path("out0")), Content(0));
  EXPECT_EQ(TempFolder::ReadFile(tmp.Path("out1")), "someone else's");
  EXPECT_EQ(TempFolder::ReadFile(tmp.Path("out2")), Content(2));
  EXPECT_EQ(IncompleteFiles(tmp.path()), 0);
}

TEST(BatchCommit, ABatchThatGoesWithoutPlaceLeavesNoTemporary) {
  TempFolder tmp;
  {
    BatchCommit batch;
    for (int i = 0; i < 40; ++i) AddFile(batch, tmp, i);
    EXPECT_EQ(IncompleteFiles(tmp.path()), 40);
  }
  EXPECT_EQ(IncompleteFiles(tmp.path()), 0);
  EXPECT_EQ(WholeOrAbsent(tmp, 40), 0);
}

TEST(BatchCommit, IsFullByCountOrByBytes) {
  TempFolder tmp;
  BatchCommit::Limits by_count;
  by_count.files = 3;
  BatchCommit a(nullptr, by_count);
  AddFile(a, tmp, 0);
  AddFile(a, tmp, 1);
  EXPECT_FALSE(a.Full());
  AddFile(a, tmp, 2);
  EXPECT_TRUE(a.Full());
  (void)a.Place();  // only whether it is full matters here
  EXPECT_FALSE(a.Full());

  BatchCommit::Limits by_bytes;
  by_bytes.bytes = 150;
  BatchCommit b(nullptr, by_bytes);
  AddFile(b, tmp, 3);  // 103 bytes
  EXPECT_FALSE(b.Full());
  AddFile(b, tmp, 4);
  EXPECT_TRUE(b.Full());
}

}  // namespace
}  // namespace vexo

namespace vexo {
namespace {

// A file made in an open folder lands there, even when the folder's path
// is swapped for a link to another folder between its making and its
// placing; the folders held open make the batch full at their limit.
TEST(BatchCommit, AFileMadeInAnOpenFolderLandsThereWhateverItsPathNamesBy) {
  test::TempFolder tmp;
  ASSERT_EQ(mkdir(tmp.Path("tree").c_str(), 0700), 0);
  ASSERT_EQ(mkdir(tmp.Path("elsewhere").c_str(), 0700), 0);
  auto folder = std::make_shared<UniqueFd>(OpenPath(tmp.Path("tree"), O_RDONLY | O_DIRECTORY));
  ASSERT_TRUE(folder->valid());
  BatchCommit::Limits limits;
  limits.open_folders = 1;
  BatchCommit batch(nullptr, limits);
  PendingFile file;
  ASSERT_EQ(file.CreateIn(folder, "out", tmp.Path("tree/out")), PendingResult::kOk);
  ASSERT_EQ(WriteAll(file.fd(), "whole", 5), 5u);
  ASSERT_EQ(rename(tmp.Path("tree").c_str(), tmp.Path("moved").c_str()), 0);
  ASSERT_EQ(symlink(tmp.Path("elsewhere").c_str(), tmp.Path("tree").c_str()), 0);
  EXPECT_FALSE(batch.Full());
  batch.Add(std::move(file), Replace::kNever);
  EXPECT_TRUE(batch.Full());
  EXPECT_EQ(batch.Place(), std::vector<PendingResult>{PendingResult::kOk});
  EXPECT_EQ(test::TempFolder::ReadFile(tmp.Path("moved/out")), "whole");
  EXPECT_FALSE(test::TempFolder::Exists(tmp.Path("elsewhere/out")));
  EXPECT_EQ(IncompleteFiles(tmp.Path("moved")), 0);

  // A name that would leave the folder is no name to make.
  PendingFile outside;
  EXPECT_EQ(outside.CreateIn(folder, "../escape", tmp.Path("x")), PendingResult::kCreateFailed);
}

}  // namespace
}  // namespace vexo
