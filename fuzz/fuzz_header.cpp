// The file header as every reader takes it: the parsed value the program's
// readers use, the length field, any field by number, the decimal values,
// the file readers, and the round trip through BuildFileHeader.
//
// The same input is used twice: as the raw head of a file, and as the values
// of a header to build and read back.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "container/FileHeader.h"

namespace {

using vexo::FixedText;
using vexo::fuzz::Check;

constexpr std::size_t kFieldValueCapacity = 1000;

// The documented reading of a decimal value: an optional '-', then the digits
// up to the first other byte; none gives 0, outside 32 bits gives -1.
std::int32_t ExpectedNumber(std::string_view text) {
  std::size_t i = 0;
  const bool negative = !text.empty() && text[0] == '-';
  if (negative) i = 1;
  if (i == text.size() || text[i] < '0' || text[i] > '9') return 0;
  std::int64_t value = 0;
  bool huge = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    if (value > (std::int64_t{1} << 40))
      huge = true;
    else
      value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  if (huge || value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max())
    return -1;
  return static_cast<std::int32_t>(value);
}

void ParseRawHead(std::span<const std::uint8_t> head) {
  const std::string_view text(reinterpret_cast<const char*>(head.data()), head.size());
  Check(vexo::ParseHeaderNumber(text) == ExpectedNumber(text), "ParseHeaderNumber");

  // As the decrypt request reads a head: L from the first 25 bytes, then the
  // fields from the first L bytes (a negative L taken as unsigned).
  const std::int32_t length = vexo::ParseHeaderLength(head);
  Check(length == vexo::ParseHeaderLength(head.first(std::min<std::size_t>(head.size(), 25))),
        "ParseHeaderLength looked past 25 bytes");
  const std::size_t count = std::min<std::size_t>(static_cast<std::uint32_t>(length), head.size());
  FixedText<kFieldValueCapacity> value;
  for (int field = -1; field <= 16; ++field) {
    vexo::GetHeaderField(head, count, field, value, static_cast<long>(kFieldValueCapacity));
    Check(value.size() <= kFieldValueCapacity, "GetHeaderField over capacity");
  }
  // A capacity larger than the buffer behind the value, and a negative one.
  FixedText<8> small;
  vexo::GetHeaderField(head, head.size(), vexo::kNicknameField, small, 100000);
  Check(small.size() <= 8, "GetHeaderField over the buffer");
  vexo::GetHeaderField(head, head.size(), vexo::kNicknameField, small, -5);
  Check(small.empty(), "GetHeaderField with a negative capacity");

  // The parsed value: nothing over the program's capacity, and no field of
  // a head that is no header.
  const vexo::ParsedHeader parsed = vexo::ParseFileHeader(head);
  Check(parsed.header_length == vexo::ParseHeaderLength(head.first(std::min<std::size_t>(head.size(), 25))),
        "ParseFileHeader's header_length");
  Check(parsed.nickname.size() <= vexo::kHeaderValueCapacity && parsed.name.size() <= vexo::kHeaderValueCapacity,
        "ParseFileHeader over capacity");
  if (parsed.header_length <= 0) {
    Check(parsed.nickname.empty() && parsed.name.empty() && parsed.pad_length == 0 && parsed.original_length == 0,
          "fields of a head that is no header");
  }

  // Scrambling undoes unscrambling.
  std::vector<char> bytes(head.begin(), head.end());
  vexo::UnscrambleText(bytes);
  vexo::ScrambleText(bytes);
  Check(std::string_view(bytes.data(), bytes.size()) == text, "scramble round trip");
}

// The reader behind -ftd= and the command's decrypt, on the same bytes as a
// file: the nickname from the first min(L, 1000) of at most 3000 bytes.
void ReadFromFile(std::span<const std::uint8_t> head) {
  static const vexo::fuzz::TempFolder folder("header");
  const std::string path = folder.path() + "head.vxo";
  vexo::fuzz::WriteBytes(path, head);

  FixedText<2000> value;
  FixedText<3000> error;
  const vexo::ReadResult rc = vexo::ReadHeaderField(value, path, vexo::kNicknameField, 2000, error, 3000);
  Check(rc == vexo::ReadResult::kOk && error.empty(), "ReadHeaderField failed on a readable file");

  const std::span<const std::uint8_t> read = head.first(std::min<std::size_t>(head.size(), 3000));
  const std::int32_t length = vexo::ParseHeaderLength(read);
  const std::size_t count = length <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(length), 1000);
  FixedText<2000> expected;
  vexo::GetHeaderField(read, count, vexo::kNicknameField, expected, 2000);
  Check(value.view() == expected.view(), "ReadHeaderField differs from the header in memory");

