// Fixed-capacity texts. Every text the program keeps has a stated capacity;
// a value that does not fit is dropped whole and the old content stays, so
// no buffer can ever be overrun and no value is ever silently cut.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vexo {

// A mutable view of some fixed text buffer: where the bytes live, where the
// length lives, and how many bytes (terminator not counted) the buffer takes.
// Non-template so that the helpers working on texts are compiled once.
struct TextSpan {
  char* data;
  std::size_t* length;
  std::size_t capacity;

  std::string_view view() const { return {data, *length}; }
  // Sets the content; the caller has checked that it fits.
  void SetUnchecked(std::string_view s);
  void Clear() { SetUnchecked({}); }
};

template <std::size_t N>
class FixedText {
 public:
  static constexpr std::size_t kCapacity = N;

  FixedText() = default;
  explicit FixedText(std::string_view s) { Assign(s); }

  // Bounded copy: false, and the content unchanged, when s is longer than N.
  bool Assign(std::string_view s) {
    if (s.size() > N) return false;
    span().SetUnchecked(s);
    return true;
  }
  // Bounded append: false, and the content unchanged, when the result would
  // be longer than N.
  bool Append(std::string_view s) {
    if (s.size() > N - len_) return false;
    s.copy(buf_ + len_, s.size());
    len_ += s.size();
    buf_[len_] = '\0';
    return true;
  }
  void Clear() {
    len_ = 0;
    buf_[0] = '\0';
  }

  std::string_view view() const { return {buf_, len_}; }
  std::string str() const { return std::string(view()); }
  const char* c_str() const { return buf_; }
  std::size_t size() const { return len_; }
  bool empty() const { return len_ == 0; }

  TextSpan span() { return TextSpan{buf_, &len_, N}; }
  operator TextSpan() { return span(); }
  operator std::string_view() const { return view(); }

  friend bool operator==(const FixedText& a, std::string_view b) { return a.view() == b; }

 private:
  std::size_t len_ = 0;
  char buf_[N + 1] = {};
};

}  // namespace vexo
