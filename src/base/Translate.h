// The program's texts in the user's language, through one gettext catalogue.
//
// English is the source: every text is written in English where it is used and
// marked, _("...") where it is shown at once, N_("...") in tables and constants
// that are translated where they are shown (Tr(kText)). Until StartTranslations
// runs, and in the C and English locales, every text is its English self.
// Nothing that is part of a file (header keys, key files, settings) is marked.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

// Marks a text for the catalogue; it is translated where it is shown.
#define N_(text) text
// The text in the user's language.
#define _(text) ::vexo::Tr(text)

namespace vexo {

inline constexpr char kTextDomain[] = "vexosafe";

// The catalogue's text for `english`, or `english` itself when there is none.
// The view returned stays valid for the life of the process (or of `english`).
std::string_view Tr(std::string_view english);

// "1 File" or "4 Files": `one` when n is 1 in English, else `many`; other
// languages choose by their own plural rule.
std::string_view NTr(std::string_view one, std::string_view many, unsigned long n);

// Fills a translated pattern: each "%s" takes the next value, "%N$s" the Nth,
// "%%" is one '%'. Never a printf: values are copied, not interpreted.
std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values);

// A help text in the user's language, paragraph by paragraph (lines between
// blank lines, as the catalogue holds them); a paragraph the catalogue does
// not know, such as one the user wrote, stays as it is.
std::string TrParagraphs(std::string_view text);

// The folder of compiled catalogues beside this program: <prefix>/share/locale
// for an installed program (in a "bin" folder), <build>/locale in the build tree.
std::string LocaleFolderBesideProgram();

// Takes the language for messages from the environment (LC_MESSAGES only, so
// numbers in files and parsing stay as they are) and binds the catalogue in
// `locale_folder`, UTF-8 whatever the terminal's character set.
void StartTranslations(const std::string& locale_folder);

// A number for display with the decimal point of the user's locale (the
// environment's LC_NUMERIC: "482,3" in German), `decimals` after the point,
// no digit groups. Only for what is shown: files keep the C locale's form.
std::string LocalNumber(double value, int decimals);

}  // namespace vexo