  // What every reader of the program takes: the parsed head of the file.
  vexo::ParsedHeader parsed;
  Check(vexo::ReadFileHeader(path, parsed) == vexo::HeaderReadResult::kOk, "ReadFileHeader failed on a readable file");
  const vexo::ParsedHeader in_memory = vexo::ParseFileHeader(head);
  Check(parsed.header_length == in_memory.header_length && parsed.pad_length == in_memory.pad_length &&
            parsed.nickname == in_memory.nickname && parsed.name == in_memory.name &&
            parsed.original_length == in_memory.original_length,
        "ReadFileHeader differs from the header in memory");
}

// Values cannot hold the two separators of the format.
std::string Value(FuzzedDataProvider& in) {
  std::string s = in.ConsumeRandomLengthString(200);
  std::replace(s.begin(), s.end(), ',', '_');
  std::replace(s.begin(), s.end(), '=', '_');
  return s;
}

void RoundTrip(FuzzedDataProvider& in) {
  std::array<std::string, 10> texts;
  for (std::string& t : texts) t = Value(in);
  vexo::HeaderFields f;
  f.crc = texts[0];
  f.version = texts[1];
  f.nickname = texts[2];
  f.name = texts[3];
  f.user = texts[4];
  f.org = texts[5];
  f.user_data = texts[6];
  f.date = texts[7];
  f.time = texts[8];
  f.zone = texts[9];
  f.type = in.ConsumeIntegral<std::int32_t>();
  f.pad_length = in.ConsumeIntegral<std::int32_t>();
  f.length = in.ConsumeIntegral<std::int32_t>();
  const auto small_capacity = in.ConsumeIntegralInRange<std::size_t>(0, 600);

  std::string file = vexo::BuildFileHeader(f, 1 << 16);
  const std::size_t header_size = file.size();
  file += in.ConsumeRemainingBytesAsString();  // the payload after the header
  const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(file.data()), file.size());

  Check(vexo::ParseHeaderLength(bytes) == static_cast<std::int32_t>(header_size), "header_length= read back");
  const std::string numbers[] = {std::to_string(f.type), std::to_string(f.pad_length), std::to_string(f.length)};
  const std::string_view expected[] = {f.crc, f.version, numbers[0], numbers[1], f.nickname, f.name, numbers[2],
                                       f.user, f.org, f.user_data, f.date, f.time, f.zone};
  FixedText<kFieldValueCapacity> value;
  for (int k = 2; k <= 14; ++k) {
    vexo::GetHeaderField(bytes, header_size, k, value, static_cast<long>(kFieldValueCapacity));
    Check(value.view() == expected[k - 2], "a header field read back");
  }
  vexo::GetHeaderField(bytes, header_size, vexo::kPadLengthField, value, static_cast<long>(kFieldValueCapacity));
  Check(vexo::ParseHeaderNumber(value.view()) == f.pad_length, "pad_length= read back");
  if (header_size <= vexo::kHeaderReadLimit) {
    const vexo::ParsedHeader parsed = vexo::ParseFileHeader(bytes);
    Check(parsed.header_length == static_cast<std::int32_t>(header_size) && parsed.pad_length == f.pad_length &&
              parsed.nickname == f.nickname && parsed.name == f.name && parsed.original_length == f.length &&
              parsed.version == f.version && parsed.date == f.date && parsed.time == f.time,
          "the parsed header read back");
  }

  // A capacity too small for everything leaves whole pieces out, never cuts.
  const std::string cut = vexo::BuildFileHeader(f, small_capacity);
  Check(cut.size() <= small_capacity, "BuildFileHeader over capacity");
  if (cut.size() >= 25) {
    const auto cut_bytes = std::span(reinterpret_cast<const std::uint8_t*>(cut.data()), cut.size());
    Check(vexo::ParseHeaderLength(cut_bytes) == static_cast<std::int32_t>(cut.size()), "cut header's length");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::span<const std::uint8_t> head(data, size);
  ParseRawHead(head);
  ReadFromFile(head);
  FuzzedDataProvider in(data, size);
  RoundTrip(in);
  return 0;
}
