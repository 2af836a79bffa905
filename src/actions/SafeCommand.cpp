#include "actions/SafeCommand.h"

#include "actions/Templates.h"

namespace vexo {

namespace {

bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || (c >= '0' && c <= '9'); }

// Bytes that never need quoting when an argument is shown.
bool IsPlainShownChar(char c) {
  if (IsNameChar(c)) return true;
  switch (c) {
    case '@':
    case '%':
    case '+':
    case '=':
    case ':':
    case ',':
    case '.':
    case '/':
    case '-':
      return true;
    default:
      return false;
  }
}

// The length of a plain "${NAME}" (or "${1}", "${@}" ...) at text[i], 0 when
// what starts there is anything else.
std::size_t SimpleBraceParameter(std::string_view text, std::size_t i) {
  if (i + 3 >= text.size() || text[i] != '$' || text[i + 1] != '{') return 0;
  std::size_t j = i + 2;
  if (IsNameStart(text[j])) {
    while (j < text.size() && IsNameChar(text[j])) ++j;
  } else if (std::string_view("0123456789@*#?-$!").find(text[j]) != std::string_view::npos) {
    ++j;
  } else {
    return 0;
  }
  return j < text.size() && text[j] == '}' ? j + 1 - i : 0;
}

// Writes shell text through, following the quoting state a POSIX shell is in
// at each byte, so that a path can be inserted as exactly one piece of the
// word at hand. Where the state can no longer be followed with certainty
// (command substitutions, complex parameter expansions, ANSI-C quotes,
// arithmetic, here-documents), inserting is refused from then on.
class ShellLineWriter {
 public:
  explicit ShellLineWriter(std::string& out) : out_(out) {}

  // Copies the byte at text[i], or a whole plain ${NAME}; returns how many
  // bytes were taken.
  std::size_t Copy(std::string_view text, std::size_t i) {
    const char c = text[i];
    const char next = i + 1 < text.size() ? text[i + 1] : '\0';
    const bool after_dollar = dollar_;
    dollar_ = false;
    if (comment_) {
      if (c == '\n') {
        comment_ = false;
        word_start_ = true;
      }
      out_ += c;
      return 1;
    }
    switch (quote_) {
      case Quote::kSingle:
        if (c == '\'') quote_ = Quote::kNone;
        break;
      case Quote::kDouble:
        if (escaped_) {
          escaped_ = false;
          // A backslash and a line break vanish and join what stands around
          // them ("$\<newline>(" is "$("): not followed here.
          if (c == '\n') lost_ = true;
        } else if (c == '\\') {
          escaped_ = true;
        } else if (c == '"') {
          quote_ = Quote::kNone;
        } else if (c == '`') {
          lost_ = true;
        } else if (c == '$') {
          if (const std::size_t n = SimpleBraceParameter(text, i)) {
            out_.append(text.substr(i, n));
            return n;
          }
          if (next == '(' || next == '{') lost_ = true;
          dollar_ = true;
        }
        break;
      case Quote::kNone:
        if (escaped_) {
          escaped_ = false;
          if (c == '\n') lost_ = true;  // a line joined as above
          word_start_ = false;
          break;
        }
        switch (c) {
          case '\\':
            escaped_ = true;
            backslash_after_dollar_ = after_dollar;
            break;
          case '\'':
            quote_ = Quote::kSingle;
            word_start_ = false;
            break;
          case '"':
            quote_ = Quote::kDouble;
            word_start_ = false;
            break;
          case '`':
            lost_ = true;
            word_start_ = false;
            break;
          case '$':
            if (const std::size_t n = SimpleBraceParameter(text, i)) {
              out_.append(text.substr(i, n));
              word_start_ = false;
              return n;
            }
            if (next == '(' || next == '{' || next == '\'') lost_ = true;
            dollar_ = true;
            word_start_ = false;
            break;
          case '<':
            if (next == '<') lost_ = true;
            word_start_ = true;
            break;
          case '#':
            if (word_start_) comment_ = true;
            word_start_ = false;
            break;
          case '(':
            // "((" opens an arithmetic command in some shells.
            if (next == '(') lost_ = true;
            word_start_ = true;
            break;
          case ' ':
          case '\t':
          case '\n':
          case ';':
          case '&':
          case '|':
          case '>':
          case ')':
            word_start_ = true;
            break;
          default:
            word_start_ = false;
            break;
        }
        break;
    }
    out_ += c;
    return 1;
  }

