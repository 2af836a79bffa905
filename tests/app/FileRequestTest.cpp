// The one check of a request, as a value: every refusal and question in
// both directions, with no program state at all.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "app/FileRequest.h"
#include "container/FileHeader.h"
#include "support/SampleHeader.h"
#include "support/ScriptedPrompt.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

using test::TempFolder;

// One box the scripted prompt expects: its id, its caption, and the answer it returns. Notices
// default to kOk.
struct Asked {
  PromptId id;
  std::string caption;
  BoxResult answer = BoxResult::kOk;
};

// One table row: the test name, the job, a setup that fills the temp folder and the request, the
// boxes expected in order, and the final outcome.
struct CheckCase {
  const char* name;
  JobCode job;
  std::function<void(TempFolder&, FileRequest&)> setup;
  std::vector<Asked> boxes;
  RequestOutcome outcome;
};

// Makes gtest print a failing row by its name rather than as raw bytes.
void PrintTo(const CheckCase& c, std::ostream* os) { *os << c.name; }

// The header from the sample fields, then 32 filler bytes. The decrypt check later splits these as
// original_length 5 plus pad_length 27.
std::string EncryptedFile() {
  return BuildFileHeader(test::SampleHeaderFields("home.key", "plain.txt"), 5000) + std::string(32, 'x');
}

// A readable ORIGINAL, a RESULTING path beside it, and a key.
void ToEncrypt(TempFolder& d, FileRequest& r) {
  r.original_path = d.WriteFile("plain.txt", "plain text");
  // RESULTING is only named, not created, so the ready case asks no replace question.
  r.resulting_path = d.Path("plain.txt.vxo");
  r.key_text = "key";
}
// The mirror of ToEncrypt: the .vxo file exists with a real header, and RESULTING names a plain
// file that is not there yet.
void ToDecrypt(TempFolder& d, FileRequest& r) {
  r.original_path = d.WriteFile("plain.txt.vxo", EncryptedFile());
  r.resulting_path = d.Path("plain.txt");
  r.key_text = "key";
}

std::function<void(TempFolder&, FileRequest&)> Both(std::function<void(TempFolder&, FileRequest&)> more) {
  return [more](TempFolder& d, FileRequest& r) {
    if (r.job == kEncryptJob) {
      ToEncrypt(d, r);
    } else {
      ToDecrypt(d, r);
    }
    more(d, r);
  };
}

// These captions keep their trailing spaces exactly as written. Each is compared as given.
const Asked kNeedMore{PromptId::kNotice, "Need More Data From You  "};
const Asked kMissing{PromptId::kNotice, "ORIGINAL File Does NOT Exist  "};
const Asked kNotRegular{PromptId::kNotice, "ORIGINAL Is Not A Regular File"};
const Asked kSame{PromptId::kNotice, "Please Change RESULTING File"};
const Asked kResultingOther{PromptId::kNotice, "RESULTING Is Not A Regular File"};
// The replace question is the only box here given a chosen answer. kNo refuses the request and
// kYes lets the job go ahead.
Asked Replace(BoxResult answer) { return {PromptId::kReplaceOutput, "RESULTING File ALREADY EXISTS", answer}; }

class CheckTable : public ::testing::TestWithParam<CheckCase> {};

