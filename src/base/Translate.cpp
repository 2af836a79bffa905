/*
 * Gives the program's texts in the user's language through gettext, and shows numbers with the
 * user's decimal point. StartTranslations takes LC_MESSAGES from the environment, binds the
 * catalogue, reads the decimal point into g_marks, and only then sets g_started. Tr, NTr and
 * TrParagraphs check g_started and hand back the English text until it is set. Fill puts values
 * into translated patterns without printf. LocaleFolderBesideProgram finds the catalogues from the
 * program's own path.
 */
#include "base/Translate.h"

#include <langinfo.h>
#include <libintl.h>
#include <locale.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <sys/stat.h>

namespace vexo {
namespace {

// Set by the release store at the end of StartTranslations; the acquire loads in the translators
// pair with it, so marks and bindings are in place once it reads true.
std::atomic<bool> g_started{false};

// The decimal point for display, read once from the environment's LC_NUMERIC without
// changing the process's own numeric locale.
struct NumberMarks {
  std::string point = ".";
};

NumberMarks g_marks;

bool IsFolder(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::string_view Tr(std::string_view english) {
  if (english.empty() || !g_started.load(std::memory_order_acquire)) return english;
  const std::string key(english);
  const char* text = ::dgettext(kTextDomain, key.c_str());
  // gettext hands back its msgid pointer when it has no translation; key is a local copy, so that
  // case returns the caller's view instead of a pointer that dies here.
  if (text == key.c_str()) return english;
  return text;
}

std::string_view NTr(std::string_view one, std::string_view many, unsigned long n) {
  if (!g_started.load(std::memory_order_acquire)) return n == 1 ? one : many;
  const std::string key_one(one);
  const std::string key_many(many);
  const char* text = ::dngettext(kTextDomain, key_one.c_str(), key_many.c_str(), n);
  // Either key may come back untranslated, depending on n; each is mapped back to the caller's
  // view for the same reason as in Tr.
  if (text == key_one.c_str()) return one;
  if (text == key_many.c_str()) return many;
  return text;
}

std::string Fill(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(pattern.size() + 32);
  const std::string_view* args = values.begin();
  const size_t count = values.size();
  size_t next = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    const char c = pattern[i];
    if (c != '%' || i + 1 == pattern.size()) {
      out.push_back(c);
      continue;
    }
    if (pattern[i + 1] == '%') {
      out.push_back('%');
      ++i;
      continue;
    }
    if (pattern[i + 1] == 's') {
      // A "%s" beyond the values adds nothing, but still uses up a slot, so later "%s" stay
      // aligned with their values.
      if (next < count) out.append(args[next]);
      ++next;
      ++i;
      continue;
    }
    // %N$s: the Nth value, counted from 1.
    size_t j = i + 1;
    size_t position = 0;
    // Reads "%12$s" as position 12; the digit count is capped so a long run of digits cannot
    // overflow.
    while (j < pattern.size() && pattern[j] >= '0' && pattern[j] <= '9' && position < 100) {
      position = position * 10 + static_cast<size_t>(pattern[j] - '0');
      ++j;
    }
    if (position > 0 && j + 1 < pattern.size() && pattern[j] == '$' && pattern[j + 1] == 's') {
      if (position <= count) out.append(args[position - 1]);
      i = j + 1;
      continue;
    }
    // Anything else after '%', such as "%5d", is copied as it is, one character at a time.
    out.push_back(c);
  }
  return out;
}

std::string TrParagraphs(std::string_view text) {
  if (!g_started.load(std::memory_order_acquire)) return std::string(text);
  std::string out;
  out.reserve(text.size() + text.size() / 4);
  size_t pos = 0;
  while (pos < text.size()) {
    if (text[pos] == '\n') {
      out.push_back('\n');
      ++pos;
      continue;
    }
    size_t end = text.find("\n\n", pos);
    if (end == std::string_view::npos) {
      end = text.size();
      // A single final newline stays outside the key: "C\n" is looked up as "C", and the newline
      // is added back below.
      if (text.back() == '\n') --end;
    }
    out.append(Tr(text.substr(pos, end - pos)));
    pos = end;
    if (pos < text.size()) {
      out.push_back('\n');
      ++pos;
    }
  }
  return out;
}

std::string LocaleFolderBesideProgram() {
  char buffer[4096];
  // readlink does not end the text with a NUL, so only its returned length is used.
  const ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return {};
  std::string exe(buffer, static_cast<size_t>(n));
  const size_t slash = exe.rfind('/');
  if (slash == std::string::npos) return {};
  const std::string folder = exe.substr(0, slash);
  const size_t parent_slash = folder.rfind('/');
  const std::string parent = parent_slash == std::string::npos ? std::string() : folder.substr(0, parent_slash);
  // Installed: <prefix>/bin/program and <prefix>/share/locale.
  if (folder.substr(parent_slash + 1) == "bin") return parent + "/share/locale";
  // Build tree: <build>/src/<front end>/program and <build>/locale.
  const size_t top_slash = parent.rfind('/');
  if (top_slash == std::string::npos) return {};
  // For /b/src/gui/prog: folder /b/src/gui, parent /b/src, giving /b/locale.
  const std::string built = parent.substr(0, top_slash) + "/locale";
  return IsFolder(built) ? built : std::string();
}

void StartTranslations(const std::string& locale_folder) {
  ::setlocale(LC_MESSAGES, "");
  if (!locale_folder.empty()) ::bindtextdomain(kTextDomain, locale_folder.c_str());
  ::bind_textdomain_codeset(kTextDomain, "UTF-8");
  // A separate locale object reads LC_NUMERIC, so the process's own numeric locale, used in
  // parsing and files, stays as it is.
  if (locale_t numeric = ::newlocale(LC_NUMERIC_MASK, "", static_cast<locale_t>(nullptr))) {
    NumberMarks marks;
    if (const char* point = ::nl_langinfo_l(RADIXCHAR, numeric); point && *point) marks.point = point;
    g_marks = marks;
    ::freelocale(numeric);
  }
  g_started.store(true, std::memory_order_release);
}

std::string LocalNumber(double value, int decimals) {
  char text[64];
  // The C form ("1234.5"), then the user's decimal point; no digit groups, so
  // that English reads exactly as the C form in every English locale.
  std::snprintf(text, sizeof text, "%.*f", decimals, value);
  std::string out(text);
  const size_t point = out.find('.');
  // 1234.5 with 2 decimals gives "1234.50", then "1234,50" where the locale's point is a comma.
  if (point != std::string::npos) out.replace(point, 1, g_marks.point);
  return out;
}

}  // namespace vexo
