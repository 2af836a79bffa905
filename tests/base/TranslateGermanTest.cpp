// The catalogue in German (the test's environment chooses it): texts,
// plurals, help paragraphs and the decimal point of shown numbers.
#include <gtest/gtest.h>

#include <string>

#include "base/Translate.h"

namespace vexo {
namespace {

class German : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { StartTranslations(LocaleFolderBesideProgram()); }
};

TEST_F(German, TextsAndPluralsComeFromTheCatalogue) {
  EXPECT_EQ(Tr("Wrong Key"), "Falscher Schlüssel");
  EXPECT_EQ(Fill(Tr("%1$s: %2$s"), {"a", "b"}), "a: b");
  EXPECT_EQ(Fill(NTr("%s file", "%s files", 1), {"1"}), "1 Datei");
  EXPECT_EQ(Fill(NTr("%s file", "%s files", 0), {"0"}), "0 Dateien");
  // A text the catalogue does not hold stays as it is.
  EXPECT_EQ(Tr("No Such Text In The Catalogue"), "No Such Text In The Catalogue");
}

TEST_F(German, HelpIsTranslatedByParagraphAndTheUsersOwnStays) {
  const std::string own = "A paragraph of my own\nin two lines.";
  const std::string shipped = "VexoSafe - the Key dialog\n=========================";
  const std::string shown = TrParagraphs(shipped + "\n\n" + own + "\n");
  EXPECT_EQ(shown.find("VexoSafe - the Key dialog"), std::string::npos) << shown;
  EXPECT_NE(shown.find("\n\n" + own + "\n"), std::string::npos) << shown;
}

TEST_F(German, ShownNumbersTakeTheDecimalComma) {
  EXPECT_EQ(LocalNumber(482.34, 1), "482,3");
  EXPECT_EQ(LocalNumber(1234.5, 2), "1234,50");
  EXPECT_EQ(LocalNumber(7, 0), "7");
}

}  // namespace
}  // namespace vexo