TEST_P(CheckTable, AsksAndDecides) {
  const CheckCase& c = GetParam();
  TempFolder dir;
  FileRequest request;
  request.job = c.job;
  c.setup(dir, request);
  test::ScriptedPrompt prompt;
  // Each expected caption is queued with its answer, in the order the check must show them.
  for (const Asked& a : c.boxes) prompt.ExpectCaption(a.caption, a.answer);
  bool head_read_next = false;
  // The third argument is a hook the check calls before reading the header. The flag records
  // whether the check got that far.
  const CheckedRequest checked = CheckFileRequest(request, prompt, [&] { head_read_next = true; });

  EXPECT_EQ(checked.outcome, c.outcome);
  ASSERT_EQ(prompt.shown().size(), c.boxes.size());
  // Compares the box ids position by position, after the count has matched.
  for (std::size_t i = 0; i < c.boxes.size(); ++i) EXPECT_EQ(prompt.shown()[i].id, c.boxes[i].id) << i;
  // The hook comes only once everything but the head has passed.
  EXPECT_EQ(head_read_next, c.outcome == RequestOutcome::kJobRaised);
  // A refusal carries the box that told it, or the question declined: its
  // id, caption and text, as shown.
  if (c.outcome == RequestOutcome::kJobRaised || prompt.shown().empty()) return;
  const auto& last = prompt.shown().back();
  EXPECT_EQ(checked.refusal.id, last.id);
  EXPECT_EQ(checked.refusal.caption, last.caption);
  EXPECT_EQ(checked.refusal.text, last.text);
  // declined is true only when the last box was the replace question, which means the user turned
  // it down.
  EXPECT_EQ(checked.refusal.declined, last.id == PromptId::kReplaceOutput);
}

// Every named case below is built once for each of the two jobs.
const auto kJobs = {kEncryptJob, kDecryptJob};

std::vector<CheckCase> Cases() {
  std::vector<CheckCase> cases;
  for (JobCode job : kJobs) {
    const bool e = job == kEncryptJob;
    auto named = [&](const char* what) { return (e ? std::string("Encrypt") : std::string("Decrypt")) + what; };
    // The names live as long as the table: keep them in a static store.
    static std::vector<std::string> names;
    // The names store is reserved before any push_back, so it never reallocates while cases hold
    // c_str pointers into it. 2 jobs x 13 cases = 26 names, well under 64.
    names.reserve(64);
    auto add = [&](const char* what, std::function<void(TempFolder&, FileRequest&)> setup, std::vector<Asked> boxes,
                   RequestOutcome outcome) {
      names.push_back(named(what));
      cases.push_back(CheckCase{names.back().c_str(), job, std::move(setup), std::move(boxes), outcome});
    };
    add("Ready", Both([](TempFolder&, FileRequest&) {}), {}, RequestOutcome::kJobRaised);
    // No Both, so both paths and the key are empty. The request is refused with kNeedMore before
    // any file is looked at.
    add("NothingNamed", [](TempFolder&, FileRequest&) {}, {kNeedMore}, RequestOutcome::kRefused);
    add("NoResulting", Both([](TempFolder&, FileRequest& r) { r.resulting_path.clear(); }), {kNeedMore},
        RequestOutcome::kRefused);
    add("OriginalMissing", Both([](TempFolder& d, FileRequest& r) { r.original_path = d.Path("gone"); }), {kMissing},
        RequestOutcome::kRefused);
    add("OriginalIsAPipe", Both([](TempFolder& d, FileRequest& r) {
          r.original_path = d.Path("pipe");
          // A FIFO exists at the path but is not a regular file.
          ASSERT_EQ(mkfifo(r.original_path.c_str(), 0600), 0);
        }),
        {kNotRegular}, RequestOutcome::kRefused);
    add("OntoTheOriginal", Both([](TempFolder&, FileRequest& r) { r.resulting_path = r.original_path; }), {kSame},
        RequestOutcome::kRefused);
    add("OntoAHardLink", Both([](TempFolder&, FileRequest& r) {
          // A hard link is a different path to the same file. Refusing it shows that the check
          // compares file identity, not path text.
          ASSERT_EQ(link(r.original_path.c_str(), r.resulting_path.c_str()), 0);
        }),
        {kSame}, RequestOutcome::kRefused);
    add("ResultingIsAFolder", Both([](TempFolder&, FileRequest& r) {
          // A folder at RESULTING gets its own notice instead of the replace question.
          ASSERT_EQ(mkdir(r.resulting_path.c_str(), 0755), 0);
        }),
        {kResultingOther}, RequestOutcome::kRefused);
    add("ExistingAnsweredNo", Both([](TempFolder&, FileRequest& r) {
          FILE* f = fopen(r.resulting_path.c_str(), "w");
          ASSERT_NE(f, nullptr);
          fclose(f);
        }),
        {Replace(BoxResult::kNo)}, RequestOutcome::kRefused);
    add("ExistingAnsweredYes", Both([](TempFolder&, FileRequest& r) {
          FILE* f = fopen(r.resulting_path.c_str(), "w");
          ASSERT_NE(f, nullptr);
          fclose(f);
        }),
        {Replace(BoxResult::kYes)}, RequestOutcome::kJobRaised);
    add("ExistingAlreadyAgreed", Both([](TempFolder&, FileRequest& r) {
          FILE* f = fopen(r.resulting_path.c_str(), "w");
          ASSERT_NE(f, nullptr);
          fclose(f);
          // With the replace already agreed, an existing RESULTING raises the job without asking.
          r.replace_agreed = true;
        }),
        {}, RequestOutcome::kJobRaised);
    // A descriptor output: nothing is asked about RESULTING, which only names it.
    add("ToADescriptor", Both([](TempFolder&, FileRequest& r) {
          r.resulting_path = r.original_path;
          r.output_fd = 1;
        }),
        {}, RequestOutcome::kJobRaised);
    // A missing key uses the kNoKey id, with a caption that depends on the job. It ends in
    // kNoUsableKey rather than kRefused.
    add("NoKey", Both([](TempFolder&, FileRequest& r) { r.key_text.clear(); }),
        {Asked{PromptId::kNoKey, e ? "You Haven't Entered A Key Yet." : "Need More Data From You."}},
        RequestOutcome::kNoUsableKey);
  }
  cases.push_back(CheckCase{"EncryptKeyTooLong", kEncryptJob,
                            Both([](TempFolder&, FileRequest& r) { r.key_text = std::string(65, 'k'); }),
                            {Asked{PromptId::kNotice, "Key Length Not Allowed"}}, RequestOutcome::kNoUsableKey});
  return cases;
}

