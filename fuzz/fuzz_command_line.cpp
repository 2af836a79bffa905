// The command line as start-up reads it, over any argv, and the text
// helpers it is made of (fields, quoted spaces, removed characters, parts).
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "app/StartUp.h"
#include "base/TextHelpers.h"

namespace {

using vexo::FixedText;
using vexo::fuzz::Check;

// Field k (from 1) of text cut at every delimiter; nothing when there is no
// such field.
std::string_view NthField(std::string_view text, int k, char delimiter) {
  // For example, NthField("a,b,c", 2, ',') skips one comma and returns "b", while k = 4 fails on
  // the third find and returns empty. The last field runs to the end because substr clamps npos.
  if (text.empty() || k < 1) return {};
  std::size_t start = 0;
  for (int i = 1; i < k; ++i) {
    const std::size_t at = text.find(delimiter, start);
    if (at == std::string_view::npos) return {};
    start = at + 1;
  }
  return text.substr(start, text.find(delimiter, start) - start);
}

void CheckCommandLine(const std::vector<std::string>& args) {
  auto state = std::make_unique<vexo::ProgramState>();
  vexo::ReadCommandLine(*state, args);

  const std::string line = vexo::JoinCommandLine(args);
  // The joined line is kept whole as cmdline_initial when it has at most 3000 characters; a longer
  // line leaves it empty.
  Check(state->cmdline_initial.view() == (line.size() <= 3000 ? line : std::string()), "cmdline_initial");
  for (const auto& p : state->cmdline_params) Check(p.size() <= 1000, "a parameter over 1000");
  // Only lines of at most 2000 characters are split into cmdline and its parameters.
  if (line.size() <= 2000) {
    // No double quote is left, and the parameters are the comma fields.
    const std::string_view cmdline = state->cmdline.view();
    Check(cmdline.find('"') == std::string_view::npos, "a quote left in cmdline");
    for (int k = 1; k <= 8; ++k) {
      const std::string_view field = NthField(cmdline, k, ',');
      // Parameter k is comma field k of cmdline; it is empty when that field is missing or longer
      // than 1000 characters.
      Check(state->cmdline_params[k - 1].view() == (field.size() <= 1000 ? field : std::string_view()),
            "a parameter is not its field");
    }
  } else {
    Check(state->cmdline.empty(), "an overlong command line was taken");
  }

  std::string_view want;
  // file_to_decrypt is expected to be the text after the first '=' of argv[1]. This holds only
  // when the key before it is -ftd in any case and the value has at most 1000 characters;
  // otherwise it is empty.
  if (args.size() >= 2) {
    const std::string_view first = args[1];
    const std::size_t eq = first.find('=');
    if (eq != std::string_view::npos && vexo::EqualsIgnoreCase(first.substr(0, eq), "-ftd") &&
        first.size() - eq - 1 <= 1000)
      want = first.substr(eq + 1);
  }
  Check(state->file_to_decrypt.view() == want, "file_to_decrypt");
}

void CheckHelpers(FuzzedDataProvider& in, std::string_view text) {
  const char ch = in.ConsumeIntegral<char>();
  // The ranges include negatives and values beyond the 32-byte buffer, so the edge cases are
  // reached.
  const int k = in.ConsumeIntegralInRange<int>(-1, 40);
  const long n = in.ConsumeIntegralInRange<long>(-3, 40);
  const long capacity = in.ConsumeIntegralInRange<long>(-3, 40);

  // A small buffer behind every helper, so a capacity beyond it shows.
  FixedText<32> small;
  vexo::GetField(small, text, k, ch, capacity);
  const std::string_view field = NthField(text, k, ch);
  // GetField keeps the field only when capacity is non-negative and the field fits both the
  // capacity and the 32-byte buffer; otherwise the result is empty.
  Check(small.view() == (capacity >= 0 && field.size() <= std::min<std::size_t>(32, capacity) ? field : ""),
        "GetField");

  vexo::LeftPart(small, text, n, capacity);
  // For any n and capacity, LeftPart need only give a prefix of text, and RightPart a suffix,
  // within 32 bytes.
  Check(text.starts_with(small.view()) && small.size() <= 32, "LeftPart");
  vexo::RightPart(small, text, n, capacity);
  Check(text.ends_with(small.view()) && small.size() <= 32, "RightPart");

  FixedText<32> removed("unchanged");
  const int rc = vexo::RemoveChar(removed, text, ch);
  std::string kept(text);
  kept.erase(std::remove(kept.begin(), kept.end(), ch), kept.end());
  // A return of 0 means ch was removed everywhere. Any other return needs a result over 32 bytes
  // and an untouched destination.
  Check(rc == 0 ? removed.view() == kept : kept.size() > 32 && removed.view() == "unchanged", "RemoveChar");

  FixedText<2000> spaced;
  // Texts over 2000 bytes fail Assign, and this check is skipped for them.
  if (spaced.Assign(text)) {
    vexo::ReplaceUnquotedSpaces(spaced, ch);
    Check(spaced.size() == text.size(), "ReplaceUnquotedSpaces changed the length");
    bool quoted = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
      // A quote toggles the quoted state before its own byte is checked, so only spaces outside
      // quotes become ch.
      if (text[i] == '"') quoted = !quoted;
      const char want = text[i] == ' ' && !quoted ? ch : text[i];
      Check(spaced.view()[i] == want, "ReplaceUnquotedSpaces");
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  std::vector<std::string> args;
  // Up to 12 arguments of up to 1200 characters each, so joined lines can pass both the 2000 and
  // 3000 limits.
  const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 12);
  for (std::size_t i = 0; i < count; ++i) args.push_back(in.ConsumeRandomLengthString(1200));
  CheckCommandLine(args);
  CheckHelpers(in, in.ConsumeRemainingBytesAsString());
  return 0;
}
