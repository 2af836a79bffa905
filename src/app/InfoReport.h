// The Info report: the program's state and, when the ORIGINAL file is an
// encrypted file, the fields of its header, for the Text Browser.
#pragma once

#include <string>
#include <string_view>

#include "app/ProgramState.h"

namespace vexo {

// The header section of the report for the file at path: empty unless the
// file starts with a scrambled "header_length=" field; then an empty line,
// the file's length and the header's first 13 fields, at most 2,000
// characters in all.
std::string InfoHeaderSection(std::string_view path);

// The whole report from the state and a header section, every line ended by
// "\r\n". Reads nothing.
std::string BuildInfoReport(const ProgramState& state, std::string_view header_section);

// Builds the report for the current ORIGINAL file and puts it into
// browser_text, cut at browser_text's capacity.
void WriteInfoReport(ProgramState& state);

}  // namespace vexo
