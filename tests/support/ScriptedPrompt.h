// A UserPrompt for tests: records every box shown and answers from a script.
// A box beyond the script, a caption other than the scripted one, or an
// answer that the box's buttons cannot give fails the test; so does a
// scripted box that never came.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "base/UserPrompt.h"

namespace vexo {

// How GoogleTest prints a style in a failed expectation.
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
  }
  *os << "?";
}

}  // namespace vexo

namespace vexo::test {

struct ShownBox {
  std::string text;
  std::string caption;
  BoxStyle style;
};

class ScriptedPrompt : public UserPrompt {
 public:
  ScriptedPrompt() = default;
  ScriptedPrompt(const ScriptedPrompt&) = delete;
  ScriptedPrompt& operator=(const ScriptedPrompt&) = delete;
  ~ScriptedPrompt() override {
    for (const Step& step : script_) {
      ADD_FAILURE() << "scripted box never shown" << (step.caption ? ": caption \"" + *step.caption + "\"" : "");
    }
  }

  // The next box, whatever its caption, is answered with `answer`.
  ScriptedPrompt& Expect(BoxResult answer = BoxResult::kOk) {
    script_.push_back(Step{std::nullopt, answer});
    return *this;
  }
  // The next box must carry this caption; it is answered with `answer`.
  ScriptedPrompt& ExpectCaption(std::string caption, BoxResult answer = BoxResult::kOk) {
    script_.push_back(Step{std::move(caption), answer});
    return *this;
  }
  // Called with each box as it is shown, before it is answered (for a look
  // at the program's state while a box is open).
  void OnShow(std::function<void(const ShownBox&)> hook) { on_show_ = std::move(hook); }

  BoxResult MessageBox(std::string_view text, std::string_view caption, BoxStyle style) override {
    shown_.push_back(ShownBox{std::string(text), std::string(caption), style});
    if (on_show_) on_show_(shown_.back());
    const bool yes_no = style == BoxStyle::kYesNo || style == BoxStyle::kYesNoExclamationDefaultNo;
    if (script_.empty()) {
      ADD_FAILURE() << "unexpected box: caption \"" << caption << "\", text \"" << text << "\"";
      return yes_no ? BoxResult::kNo : BoxResult::kOk;
    }
    const Step step = script_.front();
    script_.pop_front();
    if (step.caption) {
      EXPECT_EQ(*step.caption, caption) << "text \"" << text << "\"";
    }
    const bool answer_fits = yes_no ? step.answer != BoxResult::kOk : step.answer == BoxResult::kOk;
    EXPECT_TRUE(answer_fits) << "the script answers a " << ::testing::PrintToString(style)
                             << " box with a button it lacks";
    return step.answer;
  }

  const std::vector<ShownBox>& shown() const { return shown_; }
  std::size_t pending() const { return script_.size(); }

 private:
  struct Step {
    std::optional<std::string> caption;
    BoxResult answer;
  };
  std::deque<Step> script_;
  std::vector<ShownBox> shown_;
  std::function<void(const ShownBox&)> on_show_;
};

}  // namespace vexo::test
