/*
 * Writes and reads the scrambled header at the front of encrypted and key files. BuildFileHeader
 * appends every field with a bounded append, writes the finished length into the ten-digit field
 * it opened with, and only then scrambles the whole text. Reading starts with header_length=,
 * which ParseHeaderLength takes from the first 25 bytes alone, because that value bounds how much
 * of the head the other fields are looked for in. GetHeaderField then unscrambles those bytes,
 * picks the field by its comma place and keeps what follows its '='. ReadHeaderField,
 * ReadFileHeader and ReadFileHeaderFrom differ only in how the head's bytes are got and what
 * limits apply.
 */
#include "container/FileHeader.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <limits>
#include <string>

#include "base/FileHelpers.h"
#include "base/TextHelpers.h"
#include "base/Translate.h"

namespace vexo {

namespace {

// The zeros hold the place of the length, which is known only once every other field has been
// appended.
constexpr std::string_view kLengthTemplate = "header_length=0000000000,";
constexpr std::size_t kLengthFieldSize = 25;  // "header_length=" + 10 digits + ","
constexpr std::size_t kLengthDigitsEnd = 24;  // one past the last digit
constexpr std::size_t kLengthDigits = 10;

// Large enough for any header this program reads: the decrypt request takes
// at most 5,000 characters of a header text.
constexpr std::size_t kFieldScratch = 5000;

// ReadHeaderField's limits: the bytes read from the file and the header text.
constexpr std::uint32_t kReadHeadLimit = 3000;
constexpr std::size_t kReadTextLimit = 1000;

// The offsets run 4, 3, 2, 1 and repeat: index 0 gets 4, index 3 gets 1, index 5 gets 3.
unsigned char Offset(std::size_t i) { return static_cast<unsigned char>(4 - (i % 4)); }

// A bounded append on a std::string: the piece goes in whole or not at all.
void AppendPiece(std::string& out, std::string_view piece, std::size_t capacity) {
  // The first test comes first so the unsigned subtraction capacity - piece.size() cannot wrap.
  if (piece.size() <= capacity && out.size() <= capacity - piece.size()) out.append(piece);
}

// Gives key, value and a closing comma: ("nickname=", "home") yields "nickname=home,".
std::string Formatted(std::string_view key, std::string_view value) {
  std::string line;
  line.reserve(key.size() + value.size() + 1);
  line.append(key).append(value).push_back(',');
  return line;
}

struct HeadReadMessage {
  ReadResult code;
  std::string_view text;
};

// What ReadHeaderField appends to its error text for each reader failure,
// in English: translated as it is appended.
constexpr std::array<HeadReadMessage, 5> kHeadReadMessages{{
    {ReadResult::kCannotOpen,
     N_("Does File Exist? Error Trying To Read-Open Encrypted File To Obtain NickName In Header")},
    {ReadResult::kNoLength,
     N_("Error Getting Encrypted File Length. Trying To Read Encrypted File To Obtain NickName In Header")},
    {ReadResult::kFailed, N_("Read Error Trying To Read Encrypted File To Obtain NickName In Header")},
    {ReadResult::kPastEnd, N_("Read Error Requesting File Size That Is Too Big In Obtaining NickName In Header.")},
    {ReadResult::kPastCapacity,
     N_("Read Error Requested Read Length Greater Than Declared Data Array In Obtaining NickName In Header.")},
}};

}  // namespace

int ScrambleText(std::span<char> text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    // The sum is taken on unsigned char, so it wraps mod 256, and UnscrambleText's subtraction
    // wraps back to the same byte.
    text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) + Offset(i));
  }
  return 0;
}

int UnscrambleText(std::span<char> text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    text[i] = static_cast<char>(static_cast<unsigned char>(text[i]) - Offset(i));
  }
  return 0;
}

std::string BuildFileHeader(const HeaderFields& f, std::size_t capacity) {
  std::string header;
  // The reserve is capped at 512, so a very large capacity does not allocate that much up front.
  header.reserve(std::min<std::size_t>(capacity, 512));
  auto add = [&](std::string_view piece) { AppendPiece(header, piece, capacity); };

  add(kLengthTemplate);
  add("crc=");
  add(f.crc);
  add(",");
  add(Formatted("vexo_ver=", f.version));
  add(Formatted("vexo_type=", std::to_string(f.type)));
  add(Formatted("pad_length=", std::to_string(f.pad_length)));
  add(Formatted("nickname=", f.nickname));
  add("orig_file_name=");
  add(f.name);
  add(",");
  add(Formatted("orig_file_length=", std::to_string(f.length)));
  // These six stand in the order of fields 9 to 14; changing the order changes every field number
  // after it.
  const std::pair<std::string_view, std::string_view> tail[] = {
      {"user_name=", f.user}, {"org_name=", f.org},   {"user_data=", f.user_data},
      {"enc_date=", f.date},  {"enc_time=", f.time}, {"enc_zone=", f.zone},
  };
  for (const auto& [key, value] : tail) {
    add(key);
    add(value);
    add(",");
  }

  // The length goes into the ten-digit field right-aligned; the zeros in
  // front of it stay. A capacity too small for the field leaves it out.
  if (header.size() >= kLengthFieldSize) {
    // The length counts the whole header, its own field included. A 187-byte header puts "187" at
    // offsets 21 to 23, giving header_length=0000000187; more than ten digits keep only the last
    // ten.
    std::string digits = std::to_string(header.size());
    if (digits.size() > kLengthDigits) digits.erase(0, digits.size() - kLengthDigits);
    header.replace(kLengthDigitsEnd - digits.size(), digits.size(), digits);
  }
  // Scrambling comes last, after the length digits are written in plain text.
  ScrambleText(header);
  return header;
}

