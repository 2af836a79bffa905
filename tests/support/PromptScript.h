// A UserPrompt for tests: records every box shown and answers from a script.
// A box beyond the script, a caption other than the scripted one, or an
// answer that the box's buttons cannot give breaks the script. This header
// needs no test framework; ScriptedPrompt.h makes each break a failed test.
#pragma once

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/UserPrompt.h"

namespace vexo {

// How a style is printed in a failed expectation.
inline void PrintTo(BoxStyle style, std::ostream* os) {
  switch (style) {
    case BoxStyle::kOk:
      *os << "OK";
      return;
    case BoxStyle::kOkExclamation:
      *os << "OK exclamation";
      return;
    case BoxStyle::kYesNo:
      *os << "Yes/No";
      return;
    case BoxStyle::kYesNoExclamationDefaultNo:
      *os << "Yes/No exclamation, No default";
      return;
    case BoxStyle::kYesNoAllExclamationDefaultNo:
      *os << "Yes/Yes To All/No/No To All exclamation, No default";
      return;
  }
  *os << "?";
}

}  // namespace vexo

namespace vexo::test {

struct ShownBox {
  std::string text;
  std::string caption;
  BoxStyle style;
  PromptId id = PromptId::kNotice;
};

// The scripted prompt itself, tied to no test framework: the dialog suites
// (QtTest) use it as it is and look at broken(); ScriptedPrompt
// (ScriptedPrompt.h) makes every break a GoogleTest failure.
class PromptScript : public UserPrompt {
 public:
  // kOkBoxesAnswered: a box with only an OK button is answered OK without a
  // step of the script (for suites that look only at what was shown).
  enum Mode { kEveryBoxScripted, kOkBoxesAnswered };
  explicit PromptScript(Mode mode = kEveryBoxScripted) : mode_(mode) {}
  PromptScript(const PromptScript&) = delete;
  PromptScript& operator=(const PromptScript&) = delete;

  // The next box, whatever its caption, is answered with `answer`.
  PromptScript& Expect(BoxResult answer = BoxResult::kOk) {
    script_.push_back(Step{std::nullopt, answer});
    return *this;
  }
  // The next box must carry this caption; it is answered with `answer`.
  PromptScript& ExpectCaption(std::string caption, BoxResult answer = BoxResult::kOk) {
    script_.push_back(Step{std::move(caption), answer});
    return *this;
  }
  // Called with each box as it is shown, before it is answered (for a look
  // at the program's state while a box is open).
  void OnShow(std::function<void(const ShownBox&)> hook) { on_show_ = std::move(hook); }

  BoxResult Show(PromptId id, std::string_view text, std::string_view caption, BoxStyle style) override {
    shown_.push_back(ShownBox{std::string(text), std::string(caption), style, id});
    if (on_show_) on_show_(shown_.back());
    const bool yes_no = IsQuestion(style);
    if (!yes_no && mode_ == kOkBoxesAnswered) return BoxResult::kOk;
    if (script_.empty()) {
      Broken("unexpected box: caption \"" + std::string(caption) + "\", text \"" + std::string(text) + "\"");
      return yes_no ? BoxResult::kNo : BoxResult::kOk;
    }
    const Step step = script_.front();
    script_.pop_front();
    if (step.caption && *step.caption != caption) {
      Broken("caption \"" + std::string(caption) + "\" where \"" + *step.caption + "\" was scripted, text \"" +
             std::string(text) + "\"");
    }
    const bool to_all = step.answer == BoxResult::kYesToAll || step.answer == BoxResult::kNoToAll;
    const bool answer_fits = yes_no ? step.answer != BoxResult::kOk &&
                                          (!to_all || style == BoxStyle::kYesNoAllExclamationDefaultNo)
                                    : step.answer == BoxResult::kOk;
    if (!answer_fits) Broken("the script answers a box with a button it lacks: caption \"" + std::string(caption) + "\"");
    return step.answer;
  }

  const std::vector<ShownBox>& shown() const { return shown_; }
  void ForgetShown() { shown_.clear(); }
  std::vector<std::string> Captions() const {
    std::vector<std::string> captions;
    for (const ShownBox& box : shown_) captions.push_back(box.caption);
    return captions;
  }
  // Everything that went against the script so far.
  const std::vector<std::string>& broken() const { return broken_; }
  std::size_t pending() const { return script_.size(); }

 protected:
  virtual void Broken(const std::string& what) { broken_.push_back(what); }
  // Captions of the scripted boxes that never came.
  std::vector<std::string> Unused() const {
    std::vector<std::string> unused;
    for (const Step& step : script_) unused.push_back(step.caption.value_or(""));
    return unused;
  }

 private:
  struct Step {
    std::optional<std::string> caption;
    BoxResult answer;
  };
  const Mode mode_;
  std::deque<Step> script_;
  std::vector<ShownBox> shown_;
  std::vector<std::string> broken_;
  std::function<void(const ShownBox&)> on_show_;
};

}  // namespace vexo::test
