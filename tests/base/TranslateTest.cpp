// The catalogue's tools before any language is chosen: English passes
// through unchanged, and Fill places values as the pattern says.
#include <gtest/gtest.h>

#include <string>

#include "base/Translate.h"

namespace vexo {
namespace {

struct FillCase {
  const char* pattern;
  std::initializer_list<std::string_view> values;
  const char* expected;
};

TEST(Fill, PlacesValuesInOrderByPositionAndKeepsPercent) {
  const FillCase cases[] = {
      {"Key File:  %s  Already Exists", {"a b.key"}, "Key File:  a b.key  Already Exists"},
      {"%s of %s", {"3", "10"}, "3 of 10"},
      {"%2$s before %1$s", {"one", "two"}, "two before one"},
      {"%1$s and %1$s again", {"x"}, "x and x again"},
      {"100%% done, %s", {"ok"}, "100% done, ok"},
      // A value that looks like a pattern is copied, never read as one.
      {"File %s", {"%s%2$s%%"}, "File %s%2$s%%"},
      // Missing values leave nothing; a lone or unknown '%' stays.
      {"%s and %s", {"one"}, "one and "},
      {"%3$s|%d|50%", {"a"}, "|%d|50%"},
      {"", {}, ""},
  };
  for (const FillCase& c : cases) {
    EXPECT_EQ(Fill(c.pattern, c.values), c.expected) << c.pattern;
  }
}

TEST(Translate, EnglishPassesThroughBeforeALanguageIsChosen) {
  EXPECT_EQ(Tr("Encrypt Now"), "Encrypt Now");
  EXPECT_EQ(NTr("%s File", "%s Files", 1), "%s File");
  EXPECT_EQ(NTr("%s File", "%s Files", 0), "%s Files");
  EXPECT_EQ(NTr("%s File", "%s Files", 2), "%s Files");
  const std::string help = "Title\n=====\n\nFirst line\nsecond line\n\n\nLast\n";
  EXPECT_EQ(TrParagraphs(help), help);
  EXPECT_EQ(LocalNumber(482.34, 1), "482.3");
  EXPECT_EQ(LocalNumber(1234567.0, 0), "1234567");
  EXPECT_EQ(LocalNumber(-0.5, 2), "-0.50");
}

}  // namespace
}  // namespace vexo
