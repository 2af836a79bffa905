// The header the tests keep coming back to: nickname alpha.key, the name
// notes.txt, length 5, pad length 27, type 7, written 2005-07-25 18:47:52
// (238 characters before scrambling with these defaults).
#pragma once

#include <string_view>

#include "container/FileHeader.h"

namespace vexo::test {

inline HeaderFields SampleHeaderFields(std::string_view nickname = "alpha.key", std::string_view name = "notes.txt") {
  HeaderFields f;
  f.crc = "777";
  f.version = "1.1.0.1";
  f.type = 7;
  f.pad_length = 27;
  f.nickname = nickname;
  f.name = name;
  f.length = 5;
  f.user = "user";
  f.org = "org";
  f.user_data = "userdata";
  f.date = "2005-07-25";
  f.time = "18:47:52";
  f.zone = "zone";
  return f;
}

}  // namespace vexo::test