  // Writes the value where the placeholder stood; false when it cannot be
  // written safely there.
  bool Insert(std::string_view value, std::string_view placeholder) {
    if (value.find('\0') != std::string_view::npos) return false;
    if (comment_) {
      out_.append(placeholder);
      return true;
    }
    if (lost_) return false;
    switch (quote_) {
      case Quote::kNone:
        if (escaped_) {
          // The user's backslash escaped the placeholder's '['; it has no
          // job left and would escape our opening quote.
          out_.pop_back();
          escaped_ = false;
          if (backslash_after_dollar_) ProtectDollar();
        } else if (dollar_) {
          // "$'" would start another kind of quoting in some shells.
          ProtectDollar();
        }
        out_ += ShellQuote(value);
        word_start_ = false;
        break;
      case Quote::kDouble:
        if (escaped_) {
          // Inside double quotes "\[" is a literal backslash; keep it one.
          out_ += '\\';
          escaped_ = false;
        } else if (dollar_) {
          ProtectDollar();
        }
        out_ += '"';
        out_ += ShellQuote(value);
        out_ += '"';
        break;
      case Quote::kSingle:
        out_ += '\'';
        out_ += ShellQuote(value);
        out_ += '\'';
        break;
    }
    dollar_ = false;
    return true;
  }

 private:
  enum class Quote { kNone, kSingle, kDouble };

  void ProtectDollar() {
    out_.back() = '\\';
    out_ += '$';
  }

  std::string& out_;
  Quote quote_ = Quote::kNone;
  bool escaped_ = false;                 // the last byte written is an unescaped backslash
  bool dollar_ = false;                  // the last byte written is an unescaped '$'
  bool backslash_after_dollar_ = false;  // the unescaped backslash follows one
  bool comment_ = false;
  bool word_start_ = true;  // the next byte starts a word (so '#' would be a comment)
  bool lost_ = false;
};

}  // namespace

std::vector<std::string> SplitSwitchWords(std::string_view switches) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  bool in_quotes = false;
  for (const char c : switches) {
    if (in_quotes) {
      if (c == '"')
        in_quotes = false;
      else
        word += c;
    } else if (c == ' ' || c == '\t') {
      if (in_word) {
        words.push_back(word);
        word.clear();
        in_word = false;
      }
    } else if (c == '"') {
      in_quotes = true;
      in_word = true;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words.push_back(word);
  return words;
}

std::string SubstitutePaths(std::string_view text, std::string_view original, std::string_view resulting) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text.compare(i, kOriginalPlaceholder.size(), kOriginalPlaceholder) == 0) {
      out.append(original);
      i += kOriginalPlaceholder.size();
    } else if (text.compare(i, kResultingPlaceholder.size(), kResultingPlaceholder) == 0) {
      out.append(resulting);
      i += kResultingPlaceholder.size();
    } else {
      out += text[i];
      ++i;
    }
  }
  return out;
}

std::string ProgramOfCommand(std::string_view command) {
  if (command.size() >= 2 && command.front() == '"' && command.back() == '"')
    return std::string(command.substr(1, command.size() - 2));
  return std::string(command);
}

DirectRun MakeDirectRun(std::string_view command, std::string_view switches, std::string_view original,
                        std::string_view resulting) {
  DirectRun run;
  run.program = ProgramOfCommand(command);
  for (const std::string& word : SplitSwitchWords(switches))
    run.args.push_back(SubstitutePaths(word, original, resulting));
  return run;
}

std::string ShellQuote(std::string_view value) {
  std::string out = "'";
  for (const char c : value) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

std::string ShowDirectRun(std::string_view command, const DirectRun& run) {
  std::string shown(command);
  shown += ' ';
  bool first = true;
  for (const std::string& arg : run.args) {
    if (!first) shown += ' ';
    first = false;
    bool plain = !arg.empty();
    for (const char c : arg) plain = plain && IsPlainShownChar(c);
    shown += plain ? arg : ShellQuote(arg);
  }
  return shown;
}

int MakeShellLine(std::string& line, std::string_view command, std::string_view switches,
                  std::string_view original, std::string_view resulting) {
  std::string text(command);
  text += ' ';
  const std::size_t start = text.size();
  text.append(switches);

  line.clear();
  ShellLineWriter writer(line);
  std::size_t i = 0;
  while (i < text.size()) {
    if (i >= start) {
      const std::string_view rest = std::string_view(text).substr(i);
      std::string_view placeholder;
      std::string_view value;
      if (rest.starts_with(kOriginalPlaceholder)) {
        placeholder = kOriginalPlaceholder;
        value = original;
      } else if (rest.starts_with(kResultingPlaceholder)) {
        placeholder = kResultingPlaceholder;
        value = resulting;
      }
      if (!placeholder.empty()) {
        if (!writer.Insert(value, placeholder)) {
          line.clear();
          return kShellLineUnquotable;
        }
        i += placeholder.size();
        continue;
      }
    }
    i += writer.Copy(text, i);
  }
  return kShellLineOk;
}

}  // namespace vexo
