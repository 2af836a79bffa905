// The vexo command's streams: where it reads answers and keys, where it
// prints, and which of them is a terminal. Everything the commands do goes
// through one Console, so tests run them on string streams and say which
// stream should count as a terminal.
#pragma once

#include <iosfwd>
#include <string>

namespace vexo {

class Console {
 public:
  Console(std::istream& in, std::ostream& out, std::ostream& err, bool in_is_terminal, bool out_is_terminal,
          bool err_is_terminal);
  virtual ~Console() = default;
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  std::istream& in() { return in_; }
  std::ostream& out() { return out_; }
  std::ostream& err() { return err_; }
  bool InIsTerminal() const { return in_is_terminal_; }
  bool OutIsTerminal() const { return out_is_terminal_; }
  bool ErrIsTerminal() const { return err_is_terminal_; }

  // One line of input without its "\n" or "\r\n". False at the end of the
  // input when nothing was left to read.
  bool ReadLine(std::string& line);
  // The same for a key, with the terminal's echo off while the line is
  // typed. Here it only reads; the real terminal's console turns the echo
  // off and reads without a buffer.
  virtual bool ReadSecretLine(std::string& line);
  // The descriptor behind out() for bytes written directly (a result sent
  // to standard output), or -1 when out() has none.
  virtual int OutFd() const { return -1; }

 private:
  std::istream& in_;
  std::ostream& out_;
  std::ostream& err_;
  bool in_is_terminal_;
  bool out_is_terminal_;
  bool err_is_terminal_;
};

// The process's own standard streams. A secret line typed at a terminal is
// read with the echo off, and the echo comes back even when the user breaks
// off with Ctrl-C.
//
// A secret line, at a terminal or not, is read straight from the descriptor
// without stdio's buffer (which would keep a copy of the key for the
// process's life) into a buffer that is wiped; `line` gets room for it
// first, so no copy is left behind by its growing either.
class ProcessConsole final : public Console {
 public:
  ProcessConsole();
  bool ReadSecretLine(std::string& line) override;
  int OutFd() const override { return 1; }
};

}  // namespace vexo
