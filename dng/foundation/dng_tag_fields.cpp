#include "dng/foundation/dng_tag_fields.h"

#include <algorithm>
#include <vector>

#include "dng/foundation/dng_stream.h"

namespace {

// The bytes of a field, never more than the stream holds from here.
std::vector<char> ReadFieldBytes(dng_stream& stream, uint32 count) {
  const uint64 length = stream.Length();
  const uint64 position = stream.Position();
  const uint64 present = length > position ? length - position : 0;
  const uint32 n = static_cast<uint32>(std::min<uint64>(count, present));
  std::vector<char> bytes(size_t(n) + 1, 0);
  if (n) stream.ReadBytes(bytes.data(), n);
  return bytes;
}

bool OnlyBlankDate(const char* text) {
  for (const char* p = text; *p; ++p) {
    if (*p != ' ' && *p != '0' && *p != ':') return false;
  }
  return true;
}

}  // namespace

bool dng_check_tag_type(uint32 type, uint32 a1, uint32 a2, uint32 a3, uint32 a4) {
  return type == a1 || type == a2 || type == a3 || type == a4;
}

void dng_parse_string_tag(dng_stream& stream, uint32 count, dng_utf8_string& text, bool trimBlanks) {
  if (count == 0 || count == 0xFFFFFFFF) {
    text.Clear();
    return;
  }
  const std::vector<char> bytes = ReadFieldBytes(stream, count);
  text.SetDetectEncoding(bytes.data());
  if (trimBlanks) text.TrimTrailingBlanks();
}

void dng_parse_string_pair_tag(dng_stream& stream, uint32 count, dng_utf8_string& first, dng_utf8_string& second) {
  if (count == 0 || count == 0xFFFFFFFF) {
    first.Clear();
    second.Clear();
    return;
  }
  const std::vector<char> bytes = ReadFieldBytes(stream, count);
  const uint32 n = static_cast<uint32>(bytes.size() - 1);
  first.SetDetectEncoding(bytes.data());
  second.Clear();
  for (uint32 i = 1; i + 1 < n; ++i) {
    if (bytes[i] == 0 && bytes[i - 1] != 0) {
      second.SetDetectEncoding(bytes.data() + i + 1);
      break;
    }
  }
}

void dng_parse_encoded_string_tag(dng_stream& stream, uint32 count, dng_utf8_string& text) {
  text.Clear();
  if (count < 8) return;
  char prefix[8];
  stream.ReadBytes(prefix, 8);
  for (char& c : prefix) c = dng_ascii_upper(c);
  auto is = [&](const char* name) {
    for (uint32 i = 0; i < 8; ++i) {
      const char want = *name ? *name++ : 0;
      if (prefix[i] != want) return false;
    }
    return true;
  };
  const uint32 rest = count - 8;
  if (is("UNICODE")) {
    const uint64 present = stream.Length() > stream.Position() ? stream.Length() - stream.Position() : 0;
    const uint32 units = static_cast<uint32>(std::min<uint64>(rest / 2, present / 2));
    std::vector<char16_t> wide(size_t(units) + 1, 0);
    for (uint32 i = 0; i < units; ++i) wide[i] = static_cast<char16_t>(stream.ReadUInt16());
    text.SetUTF16(wide.data());
  } else {
    const std::vector<char> bytes = ReadFieldBytes(stream, rest);
    if (is("ASCII")) {
      text.SetDetectEncoding(bytes.data());
    } else if (is("JIS")) {
      bool sevenBit = true;
      for (const char* p = bytes.data(); *p; ++p) sevenBit = sevenBit && (static_cast<uint8>(*p) < 0x80);
      if (sevenBit) {
        text.Set(bytes.data());
      } else {
        text.SetFromCodePage(bytes.data(), 20932);
      }
    } else {
      bool printable = true;
      for (const char* p = bytes.data(); *p; ++p) printable = printable && (*p >= 0x20 && *p <= 0x7E);
      if (printable) text.SetDetectEncoding(bytes.data());
    }
  }
  text.TrimTrailingBlanks();
}

bool dng_parse_matrix_tag(dng_stream& stream, uint32 type, uint32 count, uint32 rows, uint32 cols, dng_matrix& matrix) {
  if (rows == 0 || cols == 0 || rows > dng_matrix::kMaxSize || cols > dng_matrix::kMaxSize) return false;
  if (uint64(count) != uint64(rows) * cols) return false;
  dng_matrix m(rows, cols);
  for (uint32 r = 0; r < rows; ++r) {
    for (uint32 c = 0; c < cols; ++c) m[r][c] = stream.ReadTagValueAsReal64(type);
  }
  matrix = m;
  return true;
}

bool dng_parse_vector_tag(dng_stream& stream, uint32 type, uint32 count, uint32 expectedCount, dng_vector& vector) {
  if (count != expectedCount || count == 0 || count > dng_vector::kMaxCount) return false;
  dng_vector v(count);
  for (uint32 i = 0; i < count; ++i) v[i] = stream.ReadTagValueAsReal64(type);
  vector = v;
  return true;
}

bool dng_parse_date_time_tag(dng_stream& stream, uint32 type, uint32 count, dng_calendar_time& dateTime) {
  if (type != 2 && type != 0) return false;
  if (count < 20) return false;
  char buf[21] = {};
  stream.ReadBytes(buf, 20);
  if (dateTime.ParseExifText(buf)) return true;
  dateTime.Clear();
  return OnlyBlankDate(buf);
}