std::int32_t ParseHeaderNumber(std::string_view text) {
  std::int64_t value = 0;
  const char* first = text.data();
  const char* last = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(first, last, value);
  (void)ptr;
  // No digits at the start gives 0, and so does a leading '+', which from_chars does not take.
  // "12abc" reads as 12.
  if (ec == std::errc::invalid_argument) return 0;
  if (ec == std::errc::result_out_of_range || value < std::numeric_limits<std::int32_t>::min() ||
      value > std::numeric_limits<std::int32_t>::max()) {
    return -1;
  }
  return static_cast<std::int32_t>(value);
}

// The bytes are copied into a local array, so the caller's head stays scrambled. The plain
// "header_length=0000000187," is cut at its comma, the part after '=' is cut at any further '=',
// and "0000000187" parses to 187.
std::int32_t ParseHeaderLength(std::span<const std::uint8_t> head) {
  std::array<char, kLengthFieldSize> text{};
  const std::size_t n = std::min(head.size(), text.size());
  std::copy_n(head.begin(), n, text.begin());
  UnscrambleText(std::span<char>(text.data(), n));
  std::string_view field(text.data(), n);
  field = field.substr(0, field.find(','));
  const std::size_t eq = field.find('=');
  if (eq == std::string_view::npos) return 0;
  std::string_view value = field.substr(eq + 1);
  value = value.substr(0, value.find('='));
  return ParseHeaderNumber(value);
}

void GetHeaderField(std::span<const std::uint8_t> head, std::size_t count, int field, TextSpan value,
                    long capacity) {
  value.Clear();
  const std::size_t n = std::min(count, head.size());
  // The text is copied before unscrambling, so the caller's bytes are never changed.
  std::string text(reinterpret_cast<const char*>(head.data()), n);
  UnscrambleText(text);

  FixedText<kFieldScratch> whole_field;
  // The first call takes the field-th comma-separated piece, whole; the second keeps the piece
  // after its '=', bounded by the caller's capacity.
  GetField(whole_field, text, field, ',', static_cast<long>(kFieldScratch));
  GetField(value, whole_field.view(), 2, '=', capacity);
}

ReadResult ReadHeaderField(TextSpan value, std::string_view path, int field, long value_capacity,
                           TextSpan error_text, long error_capacity) {
  error_text.Clear();
  value.Clear();

  const std::int32_t length = FileLength(path);
  // An unknown length (negative) asks for the whole limit; a known one asks for no more than the
  // file holds.
  const std::uint32_t wanted =
      length < 0 ? kReadHeadLimit : std::min(static_cast<std::uint32_t>(length), kReadHeadLimit);
  std::array<std::uint8_t, kReadHeadLimit> head{};
  std::int64_t file_length = -1;
  const ReadResult rc = ReadFileBytes(head, path, wanted, kReadHeadLimit, file_length);
  if (rc != ReadResult::kOk) {
    // Only a failure's own message is appended; kOk and any code without a row add nothing.
    for (const auto& m : kHeadReadMessages) {
      if (m.code == rc) BoundedAppend(error_text, Tr(m.text), error_capacity);
    }
    return rc;
  }
  // Wanting 0 reads the whole file, which fits the buffer once we get here.
  const std::size_t got = wanted != 0 ? wanted : static_cast<std::size_t>(std::max<std::int64_t>(file_length, 0));
  const std::span<const std::uint8_t> read(head.data(), std::min<std::size_t>(got, head.size()));

  const std::int32_t header_length = ParseHeaderLength(read);
  // A header_length of 0 or less yields an empty value. Fields lying past the first 1000 bytes are
  // not seen, however long the header says it is.
  const std::size_t count = header_length <= 0 ? 0 : std::min<std::size_t>(header_length, kReadTextLimit);
  GetHeaderField(read, count, field, value, value_capacity);
  return ReadResult::kOk;
}

