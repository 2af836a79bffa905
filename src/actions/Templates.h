// Command templates: the switches of Action 1 and of the e-mail client may
// name the two files of the main dialog by "[original]" and "[resulting]".
#pragma once

#include <cstddef>
#include <string_view>

#include "base/FixedText.h"

namespace vexo {

// Expanded switches and assembled command lines hold at most this many bytes.
inline constexpr long kCommandCapacity = 1000;

inline constexpr std::string_view kOriginalPlaceholder = "[original]";
inline constexpr std::string_view kResultingPlaceholder = "[resulting]";

enum class TemplateResult : int {
  kOk = 0,
  kTooLong = -1,  // the result would not fit; nothing was cut
};

// Remove the run of spaces (code 32 only; tabs stay) at the start or at the
// end of the text, in place. Return how many were removed.
int TrimLeadingSpaces(TextSpan text);
int TrimTrailingSpaces(TextSpan text);

// out = the template with every occurrence of the placeholder (case
// sensitive) replaced by the value, left to right, without overlap; an
// inserted value is never searched again. No quotes are added. When the
// result would be longer than `capacity` (or out's buffer), out is left
// empty and TemplateResult::kTooLong is returned.
[[nodiscard]] TemplateResult SubstitutePlaceholder(TextSpan out, std::string_view tmpl, std::string_view value,
                                                  std::string_view placeholder, long capacity);

// The switches expansion shared by Action 1 and the e-mail client: spaces
// trimmed at both ends, then "[original]" replaced by original_path, then
// "[resulting]" replaced by resulting_path in that result (so an ORIGINAL
// path that holds "[resulting]" has it replaced too). When an expansion
// would not fit in kCommandCapacity the switches keep the trimmed template
// and TemplateResult::kTooLong is returned.
[[nodiscard]] TemplateResult ExpandSwitches(TextSpan switches, std::string_view original_path,
                                           std::string_view resulting_path);

}  // namespace vexo