// Each instance takes its row's name, for example Requests/CheckTable.AsksAndDecides/EncryptReady.
INSTANTIATE_TEST_SUITE_P(Requests, CheckTable, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileRequest, AReadyJobHoldsEverythingItReads) {
  TempFolder dir;
  FileRequest e;
  ToEncrypt(dir, e);
  e.nickname = "home.key";
  test::ScriptedPrompt prompt;
  // With no hook passed, the check runs with its default.
  CheckedRequest checked = CheckFileRequest(e, prompt);
  ASSERT_EQ(checked.outcome, RequestOutcome::kJobRaised);
  EXPECT_EQ(checked.input.original_path, e.original_path);
  EXPECT_EQ(checked.input.resulting_path, e.resulting_path);
  EXPECT_EQ(checked.input.original_name, "plain.txt");
  // "plain text" is 10 bytes long.
  EXPECT_EQ(checked.input.original_length, 10);
  EXPECT_EQ(checked.input.nickname, "home.key");
  // The key "key" is padded with '0' up to 64 characters: 3 + 61.
  EXPECT_EQ(checked.input.key_text, "key" + std::string(61, '0'));
  // Nothing exists at RESULTING, so no replace is recorded.
  EXPECT_FALSE(checked.input.replace_existing);

  TempFolder other;
  FileRequest d;
  d.job = kDecryptJob;
  ToDecrypt(other, d);
  // In decrypt the request's nickname is not used. The header's nickname comes back in
  // header_nickname, and input.nickname stays empty.
  d.nickname = "not for the header";
  checked = CheckFileRequest(d, prompt);
  ASSERT_EQ(checked.outcome, RequestOutcome::kJobRaised);
  EXPECT_EQ(checked.header_nickname, "home.key");
  EXPECT_EQ(checked.input.header_length,
            static_cast<std::int32_t>(BuildFileHeader(test::SampleHeaderFields("home.key", "plain.txt"), 5000).size()));
  // The 32 bytes after the header split as 5 of original data and 27 of pad.
  EXPECT_EQ(checked.input.pad_length, 27);
  EXPECT_EQ(checked.input.original_length, 5);
  EXPECT_EQ(checked.input.nickname, "");
}