namespace {

std::string FieldValue(std::span<const std::uint8_t> head, std::size_t count, int field) {
  FixedText<kHeaderValueCapacity> value;
  GetHeaderField(head, count, field, value, static_cast<long>(kHeaderValueCapacity));
  return value.str();
}

// Every code not listed, kFailed included, becomes kReadFailed.
HeaderReadResult HeaderReadResultOf(ReadResult code) {
  switch (code) {
    case ReadResult::kOk:
      return HeaderReadResult::kOk;
    case ReadResult::kCannotOpen:
      return HeaderReadResult::kCannotOpen;
    case ReadResult::kNoLength:
      return HeaderReadResult::kNoLength;
    case ReadResult::kPastEnd:
      return HeaderReadResult::kPastEnd;
    case ReadResult::kPastCapacity:
      return HeaderReadResult::kPastCapacity;
    default:
      return HeaderReadResult::kReadFailed;
  }
}

}  // namespace

ParsedHeader ParseFileHeader(std::span<const std::uint8_t> head) {
  // At most kHeaderReadLimit bytes are looked at, however many the caller passes.
  head = head.first(std::min(head.size(), kHeaderReadLimit));
  ParsedHeader h;
  h.header_length = ParseHeaderLength(head.first(std::min(head.size(), kLengthFieldSize)));
  // Without a positive length every other field keeps its default.
  if (h.header_length <= 0) return h;
  // Bounded by both the declared length and the bytes held, so a header_length larger than the
  // head read only sees what was read.
  const std::size_t count = std::min(static_cast<std::size_t>(h.header_length), head.size());
  // Both numbers go through ParseHeaderNumber, so out-of-range text gives -1 here.
  h.pad_length = ParseHeaderNumber(FieldValue(head, count, kPadLengthField));
  h.nickname = FieldValue(head, count, kNicknameField);
  h.name = FieldValue(head, count, kNameField);
  h.original_length = ParseHeaderNumber(FieldValue(head, count, kLengthField));
  h.version = FieldValue(head, count, kVersionField);
  h.date = FieldValue(head, count, kDateField);
  h.time = FieldValue(head, count, kTimeField);
  return h;
}

HeaderReadResult ReadFileHeader(std::string_view path, ParsedHeader& header) {
  return ReadFileHeader(path, header, FileLength(path));
}

HeaderReadResult ReadFileHeader(std::string_view path, ParsedHeader& header, std::int32_t length) {
  // Cleared first, so every failing return leaves the default header.
  header = ParsedHeader{};
  const auto limit = static_cast<std::uint32_t>(kHeaderReadLimit);
  // The same choice as in ReadHeaderField: an unknown length wants the whole limit, an empty file
  // wants 0.
  const std::uint32_t wanted = length < 0 ? limit : std::min(static_cast<std::uint32_t>(length), limit);
  std::array<std::uint8_t, kHeaderReadLimit> head{};
  std::int64_t file_length = -1;
  const ReadResult rc = ReadFileBytes(head, path, wanted, limit, file_length);
  if (rc != ReadResult::kOk) return HeaderReadResultOf(rc);
  // Wanting 0 reads the whole file, which fits the buffer once we get here.
  const std::size_t got = wanted != 0 ? wanted : static_cast<std::size_t>(std::max<std::int64_t>(file_length, 0));
  header = ParseFileHeader(std::span<const std::uint8_t>(head.data(), std::min(got, head.size())));
  return HeaderReadResult::kOk;
}

HeaderReadResult ReadFileHeaderFrom(int fd, ParsedHeader& header) {
  header = ParsedHeader{};
  struct stat st {};
  // A negative descriptor is refused before fstat is called on it.
  if (fd < 0) return HeaderReadResult::kCannotOpen;
  // Anything other than a regular file has no length to go by.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return HeaderReadResult::kNoLength;
  // As the reader by path: a file of 2^31 bytes or more has no 32-bit
  // length, and the whole limit is wanted of it.
  const std::int32_t length = ShortLength(st.st_size);
  const std::size_t wanted =
      length < 0 ? kHeaderReadLimit : std::min(static_cast<std::size_t>(length), kHeaderReadLimit);
  if (static_cast<std::int64_t>(wanted) > st.st_size) return HeaderReadResult::kPastEnd;
  std::array<std::uint8_t, kHeaderReadLimit> head{};
  // A read that returns fewer bytes than wanted counts as a failure; nothing partial is parsed.
  if (PreadFull(fd, head.data(), wanted, 0) != static_cast<long>(wanted)) return HeaderReadResult::kReadFailed;
  header = ParseFileHeader(std::span<const std::uint8_t>(head.data(), wanted));
  return HeaderReadResult::kOk;
}

}  // namespace vexo
