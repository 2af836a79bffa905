// The files shipped beside the program, checked against the code that uses
// them.
#include <gtest/gtest.h>

#include <string>

#include "container/FileHeader.h"
#include "app/BaseFolder.h"
#include "support/TempFolder.h"

namespace vexo {
namespace {

// The name is joined to VEXO_TEST_RESOURCES with no separator added.
std::string Resource(const std::string& name) { return test::TempFolder::ReadFile(VEXO_TEST_RESOURCES + name); }

TEST(Resources, EveryHelpFileIsThereAndFitsTheTextBrowser) {
  for (std::string_view name : kShippedHelpFiles) {
    const std::string text = Resource(std::string(name));
    // A lower bound on size, so an empty or stub file fails the test.
    EXPECT_GT(text.size(), 500u) << name;
    if (name.ends_with(".txt")) {
      EXPECT_LE(text.size(), 20000u) << name << " would be cut in the Text Browser";
    }
  }
}

// Decodes the \xNN escapes of a shared-mime-info string match.
std::string Unescape(std::string_view value) {
  std::string bytes;
  for (std::size_t i = 0; i < value.size(); ++i) {
    // i + 3 < size requires both hex digits to be present; a shorter tail is copied as is.
    // Example: "\x41" at i = 0 pushes the single byte 0x41, and i becomes 3 before the loop steps
    // past it.
    if (value[i] == '\\' && i + 3 < value.size() && value[i + 1] == 'x') {
      bytes.push_back(static_cast<char>(std::stoi(std::string(value.substr(i + 2, 2)), nullptr, 16)));
      i += 3;
    } else {
      bytes.push_back(value[i]);
    }
  }
  return bytes;
}

TEST(Resources, TheMimeMagicIsTheScrambledHeaderMark) {
  const std::string xml = Resource("vexosafe-mime.xml");
  const std::string key = "<match type=\"string\" offset=\"0\" value=\"";
  const std::size_t at = xml.find(key);
  ASSERT_NE(at, std::string::npos);
  const std::size_t start = at + key.size();
  // The value runs from just after the opening quote up to the next double quote.
  const std::string value = xml.substr(start, xml.find('"', start) - start);

  std::string mark = "header_length=";
  // The mark is scrambled in place and then compared with the decoded bytes from the XML.
  ScrambleText(mark);
  EXPECT_EQ(Unescape(value), mark);
  // And a real header starts with it.
  HeaderFields f;
  f.crc = "777";
  f.version = "1.1.0.1";
  // The header is built from sample fields with a length of 5000, and must begin with that same
  // scrambled mark.
  EXPECT_TRUE(BuildFileHeader(f, 5000).starts_with(mark));
}

}  // namespace
}  // namespace vexo
