/*
 * Drives the request cycle from button press to job hand-over. The Encrypt/Decrypt button raises
 * request_code, and a tick takes it. The tick checks paths, key and file length, then asks or
 * refuses through a scripted prompt. It either raises job_code with a copied job for the worker or
 * leaves a NOT Completed status. Real files, links, pipes and devices in a temporary folder
 * trigger each refusal on disk. Further tests cover reading a decrypt file's header, the
 * Decryption Status box, status and job-done messages, the same-file check, and the pump thread
 * that calls the tick.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "container/FileHeader.h"
#include "app/KeyHandlers.h"
#include "app/ProgramState.h"
#include "app/PumpThread.h"
#include "base/FileHelpers.h"
#include "app/RequestCycle.h"
#include "support/TempFolder.h"
#include "support/SampleHeader.h"
#include "support/RecordingView.h"
#include "support/ScriptedPrompt.h"

namespace vexo {
namespace {

using namespace std::chrono_literals;
using test::TempFolder;

using test::RecordingView;

std::string Repeat(char c, std::size_t n) { return std::string(n, c); }

// The fixture shares one state, prompt and recording view, so a test can press the button and then
// tick as the pump would.
class RequestCycleTest : public ::testing::Test {
 protected:
  void Tick() { OnRequestTick(state_, prompt_, view_); }
  void Name(std::string_view original, std::string_view resulting) {
    state_.original_path.Assign(original);
    state_.resulting_path.Assign(resulting);
  }
  // Reads the status through a report copy, the same way the window does.
  std::string Status() const { return state_.TakeReportCopy().status_text; }

  TempFolder dir_;
  ProgramState state_;
  test::ScriptedPrompt prompt_;
  RecordingView view_;
};

// The mode at press time picks the request: mode 1 raises request 1, and mode 0 raises request 2.
TEST_F(RequestCycleTest, ButtonRaisesTheRequestOfTheModeLastPressedIn) {
  state_.mode = 1;
  OnEncryptDecryptNow(state_);
  EXPECT_EQ(state_.request_code, 1);
  state_.mode = 0;
  OnEncryptDecryptNow(state_);
  EXPECT_EQ(state_.request_code, 2);
  // Pressing only raises the request. Nothing reaches the worker until a tick takes it.
  EXPECT_EQ(state_.job_code.load(), 0);
}

// --- Refusals --------------------------------------------------------------

struct Box {
  std::string caption;
  // Builds the expected box text from the state after the tick, because some texts quote paths
  // that the setup chose. A null function leaves the text unchecked.
  std::function<std::string(const ProgramState&)> text;
  BoxStyle style;
  // The answer the scripted prompt gives when this box is shown.
  BoxResult answer = BoxResult::kOk;
};

// Wraps a fixed string as a box-text function that ignores the state.
std::function<std::string(const ProgramState&)> Text(std::string text) {
  return [text](const ProgramState&) { return text; };
}
std::string OriginalPath(const ProgramState& s) { return s.original_path.str(); }
std::string SameFile(const ProgramState& s) { return SameFileText(s.original_path.view(), s.resulting_path.view()); }

const Box kNoOriginalBox{"Need More Data From You  ", Text("You Have Not Specified An ORIGINAL File"), BoxStyle::kOk};
const Box kNoResultingBox{"Need More Data From You  ", Text("You Have Not Specified A RESULTING File"), BoxStyle::kOk};
const Box kMissingBox{"ORIGINAL File Does NOT Exist  ", OriginalPath, BoxStyle::kOk};
const Box kSameFileBox{"Please Change RESULTING File", SameFile, BoxStyle::kOk};
const Box kBusyBox{"Busy", Text("A File Is Still Being Processed. Please Wait Until It Has Finished."),
                   BoxStyle::kOkExclamation};
const Box kNotRegularBox{"ORIGINAL Is Not A Regular File",
                         [](const ProgramState& s) { return OriginalNotRegularText(s.original_path.view()); },
                         BoxStyle::kOkExclamation};
const Box kResultingNotRegularBox{
    "RESULTING Is Not A Regular File",
    [](const ProgramState& s) { return ResultingNotRegularText(s.resulting_path.view()); }, BoxStyle::kOkExclamation};
// The overwrite question's text is not checked here; only its answer matters to these cases.
Box Question(BoxResult answer) {
  return Box{"RESULTING File ALREADY EXISTS", nullptr, BoxStyle::kYesNoExclamationDefaultNo, answer};
}

struct RefusalCase {
  const char* name;
  int mode;  // 1 encrypt, 0 decrypt
  // Runs before the press and builds the files and state that cause the refusal.
  std::function<void(TempFolder&, ProgramState&)> setup;
  // The boxes expected, in order. Their captions and answers are scripted into the prompt before
  // the press.
  std::vector<Box> boxes;
  // An optional check run after the refusal, mostly that a file on disk was left as it was.
  std::function<void(const ProgramState&)> after = nullptr;
};

// Lets gtest print a case by its name instead of dumping its bytes.
void PrintTo(const RefusalCase& c, std::ostream* os) { *os << c.name; }

// A readable ORIGINAL, a RESULTING path beside it, and a key.
void Ready(TempFolder& dir, ProgramState& s) {
  s.original_path.Assign(dir.WriteFile("plain.txt", "plain text"));
  s.resulting_path.Assign(dir.Path("plain.txt.vxo"));
  s.key_text.Assign("key");
}
// Like Ready, but for decryption: the ORIGINAL holds 64 'x' bytes and the RESULTING drops the
// .vxo.
void ReadyToDecrypt(TempFolder& dir, ProgramState& s) {
  s.original_path.Assign(dir.WriteFile("plain.txt.vxo", std::string(64, 'x')));
  s.resulting_path.Assign(dir.Path("plain.txt"));
  s.key_text.Assign("key");
}
// Runs a base setup and then the case's extra step, in that order, so the step can overwrite what
// the base set.
template <class F>
std::function<void(TempFolder&, ProgramState&)> Then(void (*ready)(TempFolder&, ProgramState&), F more) {
  return [ready, more](TempFolder& d, ProgramState& s) {
    ready(d, s);
    more(d, s);
  };
}

class RefusalTest : public RequestCycleTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ShowsItsBoxesAndLeavesTheNotCompletedStatus) {
  const RefusalCase& c = GetParam();
  state_.mode = c.mode;
  c.setup(dir_, state_);
  // Taken after setup, because some cases preset job_code, and a refusal must leave it unchanged.
  const std::int32_t job_code = state_.job_code.load();
  for (const Box& box : c.boxes) prompt_.ExpectCaption(box.caption, box.answer);

  OnEncryptDecryptNow(state_);
  Tick();

  // An assert, so the indexed loop below never reads past the boxes actually shown.
  ASSERT_EQ(prompt_.shown().size(), c.boxes.size());
  for (std::size_t i = 0; i < c.boxes.size(); ++i) {
    SCOPED_TRACE(i);
    // Texts are computed after the tick, so the functions see the final paths.
    if (c.boxes[i].text) {
      EXPECT_EQ(prompt_.shown()[i].text, c.boxes[i].text(state_));
    }
    EXPECT_EQ(prompt_.shown()[i].style, c.boxes[i].style);
  }
  // Every refusal ends with the mode's NOT Completed status, clears request_code and leaves
  // job_code alone.
  EXPECT_EQ(Status(), c.mode == 1 ? "Encryption Routine NOT Completed" : "Decryption Routine NOT Completed");
  EXPECT_EQ(state_.request_code, 0);
  EXPECT_EQ(state_.job_code.load(), job_code);
  if (c.after) c.after(state_);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusalTest,
    ::testing::Values(
        RefusalCase{"EncryptNothingNamed", 1, [](TempFolder&, ProgramState&) {}, {kNoOriginalBox}},
        RefusalCase{"EncryptNoResulting", 1, Then(Ready, [](TempFolder&, ProgramState& s) { s.resulting_path.Clear(); }),
                    {kNoResultingBox}},
        RefusalCase{"EncryptOriginalMissing", 1,
                    Then(Ready, [](TempFolder& d, ProgramState& s) { s.original_path.Assign(d.Path("gone.txt")); }),
                    {kMissingBox}},
        RefusalCase{"EncryptOriginalIsAFolder", 1,
                    Then(Ready,
                         [](TempFolder& d, ProgramState& s) {
                           // The folder itself as ORIGINAL gets the does-not-exist box, not the
                           // not-a-regular-file box.
                           s.original_path.Assign(d.path());
                           s.resulting_path.Assign(d.Path("folder.vxo"));
                         }),
                    {kMissingBox}},
        RefusalCase{"EncryptOntoTheOriginalPath", 1,
                    Then(Ready, [](TempFolder&, ProgramState& s) { s.resulting_path.Assign(s.original_path.view()); }),
                    {kSameFileBox},
                    [](const ProgramState& s) { EXPECT_EQ(TempFolder::ReadFile(s.original_path.str()), "plain text"); }},
        RefusalCase{"EncryptOntoALinkToTheOriginal", 1,
                    Then(Ready,
                         [](TempFolder&, ProgramState& s) {
                           // A symbolic link at RESULTING that points to ORIGINAL counts as the
                           // same file, so ORIGINAL keeps its text.
                           ASSERT_EQ(symlink(s.original_path.c_str(), s.resulting_path.c_str()), 0);
                         }),
                    {kSameFileBox},
                    [](const ProgramState& s) { EXPECT_EQ(TempFolder::ReadFile(s.original_path.str()), "plain text"); }},
        RefusalCase{"EncryptExistingAnsweredNo", 1,
                    Then(Ready, [](TempFolder& d, ProgramState&) { d.WriteFile("plain.txt.vxo", "old"); }),
                    {Question(BoxResult::kNo)},
                    [](const ProgramState& s) { EXPECT_EQ(TempFolder::ReadFile(s.resulting_path.str()), "old"); }},
        // An existing RESULTING that is not a regular file is never replaced,
        // and nothing is asked about it.
        RefusalCase{"EncryptResultingIsAFolder", 1,
                    Then(Ready,
                         [](TempFolder& d, ProgramState& s) {
                           // A file is placed inside the folder so the after-check can see the
                           // folder's contents survive.
                           ASSERT_EQ(mkdir(s.resulting_path.c_str(), 0755), 0);
                           d.WriteFile("plain.txt.vxo/inside", "x");
                         }),
                    {kResultingNotRegularBox},
                    [](const ProgramState& s) {
                      EXPECT_EQ(TempFolder::ReadFile(s.resulting_path.str() + "/inside"), "x");
                    }},
        RefusalCase{"EncryptResultingIsADevice", 1,
                    Then(Ready, [](TempFolder&, ProgramState& s) { s.resulting_path.Assign("/dev/null"); }),
                    {kResultingNotRegularBox}},
        RefusalCase{"EncryptResultingLinksToADevice", 1,
                    Then(Ready,
                         [](TempFolder&, ProgramState& s) {
                           // The link resolves to a device, so the type check follows links before
                           // deciding.
                           ASSERT_EQ(symlink("/dev/null", s.resulting_path.c_str()), 0);
                         }),
                    {kResultingNotRegularBox}},
        RefusalCase{"EncryptOriginalIsAPipe", 1,
                    Then(Ready,
                         [](TempFolder& d, ProgramState& s) {
                           s.original_path.Assign(d.Path("pipe"));
                           // A FIFO exists on disk, so it passes the existence check but fails the
                           // regular-file check.
                           ASSERT_EQ(mkfifo(s.original_path.c_str(), 0600), 0);
                         }),
                    {kNotRegularBox}},
        RefusalCase{"EncryptOriginalIsADevice", 1,
                    Then(Ready, [](TempFolder&, ProgramState& s) { s.original_path.Assign("/dev/zero"); }),
                    {kNotRegularBox}},
        RefusalCase{"EncryptNoKey", 1, Then(Ready, [](TempFolder&, ProgramState& s) { s.key_text.Clear(); }),
                    {Box{"You Haven't Entered A Key Yet.",
                         Text("Please Click The 'Key' Button To Go To The Key Dialog And Enter A Key."),
                         BoxStyle::kOkExclamation}}},
        RefusalCase{"EncryptKeyTooLong", 1,
                    Then(Ready, [](TempFolder&, ProgramState& s) { s.key_text.Assign(Repeat('k', 65)); }),
                    {Box{"Key Length Not Allowed",
                         Text("Your Key Has 520 Bits (65 Characters).\r\n"
                              "The Largest Key Allowed Has 512 Bits (64 Characters)."),
                         BoxStyle::kOkExclamation}}},
        RefusalCase{"EncryptWhileAJobRuns", 1, Then(Ready, [](TempFolder&, ProgramState& s) { s.job_running = true; }),
                    {kBusyBox}},
        RefusalCase{"EncryptBeforeTheWorkerTookTheLastJob", 1,
                    Then(Ready, [](TempFolder& d, ProgramState& s) {
                      // A job_code of 2 means the previous job has not been taken by the worker
                      // yet. A new request is refused as busy even though job_running is not set.
                      s.job_code = 2;
                      d.WriteFile("plain.txt.vxo", "being written");
                    }),
                    {kBusyBox},
                    [](const ProgramState& s) {
                      // The busy refusal comes before any overwrite question, so the file being
                      // written is not touched.
                      EXPECT_EQ(TempFolder::ReadFile(s.resulting_path.str()), "being written");
                    }},
        RefusalCase{"DecryptNothingNamed", 0, [](TempFolder&, ProgramState&) {}, {kNoOriginalBox}},
        RefusalCase{"DecryptNoResulting", 0,
                    Then(ReadyToDecrypt, [](TempFolder&, ProgramState& s) { s.resulting_path.Clear(); }),
                    {kNoResultingBox}},
        RefusalCase{"DecryptOriginalMissing", 0,
                    Then(ReadyToDecrypt,
                         [](TempFolder& d, ProgramState& s) { s.original_path.Assign(d.Path("gone.vxo")); }),
                    {kMissingBox}},
        RefusalCase{"DecryptOntoTheOriginalPath", 0,
                    Then(ReadyToDecrypt,
                         [](TempFolder&, ProgramState& s) { s.resulting_path.Assign(s.original_path.view()); }),
                    {kSameFileBox}},
        RefusalCase{"DecryptOntoAHardLinkOfTheOriginal", 0,
                    Then(ReadyToDecrypt,
                         [](TempFolder&, ProgramState& s) {
                           // The hard link has a different path text but is the same file, so the
                           // refusal must leave the original in place.
                           ASSERT_EQ(link(s.original_path.c_str(), s.resulting_path.c_str()), 0);
                         }),
                    {kSameFileBox},
                    [](const ProgramState& s) { EXPECT_TRUE(TempFolder::Exists(s.original_path.str())); }},
        RefusalCase{"DecryptExistingAnsweredNo", 0,
                    Then(ReadyToDecrypt, [](TempFolder& d, ProgramState&) { d.WriteFile("plain.txt", "old"); }),
                    {Question(BoxResult::kNo)}},
        RefusalCase{"DecryptNoKey", 0, Then(ReadyToDecrypt, [](TempFolder&, ProgramState& s) { s.key_text.Clear(); }),
                    {Box{"Need More Data From You.", Text("Please Enter A Key In The Key Dialog Box."),
                         BoxStyle::kOkExclamation}}},
        RefusalCase{"DecryptOriginalIsAPipe", 0,
                    Then(ReadyToDecrypt,
                         [](TempFolder& d, ProgramState& s) {
                           s.original_path.Assign(d.Path("pipe.vxo"));
                           ASSERT_EQ(mkfifo(s.original_path.c_str(), 0600), 0);
                         }),
                    {kNotRegularBox}},
        RefusalCase{"DecryptWhileAJobRuns", 0,
                    Then(ReadyToDecrypt, [](TempFolder&, ProgramState& s) { s.job_running = true; }), {kBusyBox}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Questions and limits --------------------------------------------------

TEST_F(RequestCycleTest, ExistingResultingIsLeftForTheJobToReplaceOnYes) {
  // A Yes answer only records agreement. The old file stays on disk until the job replaces it.
  Ready(dir_, state_);
  dir_.WriteFile("plain.txt.vxo", "old");
  prompt_.ExpectCaption("RESULTING File ALREADY EXISTS", BoxResult::kYes);
  OnEncryptDecryptNow(state_);
  Tick();
  ASSERT_EQ(prompt_.shown().size(), 1u);
  EXPECT_EQ(prompt_.shown()[0].text,
            "The RESULTING File Is The ENCRYPTED File That You Will Be Creating.\r\n"
            "There Is Already A File On Your Hard Disk Of That Name. It Is:  \r\n\r\n" +
                state_.resulting_path.str() +
                "\r\n\r\n"
                "Do You Want To Delete That Existing File And Proceed To Create A New [Encrypted] File Of That Name, "
                "Or Do You Want To Manually Change The Name Or Location [Folder] Of The RESULTING File?\r\n\r\n"
                "Click  YES  To DELETE Existing File.\r\n\r\n"
                "Click  NO  To Allow You To Change The Name Or Location [Folder] Of The RESULTING File.");
  EXPECT_EQ(prompt_.shown()[0].style, BoxStyle::kYesNoExclamationDefaultNo);
  // Nothing is deleted before the job: it replaces the file when done.
  EXPECT_EQ(TempFolder::ReadFile(state_.resulting_path.str()), "old");
  // The encrypt job is raised and carries replace_existing for the worker.
  EXPECT_EQ(state_.job_code.load(), 1);
  EXPECT_TRUE(state_.TakeJobInput().replace_existing);

  // The next request starts without that agreement.
  state_.job_code = 0;
  // Removing the file means the next request asks nothing, and it must not inherit the earlier
  // Yes.
  ASSERT_EQ(unlink(state_.resulting_path.c_str()), 0);
  OnEncryptDecryptNow(state_);
  Tick();
  EXPECT_EQ(state_.job_code.load(), 1);
  EXPECT_FALSE(state_.TakeJobInput().replace_existing);
}

TEST_F(RequestCycleTest, DecryptQuestionNamesTheDecryptedFile) {
  ReadyToDecrypt(dir_, state_);
  dir_.WriteFile("plain.txt", "old");
  prompt_.ExpectCaption("RESULTING File ALREADY EXISTS", BoxResult::kYes);
  state_.mode = 0;
  OnEncryptDecryptNow(state_);
  Tick();
  ASSERT_EQ(prompt_.shown().size(), 1u);
  const std::string& text = prompt_.shown()[0].text;
  // An rfind at position 0 tests that the text begins with the DECRYPTED line.
  EXPECT_EQ(text.rfind("The RESULTING File Is The DECRYPTED File That You Will Be Creating.\r\n", 0), 0u);
  EXPECT_NE(text.find("Create A New [Decrypted] File Of That Name"), std::string::npos);
  EXPECT_EQ(TempFolder::ReadFile(state_.resulting_path.str()), "old");
  EXPECT_TRUE(state_.TakeJobInput().replace_existing);
  // Decryption hands over job 2.
  EXPECT_EQ(state_.job_code.load(), 2);
}

// 2000000500 bytes is the largest length accepted. One byte more and two bytes more each get their
// own caption. Only the second shows the path as its text.
TEST_F(RequestCycleTest, LengthLimitsOfAnEncryptRequest) {
  const struct {
    long long length;
    const char* caption;  // nullptr: accepted
    bool path_as_text;
  } cases[] = {
      {2000000500, nullptr, false},
      {2000000501, "File You Designated Is Too Big.", false},
      {2000000502, "Designated File Is Too Big For This Program", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    ProgramState state;
    test::ScriptedPrompt prompt;
    // Each length gets its own file name, so the cases do not share a file.
    state.original_path.Assign(dir_.MakeSparseFile("big" + std::to_string(c.length), c.length));
    state.resulting_path.Assign(dir_.Path("big.vxo"));
    state.key_text.Assign("key");
    if (c.caption != nullptr) prompt.ExpectCaption(c.caption);
    OnEncryptDecryptNow(state);
    // Each case uses a fresh state and prompt. The shared view only records status lines.
    OnRequestTick(state, prompt, view_);
    if (c.caption == nullptr) {
      EXPECT_EQ(state.job_code.load(), 1);
      EXPECT_EQ(state.original_length, 2000000500);
      EXPECT_EQ(state.TakeReportCopy().status_text, "Beginning Encryption");
      continue;
    }
    ASSERT_EQ(prompt.shown().size(), 1u);
    // The larger case shows the ORIGINAL path as its text; the other shows the size limit.
    EXPECT_EQ(prompt.shown()[0].text,
              c.path_as_text ? state.original_path.str() : "Max Allowed File Size Is 2000000500 Bytes");
    EXPECT_EQ(prompt.shown()[0].style, BoxStyle::kOkExclamation);
    EXPECT_EQ(state.job_code.load(), 0);
  }
}

TEST_F(RequestCycleTest, AcceptedEncryptRequestFillsTheJobAndRaisesJobCodeLast) {
  const struct {
    std::string key;
    std::string job_key;
  } cases[] = {
      {"a", "a" + Repeat('0', 63)},
      {Repeat('k', 32), Repeat('k', 32) + Repeat('0', 32)},
      {Repeat('z', 64), Repeat('z', 64)},
  };
  Ready(dir_, state_);
  for (const auto& c : cases) {
    // Clears job_code as the worker would on taking the job; otherwise the next press is refused
    // as busy.
    state_.job_code = 0;
    state_.key_text.Assign(c.key);
    // Cleared so each case must show exactly one status line.
    view_.shown.clear();
    OnEncryptDecryptNow(state_);
    Tick();
    EXPECT_EQ(state_.job_key_text, c.job_key);
    // "plain text" is 10 bytes long.
    EXPECT_EQ(state_.original_length, 10);
    EXPECT_EQ(state_.job_code.load(), 1);
    EXPECT_EQ(state_.request_code, 0);
    EXPECT_EQ(Status(), "Beginning Encryption");
    EXPECT_EQ(view_.shown, std::vector<std::string>{"Beginning Encryption"});
  }
  // Since the padding character is '0', "abc" and "abc0" both extend to "abc" followed by 61
  // zeros.
  EXPECT_EQ(ExtendKeyText("abc"), ExtendKeyText("abc0"));
}

// The key "abc" saved as home.key, in force under that nickname.
void SaveHomeKey(TempFolder& dir, ProgramState& s) {
  // The keys folder lives inside the temporary folder, so saving a key stays within it.
  s.keys_folder.Assign(dir.folder() + "keys/");
  ASSERT_EQ(CreateFolder(s.keys_folder.view(), 0700), 0);  // or it is there already
  // With no constant given, the default master key is used to build the master key text that
  // SaveKey needs.
  EXPECT_EQ(LoadMasterKeyConstant(s, std::nullopt), MasterKeySource::kDefault);
  BuildMasterKeyText(s);
  ASSERT_EQ(SaveKey(KeySaveRequest{.folder = s.keys_folder.view(),
                                   .file_name = "home.key",
                                   .key_text = "abc",
                                   .master_key_text = s.master_key_text.view(),
                                   .previous_nickname = "",
                                   .replace = Replace::kAllowed},
                    SystemClock()),
            KeySaveResult::kSaved);
  s.key_text.Assign("abc");
  s.nickname.Assign("home.key");
}

// The header names the nickname only when the typed key matches the key saved under it. "abc"
// matches home.key, while "abd" typed after loading gives an empty nickname.
TEST_F(RequestCycleTest, TheHeaderNamesANicknameOnlyForTheKeySavedUnderIt) {
  const std::pair<const char*, const char*> cases[] = {{"abc", "home.key"}, {"abd", ""}};
  for (const auto& [key, header_nickname] : cases) {
    SCOPED_TRACE(key);
    Ready(dir_, state_);
    SaveHomeKey(dir_, state_);
    state_.key_text.Assign(key);  // typed by hand after the load
    OnEncryptDecryptNow(state_);
    Tick();
    ASSERT_EQ(state_.job_code.load(), 1);
    EXPECT_EQ(state_.TakeJobInput().nickname, header_nickname);
    EXPECT_EQ(state_.nickname, "home.key") << "the nickname in force stays";
    // Cleared so the next case is not refused as busy.
    state_.job_code.store(0);
  }
}

TEST_F(RequestCycleTest, HandedOverJobIsACopyTheWindowCannotChange) {
  Ready(dir_, state_);
  SaveHomeKey(dir_, state_);
  OnEncryptDecryptNow(state_);
  Tick();
  ASSERT_EQ(state_.job_code.load(), 1);
  const std::string original = state_.original_path.str();
  const std::string resulting = state_.resulting_path.str();
  // The user types another path and saves another key before the worker looks.
  state_.original_path.Assign("/elsewhere/typed");
  state_.resulting_path.Assign("/elsewhere/typed.vxo");
  state_.nickname.Assign("other.key");
  state_.job_key_text.Assign("changed");
  const JobInput in = state_.TakeJobInput();
  EXPECT_EQ(in.original_path, original);
  EXPECT_EQ(in.resulting_path, resulting);
  EXPECT_EQ(in.nickname, "home.key");
  // "abc" padded with 61 zeros to 64 characters.
  EXPECT_EQ(in.key_text, "abc" + Repeat('0', 61));
  EXPECT_EQ(in.original_length, 10);
}

// --- Decrypt request: reading the head -------------------------------------

HeaderFields AlphaFields(std::string_view name) { return test::SampleHeaderFields("alpha.key", name); }

TEST_F(RequestCycleTest, DecryptRequestReadsTheHeadOfTheFile) {
  const std::string header = BuildFileHeader(AlphaFields("notes.txt"), 5000);
  // A 6000-character name makes a header longer than the bytes the request reads.
  const std::string long_header = BuildFileHeader(AlphaFields(Repeat('n', 6000)), 10000);
  const struct {
    const char* name;
    std::string bytes;
    std::int32_t header_length;
    std::int32_t pad_length;
    const char* nickname;
    std::int32_t original_length;
  } cases[] = {
      {"whole", header + std::string(32, 'p'), 238, 27, "alpha.key", 5},
      {"large", header + std::string(100000, 'p'), 238, 27, "alpha.key", 5},
      {"header longer than the read", long_header, static_cast<std::int32_t>(long_header.size()), 27, "alpha.key",
       0},
      // Only the bytes read count: cut inside the nickname, before the pad
      // length, before the length's comma.
      {"cut in the nickname", header.substr(0, 90), 238, 27, "alpha", 0},
      {"cut before the pad", header.substr(0, 60), 238, 0, "", 0},
      {"shorter than the length field", header.substr(0, 20), 0, 0, "", 0},
      {"empty", "", 0, 0, "", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramState state;
    state.mode = 0;
    state.original_path.Assign(dir_.WriteFile("in.vxo", c.bytes));
    state.resulting_path.Assign(dir_.Path("in"));
    state.key_text.Assign("key");
    // Non-zero and "old" values set before the tick show that each field is overwritten. When the
    // head is cut short, they are reset to 0 or empty.
    state.pad_length = 99;
    state.original_length = 99;
    state.nickname_read.Assign("old");
    test::ScriptedPrompt prompt;
    RecordingView view;
    OnEncryptDecryptNow(state);
    OnRequestTick(state, prompt, view);
    EXPECT_EQ(state.header_length, c.header_length);
    EXPECT_EQ(state.pad_length, c.pad_length);
    EXPECT_EQ(state.nickname_read, c.nickname);
    EXPECT_EQ(state.original_length, c.original_length);
    // The key is extended the same way whatever the header held.
    EXPECT_EQ(state.job_key_text, "key" + Repeat('0', 61));
    // Reading the head never refuses the request. Even an empty file goes on to job 2.
    EXPECT_EQ(state.job_code.load(), 2);
    EXPECT_EQ(state.TakeReportCopy().status_text, "Beginning Decryption");
    EXPECT_EQ(view.shown, std::vector<std::string>{"Beginning Decryption"});
  }
}

// --- Decryption Status report ----------------------------------------------

TEST_F(RequestCycleTest, DecryptionStatusReadyToGoIsShownOnce) {
  state_.original_path.Assign("/home/u/notes.txt.vxo");
  state_.nickname.Assign("alpha.key");
  // Asks the next tick to show the status box.
  state_.show_decryption_status = 1;
  prompt_.ExpectCaption("Decryption Status - Ready To Go");
  // The flag must already be cleared when the box shows, so a later tick does not show it again.
  prompt_.OnShow([this](const test::ShownBox&) { EXPECT_EQ(state_.show_decryption_status, 0); });
  Tick();
  // A second tick proves the box appears only once.
  Tick();
  ASSERT_EQ(prompt_.shown().size(), 1u);
  EXPECT_EQ(prompt_.shown()[0].style, BoxStyle::kOk);
  EXPECT_EQ(prompt_.shown()[0].text,
            "The Following File Has Been Loaded For Decryption:\r\n/home/u/notes.txt.vxo\r\n\r\n"
            "A Key Has Been Loaded From Your Hard Disk That Has The KeyNickname:\r\nalpha.key\r\n\r\n"
            "If This Is Acceptable And You Want To Proceed With Decryption,\r\n"
            "- Click OK To Close This Message Box,\r\n"
            "- Then Click On The 'Decrypt Now' Button On The Main Dialog To Start Decryption.\r\n\r\n"
            "If This Is NOT ACCEPTABLE And You Want To Make Changes Before Decrypting,\r\n"
            "- Click OK To Close This Message Box,\r\n"
            "- Change The File To-Be-Decrypted In The Main Dialog, Or Load Or Enter A Different Key In The Key "
            "Dialog.");
  // Showing the status box starts no job.
  EXPECT_EQ(state_.job_code.load(), 0);
}

TEST_F(RequestCycleTest, DecryptionStatusCannotFindTheKey) {
  state_.original_path.Assign("/home/u/notes.txt.vxo");
  // A failed load leaves the nickname in force as it was; the report names
  // the one the header gave.
  state_.nickname.Assign("earlier.key");
  state_.nickname_read.Assign("alpha.key");
  state_.auto_load_error.Assign("Key File Not Found");
  // The report is built directly, without a tick or a prompt.
  DecryptionStatusReport report = BuildDecryptionStatusReport(state_);
  EXPECT_EQ(report.caption, "Decryption Status - Can't Find The Key");
  EXPECT_EQ(report.text,
            "The Following File Has Been Loaded For Decryption:\r\n/home/u/notes.txt.vxo\r\n\r\n"
            "Your Hard Disk Does NOT Appear To Have A Key Nickname:\r\nalpha.key\r\n\r\nKey File Not Found\r\n\r\n"
            "You Need To Designate A Key. Please Do The Following:\r\n"
            "- Click OK To Close This Message Box,\r\n"
            "- Load Or Enter A Different Key In The Key Dialog.");

  // With no nickname in the header, the report says so instead of naming a key.
  state_.nickname_read.Clear();
  report = BuildDecryptionStatusReport(state_);
  EXPECT_EQ(report.text,
            "The Following File Has Been Loaded For Decryption:\r\n/home/u/notes.txt.vxo\r\n\r\n"
            "There Was NO Key Nickname In the Header Of The File To-Be-Decrypted.\r\n\r\n"
            "You Need To Designate A Key. Please Do The Following:\r\n"
            "- Click OK To Close This Message Box,\r\n"
            "- Load Or Enter A Different Key In The Key Dialog.");
}

TEST_F(RequestCycleTest, DecryptionStatusLeavesOutPiecesThatDoNotFit) {
  state_.original_path.Assign(Repeat('p', 1000));
  state_.nickname.Assign(Repeat('n', 1000));
  // Pieces go in while the total stays within 2000 characters. The 1000-character path fits, the
  // 1000-character nickname would pass the limit and is skipped, and shorter later pieces still
  // fit.
  const DecryptionStatusReport report = BuildDecryptionStatusReport(state_);
  // The nickname would pass 2,000 characters and is left out whole; the
  // shorter pieces after it still go in.
  EXPECT_LE(report.text.size(), 2000u);
  EXPECT_EQ(report.text.find(Repeat('n', 10)), std::string::npos);
  EXPECT_NE(report.text.find(Repeat('p', 1000)), std::string::npos);
  EXPECT_NE(report.text.find("- Change The File"), std::string::npos);
}

// --- Status line and job reports -------------------------------------------

TEST_F(RequestCycleTest, IdleTickShowsTheWorkersStatus) {
  // With no request pending, a tick only copies the worker's status to the view.
  state_.SetStatus("Bytes Processed = 10016");
  Tick();
  EXPECT_EQ(view_.shown, std::vector<std::string>{"Bytes Processed = 10016"});
}

TEST_F(RequestCycleTest, OnJobDoneShowsTheStatusAndABoxOnlyForAMessage) {
  state_.SetStatus("Encryption Completed.  Bytes Processed = 5");
  // With no message set, only the status line is shown.
  OnJobDone(state_, prompt_, view_);
  EXPECT_TRUE(prompt_.shown().empty());

  state_.SetStatus("Decryption Routine NOT Completed");
  // The first argument becomes the box text and the second its caption.
  state_.SetJobMessage("ORIGINAL File: /a.vxo", "File Appears Damaged, Not Correct Length.");
  prompt_.ExpectCaption("File Appears Damaged, Not Correct Length.");
  OnJobDone(state_, prompt_, view_);
  ASSERT_EQ(prompt_.shown().size(), 1u);
  EXPECT_EQ(prompt_.shown()[0].text, "ORIGINAL File: /a.vxo");
  EXPECT_EQ(prompt_.shown()[0].style, BoxStyle::kOkExclamation);

  // An empty text still brings up a box when there is a caption.
  state_.SetJobMessage("", "/only/a/caption.vxo");
  prompt_.ExpectCaption("/only/a/caption.vxo");
  OnJobDone(state_, prompt_, view_);
  // Each of the three calls shows the status line once.
  EXPECT_EQ(view_.shown, (std::vector<std::string>{"Encryption Completed.  Bytes Processed = 5",
                                                   "Decryption Routine NOT Completed",
                                                   "Decryption Routine NOT Completed"}));
  // The texts stay until the worker takes its next job.
  EXPECT_EQ(state_.TakeReportCopy().job_message_caption, "/only/a/caption.vxo");
}

TEST_F(RequestCycleTest, TickNestedInABoxDoesNotTakeTheRequestAgain) {
  prompt_.Expect();
  prompt_.OnShow([this](const test::ShownBox&) {
    // request_code is cleared before the box shows, so the nested tick finds no request to take.
    EXPECT_EQ(state_.request_code, 0);
    Tick();  // a tick that runs inside the box's event loop
  });
  OnEncryptDecryptNow(state_);
  Tick();
  // Only one box, even with a tick nested inside it.
  EXPECT_EQ(prompt_.shown().size(), 1u);
}

// --- Same file -------------------------------------------------------------

TEST_F(RequestCycleTest, SameFileTest) {
  const std::string a = dir_.WriteFile("a.txt", "a");
  const std::string b = dir_.WriteFile("b.txt", "b");
  ASSERT_EQ(symlink(a.c_str(), dir_.Path("sym").c_str()), 0);
  ASSERT_EQ(link(a.c_str(), dir_.Path("hard").c_str()), 0);
  const struct {
    std::string original, resulting;
    bool same;
  } cases[] = {
      {a, a, true},
      {a, dir_.Path("sym"), true},
      {a, dir_.Path("hard"), true},
      {a, dir_.path() + "/./a.txt", true},
      {a, b, false},
      {a, dir_.Path("missing"), false},
      {dir_.Path("missing"), dir_.Path("missing"), true},  // the same text
      {"", "", false},
  };
  // Paths are compared as files. The symbolic link, the hard link and the "./" spelling all match
  // a. A missing path matches only identical text, and two empty paths never match.
  for (const auto& c : cases) EXPECT_EQ(IsSameFile(c.original, c.resulting), c.same) << c.resulting;
  // The text ends by naming both paths, each on its own CRLF-separated line.
  EXPECT_EQ(SameFileText("/x/a", "/x/b"),
            "The ORIGINAL File and RESULTING File Are The Same.\r\n"
            "You Must Change The RESULTING File Name Or Folder (Location)\r\n"
            "ORIGINAL=/x/a\r\nRESULTING=/x/b");
}

// --- The pump --------------------------------------------------------------

TEST(PumpThread, TicksOneAtATimeUntilStopped) {
  std::atomic<int> ticks{0};
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  {
    // Each tick sleeps 2 ms on a 1 ms period. inside counts the ticks running at once, so any
    // overlap sets overlapped.
    PumpThread pump(
        [&] {
          // fetch_add returns the previous count, so a non-zero value means another tick was still
          // running.
          if (inside.fetch_add(1) != 0) overlapped = true;
          std::this_thread::sleep_for(2ms);
          inside.fetch_sub(1);
          ticks.fetch_add(1);
        },
        1ms);
    // The 10 s deadline keeps a stalled pump from hanging the test.
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (ticks.load() < 5 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  }
  // The pump was destroyed at the end of the block above, so this count must not grow.
  const int after_stop = ticks.load();
  EXPECT_GE(after_stop, 5);
  EXPECT_FALSE(overlapped.load());
  // 20 ms is many 1 ms periods, enough for a pump that kept running to tick again.
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(ticks.load(), after_stop);
}

TEST(PumpThread, StopIsPromptDuringTheSleep) {
  std::atomic<int> ticks{0};
  // With a 30 s period, no second tick can come before the stop.
  auto pump = std::make_unique<PumpThread>([&] { ticks.fetch_add(1); }, 30s);
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  while (ticks.load() < 1 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  const auto start = std::chrono::steady_clock::now();
  pump.reset();  // inside the sleep after the first tick
  // Destruction must cut the sleep short instead of waiting out the 30 s period.
  EXPECT_LT(std::chrono::steady_clock::now() - start, 500ms);
  EXPECT_EQ(ticks.load(), 1);
}

}  // namespace
}  // namespace vexo
