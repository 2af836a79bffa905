// The header at the front of every encrypted file and key file: fourteen
// comma-closed key=value fields, scrambled byte by byte. A scrambled header
// may hold a zero byte, so it is always carried with its length.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "base/FileHelpers.h"
#include "base/FixedText.h"

namespace vexo {

// The program's version, written into vexo_ver= of every header.
inline constexpr const char* kVersionText = "1.1.0.1";

// The value this program writes into vexo_type=. No reader depends on it.
inline constexpr int kVexoType = 1;

// The fields in the order they stand, numbered from 1 as GetHeaderField and
// ReadHeaderField take them.
enum HeaderField : int {
  kHeaderLengthField = 1,
  kCrcField = 2,
  kVersionField = 3,
  kTypeField = 4,
  kPadLengthField = 5,
  kNicknameField = 6,
  kNameField = 7,
  kLengthField = 8,
  kUserField = 9,
  kOrgField = 10,
  kUserDataField = 11,
  kDateField = 12,
  kTimeField = 13,
  kZoneField = 14,
};

struct HeaderFields {
  std::string_view crc;
  std::string_view version;
  int type = kVexoType;
  int pad_length = 0;
  std::string_view nickname;
  std::string_view name;
  std::int32_t length = 0;
  std::string_view user;
  std::string_view org;
  std::string_view user_data;
  std::string_view date;
  std::string_view time;
  std::string_view zone;
};

// Byte i is stored as (plain + k) mod 256, k = 4 - (i mod 4); and back.
int ScrambleText(std::span<char> text);
int UnscrambleText(std::span<char> text);

// The scrambled header. Every piece is added with a bounded append against
// `capacity`, so a piece that would not fit is left out whole.
std::string BuildFileHeader(const HeaderFields& fields, std::size_t capacity);

// L from the first 25 bytes of a file (fewer when the file is shorter).
std::int32_t ParseHeaderLength(std::span<const std::uint8_t> head);

// A header's decimal value as the readers take it: an optional '-' and the
// digits up to the first other character; no digits give 0, a value outside
// the 32-bit range gives -1 (which every caller treats as damage).
std::int32_t ParseHeaderNumber(std::string_view text);

// Unscrambles the first `count` bytes of head (never more than it holds) and
// puts the value of field `field` (from 1) into value, bounded by capacity.
void GetHeaderField(std::span<const std::uint8_t> head, std::size_t count, int field, TextSpan value,
                    long capacity);

// Reads the head of the file at path and the value of one field. kOk, or
// the reader's result with its message appended to error_text.
[[nodiscard]] ReadResult ReadHeaderField(TextSpan value, std::string_view path, int field, long value_capacity,
                                         TextSpan error_text, long error_capacity);

// The program's limits for reading a header, in one place: the bytes taken
// from the head of a file, and the longest value kept of any field (a longer
// one reads as empty, as every bounded copy of the program drops it whole).
inline constexpr std::size_t kHeaderReadLimit = 5000;
inline constexpr std::size_t kHeaderValueCapacity = 1000;

// A header as the program reads it: the fields it acts on, by name.
struct ParsedHeader {
  // header_length=: where the payload starts. Not above 0 when the head is
  // not a header (or is damaged); then every other field is empty or 0.
  std::int32_t header_length = 0;
  std::int32_t pad_length = 0;       // fill bytes in the last block
  std::string nickname;              // the key's nickname, may be empty
  std::string name;                  // orig_file_name=
  std::int32_t original_length = 0;  // orig_file_length=; -1 when out of range
  std::string version;
  std::string date;
  std::string time;
};

// Parses the head of a file (at most kHeaderReadLimit bytes are looked at):
// header_length= from its first 25 bytes, the other fields from the first
// header_length bytes.
ParsedHeader ParseFileHeader(std::span<const std::uint8_t> head);

// How reading a file's head ended.
enum class HeaderReadResult {
  kOk,
  kCannotOpen,
  kNoLength,
  kReadFailed,
  kPastEnd,
  kPastCapacity,
};

// Reads the head of the file at path (up to kHeaderReadLimit bytes) and
// parses it. `header` is left as a default value unless kOk.
[[nodiscard]] HeaderReadResult ReadFileHeader(std::string_view path, ParsedHeader& header);
// The same, for a file whose FileLength is already known.
[[nodiscard]] HeaderReadResult ReadFileHeader(std::string_view path, ParsedHeader& header, std::int32_t length);
// The same from a file already open, read from its start whatever its
// offset; nothing is opened.
[[nodiscard]] HeaderReadResult ReadFileHeaderFrom(int fd, ParsedHeader& header);

}  // namespace vexo
