// The switches template expansion and the space trimming around it.
#include <gtest/gtest.h>

#include <string>

#include "actions/Templates.h"
#include "base/FixedText.h"

namespace vexo {
namespace {

struct ExpandCase {
  const char* name;
  std::string tmpl;
  std::string original;
  std::string resulting;
  std::string expanded;
};

class ExpandSwitchesTest : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandSwitchesTest, Expands) {
  const ExpandCase& c = GetParam();
  // The template is loaded into a buffer of the command capacity and ExpandSwitches rewrites that
  // same buffer in place, so the buffer itself is what gets checked after the call.
  FixedText<kCommandCapacity> switches(c.tmpl);
  EXPECT_EQ(ExpandSwitches(switches, c.original, c.resulting), TemplateResult::kOk);
  EXPECT_EQ(switches.view(), c.expanded);
}

// Only the exact lowercase placeholders are replaced. Inserted values are never quoted or searched
// again, and only spaces at the two ends are trimmed, while tabs stay. In OriginalHoldingResulting
// the first pass turns "[original]" into "/d/[resulting].txt", and the second pass then replaces
// that inner placeholder, giving "/d//r.vxo.txt".
const ExpandCase kExpandCases[] = {
    {"OriginalAlone", "[original]", "/home/u/a.txt", "/home/u/a.txt.vxo", "/home/u/a.txt"},
    {"SwitchAndBoth", "/x [original] [resulting]", "/d/o.txt", "/d/o.txt.vxo", "/x /d/o.txt /d/o.txt.vxo"},
    {"TwiceLongerValue", "-a [original] -b [original]!", "/a/much/longer/path/than/the/placeholder.txt", "",
     "-a /a/much/longer/path/than/the/placeholder.txt -b /a/much/longer/path/than/the/placeholder.txt!"},
    {"TwiceShorterValue", "[original],[original] tail", "o", "", "o,o tail"},
    {"ResultingTwiceAdjacent", "[resulting][resulting]", "", "r", "rr"},
    {"WrongCapitalsStay", "[Original] [RESULTING] [original] [Resulting]", "o", "r",
     "[Original] [RESULTING] o [Resulting]"},
    {"BrokenPlaceholdersStay", "[original [resulting [[original]]", "o", "r", "[original [resulting [o]"},
    {"SpacesTrimmedTabsKept", "   \t[original]\t  ", "o", "r", "\to\t"},
    {"InnerSpacesKept", "  a   [original]  b  ", "o", "r", "a   o  b"},
    {"NoQuotesAdded", "\"[original]\" [resulting]", "/a b/c", "/r s", "\"/a b/c\" /r s"},
    {"EmptySwitches", "", "o", "r", ""},
    {"OnlySpaces", "     ", "o", "r", ""},
    {"EmptyPathsSubstituteAsEmpty", "-i [original] -o [resulting]", "", "", "-i  -o "},
    {"ValueNotSearchedAgain", "[original]|[resulting]", "[original]", "[resulting]", "[original]|[resulting]"},
    // The second pass works on the first one's output.
    {"OriginalHoldingResulting", "[original]", "/d/[resulting].txt", "/r.vxo", "/d//r.vxo.txt"},
};

// Each case's name becomes its test name, so every name must be unique and usable as a test
// identifier.
INSTANTIATE_TEST_SUITE_P(Cases, ExpandSwitchesTest, ::testing::ValuesIn(kExpandCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Each trim returns how many characters it removed, and only the space character counts. A tab
// ends the trimming, so " \tcmd\t " loses one space at each end.
TEST(TrimSpaces, RemovesOnlySpacesAndCountsThem) {
  struct Case {
    std::string text;
    int leading;
    std::string after_leading;
    int trailing;
    std::string after_both;
  };
  const Case cases[] = {
      {"  cmd  ", 2, "cmd  ", 2, "cmd"},
      {"cmd", 0, "cmd", 0, "cmd"},
      {"\t cmd \t", 0, "\t cmd \t", 0, "\t cmd \t"},
      {" \tcmd\t ", 1, "\tcmd\t ", 1, "\tcmd\t"},
      {"    ", 4, "", 0, ""},
      {"", 0, "", 0, ""},
      {" a b ", 1, "a b ", 1, "a b"},
  };
  // Both trims act on the same text in turn, so the trailing count is taken after the leading
  // trim. "    " therefore reports 4 and then 0.
  for (const Case& c : cases) {
    SCOPED_TRACE("text \"" + c.text + "\"");
    FixedText<100> t(c.text);
    EXPECT_EQ(TrimLeadingSpaces(t), c.leading);
    EXPECT_EQ(t.view(), c.after_leading);
    EXPECT_EQ(TrimTrailingSpaces(t), c.trailing);
    EXPECT_EQ(t.view(), c.after_both);
  }
}

// The template "[o]" is shorter than the placeholder, so it cannot hold a match. It is copied
// unchanged, replacing the buffer's earlier "old".
TEST(SubstitutePlaceholder, PlaceholderLongerThanTemplateCopiesIt) {
  FixedText<100> out("old");
  EXPECT_EQ(SubstitutePlaceholder(out, "[o]", "value", "[original]", 1000), TemplateResult::kOk);
  EXPECT_EQ(out.view(), "[o]");
}

// The two 600-character values plus the single space make 1201 characters, which is over the 1000
// limit. The output is left empty rather than holding a truncated text.
TEST(SubstitutePlaceholder, ResultOverCapacityIsRefusedNotCut) {
  FixedText<kCommandCapacity> out("old");
  const std::string value(600, 'v');
  EXPECT_EQ(SubstitutePlaceholder(out, "[original] [original]", value, "[original]", 1000), TemplateResult::kTooLong);
  EXPECT_TRUE(out.empty());

  // Exactly at the capacity still fits; the caller's capacity counts even
  // when the buffer is larger.
  EXPECT_EQ(SubstitutePlaceholder(out, "[original]", std::string(1000, 'v'), "[original]", 1000), TemplateResult::kOk);
  // A value exactly as long as the limit is accepted.
  EXPECT_EQ(out.size(), 1000u);
  // With a limit of 5, a 6-character value is refused even though the buffer could hold it.
  EXPECT_EQ(SubstitutePlaceholder(out, "[original]", "123456", "[original]", 5), TemplateResult::kTooLong);
  EXPECT_TRUE(out.empty());
}

// With two 600-character paths, every template grows past the limit, whichever placeholders it
// uses.
TEST(ExpandSwitches, ExpansionOverCapacityIsRefusedAndNothingIsCut) {
  const std::string long_path(600, 'p');
  for (const char* tmpl : {" [original] [original] ", " [resulting] [resulting] ", " [original] [resulting] "}) {
    SCOPED_TRACE(tmpl);
    FixedText<kCommandCapacity> switches(tmpl);
    EXPECT_EQ(ExpandSwitches(switches, long_path, long_path), TemplateResult::kTooLong);
    // The trimmed template is left; never a part of the expansion.
    EXPECT_EQ(switches.view(), std::string(tmpl).substr(1, std::string(tmpl).size() - 2));
  }
}

}  // namespace
}  // namespace vexo
