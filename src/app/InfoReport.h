// The Info report: the program's state and, when the ORIGINAL file is an
// encrypted file, the fields of its header, for the Text Browser.
#pragma once

#include <string>
#include <string_view>

#include "app/ProgramState.h"
#include "base/Translate.h"

namespace vexo {

// The words before the file's length in the header section, in English.
// TRANSLATORS: the file's length in bytes follows at once.
inline constexpr std::string_view kInfoLengthLabel = N_("Length Of Designated ORIGINAL File =");

// The header section of the report for the file at path: empty unless the
// file starts with a scrambled "header_length=" field; then an empty line,
// `length_label` and the file's length, and the header's first 13 fields, at
// most 2,000 characters in all. The fields are the file's own, never
// translated.
std::string InfoHeaderSection(std::string_view path, std::string_view length_label);
// The same with kInfoLengthLabel as it stands, in English.
std::string InfoHeaderSection(std::string_view path);

// The whole report from the state and a header section, every line ended by
// "\r\n", its labels in the user's language. Reads nothing.
std::string BuildInfoReport(const ProgramState& state, std::string_view header_section);

// Builds the report for the current ORIGINAL file, in the user's language,
// and puts it into browser_text, cut at browser_text's capacity.
void WriteInfoReport(ProgramState& state);

}  // namespace vexo