// vexo runs the job as soon as the check passes: the job is handed the very
// file the check looked at, so a file put under the name meanwhile is not
// the one read. After a question the path is opened afresh.
TEST(FileRequest, TheFileLookedAtIsTheFileHandedOver) {
  TempFolder dir;
  FileRequest e;
  ToEncrypt(dir, e);
  test::ScriptedPrompt prompt;
  // hand_over_original is false by default, so no descriptor is kept.
  EXPECT_EQ(CheckFileRequest(e, prompt).input.original_fd, nullptr);  // the window's requests

  e.hand_over_original = true;
  CheckedRequest checked = CheckFileRequest(e, prompt);
  ASSERT_EQ(checked.outcome, RequestOutcome::kJobRaised);
  ASSERT_NE(checked.input.original_fd, nullptr);
  // The file is renamed away and a new one is written under the old name after the check. The
  // descriptor must still read the 10 original bytes.
  ASSERT_EQ(rename(e.original_path.c_str(), dir.Path("moved").c_str()), 0);
  dir.WriteFile("plain.txt", "another file");
  char head[16] = {};
  ASSERT_EQ(read(checked.input.original_fd->get(), head, sizeof head), 10);
  EXPECT_EQ(std::string(head, 10), "plain text");

  // A question was asked: nothing is handed over.
  dir.WriteFile("plain.txt.vxo", "an earlier result");
  // An earlier result now exists, so the replace question is asked and answered yes. After that
  // the check keeps no descriptor.
  prompt.Expect(BoxResult::kYes);
  checked = CheckFileRequest(e, prompt);
  ASSERT_EQ(checked.outcome, RequestOutcome::kJobRaised);
  EXPECT_EQ(checked.input.original_fd, nullptr);
  // An empty broken() means the prompt was used exactly as scripted.
  EXPECT_TRUE(prompt.broken().empty());
}

// A folder walk opens the file and its folder itself: the check reads the
// header from that file (whatever the path names by then), looks at
// RESULTING in that folder, and hands both on to the job, even after a
// question.
TEST(FileRequest, AFileOpenedByTheCallerIsTheFileCheckedAndRead) {
  TempFolder dir;
  FileRequest d;
  d.job = kDecryptJob;
  ToDecrypt(dir, d);
  // The caller opens the original and its folder before the paths are changed on disk.
  d.opened_original = std::make_shared<UniqueFd>(OpenPath(d.original_path, O_RDONLY));
  d.resulting_folder = std::make_shared<UniqueFd>(OpenPath(dir.path(), O_RDONLY | O_DIRECTORY));
  d.resulting_name = "plain.txt";
  d.resulting_path = "shown/plain.txt";  // names the output in messages only
  // After opening, the original is moved away and a non-header file takes its name. The header is
  // still read from the opened descriptor, which yields home.key.
  ASSERT_EQ(rename(d.original_path.c_str(), dir.Path("moved").c_str()), 0);
  dir.WriteFile("plain.txt.vxo", "not a header");
  // plain.txt now exists in the folder, so the replace question comes up. The yes answer sets
  // replace_existing, and the caller's descriptors pass through unchanged.
  dir.WriteFile("plain.txt", "an earlier result");

  test::ScriptedPrompt prompt;
  prompt.Expect(BoxResult::kYes);
  const CheckedRequest checked = CheckFileRequest(d, prompt);
  ASSERT_EQ(checked.outcome, RequestOutcome::kJobRaised);
  EXPECT_TRUE(prompt.broken().empty());
  EXPECT_EQ(checked.header_nickname, "home.key");
  EXPECT_EQ(checked.input.original_fd, d.opened_original);
  EXPECT_EQ(checked.input.resulting_folder, d.resulting_folder);
  EXPECT_EQ(checked.input.resulting_name, "plain.txt");
  EXPECT_TRUE(checked.input.replace_existing);
}

}  // namespace
}  // namespace vexo
