/*
 * Trims spaces in place and expands placeholders into fixed-capacity text. SubstitutePlaceholder
 * builds its result in a separate string and copies it out only when it fits. ExpandSwitches trims
 * the switches, substitutes the original path into one buffer, substitutes the resulting path from
 * that buffer into a second, and then copies the result back.
 */
#include "actions/Templates.h"

#include <algorithm>
#include <string>

#include "base/TextHelpers.h"

namespace vexo {

int TrimLeadingSpaces(TextSpan text) {
  const std::string_view v = text.view();
  // When the text is all spaces, find_first_not_of gives npos, and min turns it into the full
  // size: "   " loses all 3.
  const std::size_t n = std::min(v.find_first_not_of(' '), v.size());
  if (n > 0) text.SetUnchecked(v.substr(n));
  return static_cast<int>(n);
}

int TrimTrailingSpaces(TextSpan text) {
  const std::string_view v = text.view();
  const std::size_t last = v.find_last_not_of(' ');
  // When the text is empty or all spaces there is no last non-space, so nothing is kept.
  const std::size_t keep = last == std::string_view::npos ? 0 : last + 1;
  const std::size_t n = v.size() - keep;
  if (n > 0) text.SetUnchecked(v.substr(0, keep));
  return static_cast<int>(n);
}

TemplateResult SubstitutePlaceholder(TextSpan out, std::string_view tmpl, std::string_view value,
                                    std::string_view placeholder, long capacity) {
  // Built aside first: the template may live in `out` itself, and a result
  // that does not fit must not leave half of itself behind.
  std::string result;
  const std::size_t n = tmpl.size();
  const std::size_t m = placeholder.size();
  // An empty placeholder would match at every position without moving i forward. A placeholder
  // longer than the template can never match.
  if (m == 0 || m > n) {
    result.assign(tmpl);
  } else {
    result.reserve(n);
    std::size_t i = 0;
    while (i < n) {
      // Near the end, compare takes fewer than m characters, so a shorter tail never matches.
      if (tmpl.compare(i, m, placeholder) == 0) {
        result.append(value);
        i += m;
      } else {
        result.push_back(tmpl[i]);
        ++i;
      }
    }
  }
  if (!BoundedCopy(out, result, capacity)) {
    out.Clear();
    return TemplateResult::kTooLong;
  }
  return TemplateResult::kOk;
}

TemplateResult ExpandSwitches(TextSpan switches, std::string_view original_path,
                              std::string_view resulting_path) {
  TrimLeadingSpaces(switches);
  TrimTrailingSpaces(switches);
  FixedText<kCommandCapacity> with_original;
  if (SubstitutePlaceholder(with_original, switches.view(), original_path, kOriginalPlaceholder,
                            kCommandCapacity) != TemplateResult::kOk) {
    return TemplateResult::kTooLong;
  }
  FixedText<kCommandCapacity> expanded;
  if (SubstitutePlaceholder(expanded, with_original.view(), resulting_path, kResultingPlaceholder,
                            kCommandCapacity) != TemplateResult::kOk ||
      !BoundedCopy(switches, expanded.view(), kCommandCapacity)) {
    return TemplateResult::kTooLong;
  }
  return TemplateResult::kOk;
}

}  // namespace vexo
