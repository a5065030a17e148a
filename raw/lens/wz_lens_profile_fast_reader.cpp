#include "raw/lens/wz_lens_profile_fast_reader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dng/foundation/dng_file_stream.h"
#include "dng/foundation/dng_stream.h"
#include "raw/lens/wz_lens_profile_info.h"

namespace {

constexpr std::string_view kStCamera = "stCamera:";
constexpr std::string_view kVersionElement = "<stCamera:Version>2</stCamera:Version>";
constexpr std::string_view kVersionAttribute = "stCamera:Version=\"2\"";

void AppendUTF8(std::string& out, uint32 c) {
  if (c < 0x80) {
    out += char(c);
  } else if (c < 0x800) {
    out += char(0xC0 | (c >> 6));
    out += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += char(0xE0 | (c >> 12));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  } else {
    out += char(0xF0 | (c >> 18));
    out += char(0x80 | ((c >> 12) & 0x3F));
    out += char(0x80 | ((c >> 6) & 0x3F));
    out += char(0x80 | (c & 0x3F));
  }
}

// One character reference's code point ("#38", "#x26"); 0 when it is not
// one XML allows.
uint32 CharacterReference(std::string_view body) {
  if (body.size() < 2 || body[0] != '#') return 0;
  const bool hex = body[1] == 'x';
  const std::string_view digits = body.substr(hex ? 2 : 1);
  if (digits.empty()) return 0;
  uint32 c = 0;
  const auto [next, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), c, hex ? 16 : 10);
  if (ec != std::errc() || next != digits.data() + digits.size()) return 0;
  const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
                       (c >= 0x10000 && c <= 0x10FFFF);
  return allowed ? c : 0;
}

// The XML text of a value as the XMP parser gives it: the predefined
// entities and character references decoded, so that both readers give one
// file one identity. Anything else that looks like an entity stays as it is.
std::string DecodeEntities(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const size_t amp = text.find('&', i);
    if (amp == std::string_view::npos) {
      out.append(text.substr(i));
      break;
    }
    out.append(text.substr(i, amp - i));
    const size_t semi = text.find(';', amp + 1);
    const std::string_view body =
        semi == std::string_view::npos ? std::string_view() : text.substr(amp + 1, semi - amp - 1);
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    bool done = false;
    for (const auto& [name, c] : kNamed) {
      if (body == name) {
        out += c;
        done = true;
      }
    }
    if (!done) {
      if (const uint32 c = CharacterReference(body)) {
        AppendUTF8(out, c);
        done = true;
      }
    }
    if (done) {
      i = semi + 1;
    } else {
      out += '&';
      i = amp + 1;
    }
  }
  return out;
}

// A field's raw text in the scanned text, element form first; an empty
// attribute value counts as absent.
bool ReadStCameraField(std::string_view text, const char* name, std::string_view& value) {
  const std::string open = "<stCamera:" + std::string(name) + ">";
  const size_t o = text.find(open);
  if (o != std::string_view::npos) {
    const size_t start = o + open.size();
    const size_t close = text.find("</stCamera:" + std::string(name) + ">", start);
    if (close == std::string_view::npos) return false;
    value = text.substr(start, close - start);
    return true;
  }
  const std::string attribute = "stCamera:" + std::string(name) + "=\"";
  const size_t a = text.find(attribute);
  if (a == std::string_view::npos) return false;
  const size_t start = a + attribute.size();
  const size_t next = text.find(kStCamera, start);
  if (next == std::string_view::npos) return false;
  // The value ends at the last quote before the next stCamera text; its own
  // first byte is not looked at, so an empty value finds no end.
  size_t q = next;
  while (q > start + 1) {
    --q;
    if (text[q] == '"') {
      value = text.substr(start, q - start);
      return true;
    }
  }
  return false;
}

bool ReadAlternateLensIDs(std::string_view text, std::vector<dng_utf8_string>& ids) {
  constexpr std::string_view kOpen = "<stCamera:AlternateLensIDs>";
  const size_t o = text.find(kOpen);
  if (o == std::string_view::npos) return false;
  const size_t c = text.find("</stCamera:AlternateLensIDs>", o + kOpen.size());
  if (c == std::string_view::npos) return false;
  const std::string_view list = text.substr(o + kOpen.size(), c - o - kOpen.size());
  std::vector<dng_utf8_string> items;
  size_t p = 0;
  for (;;) {
    const size_t li = list.find("<rdf:li>", p);
    if (li == std::string_view::npos) break;
    const size_t end = list.find("</rdf:li>", li + 8);
    if (end == std::string_view::npos) break;
    items.emplace_back(DecodeEntities(list.substr(li + 8, end - li - 8)).c_str());
    p = end + 9;
  }
  if (items.empty()) return false;
  ids = std::move(items);
  return true;
}

// The leading number as the C library's strtod reads it in the C locale
// (leading blanks, a sign, decimal digits and exponent); false for none.
bool LeadingNumber(const char* text, real64& value) {
  if (text == nullptr) return false;
  const char* p = text;
  while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
  const bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  const char* end = p;
  while (*end) ++end;
  real64 v = 0.0;
  const auto [next, ec] = std::from_chars(p, end, v);
  if (next == p) return false;
  // Out of range reads as the infinity or zero strtod would give.
  if (ec == std::errc::result_out_of_range) {
    v = HUGE_VAL;
  } else if (ec != std::errc()) {
    return false;
  }
  value = negative ? -v : v;
  return true;
}

}  // namespace

real64 wz_lens_profile_real_from_text(const char* text) {
  real64 v = 0.0;
  if (!LeadingNumber(text, v) || !std::isfinite(v)) return 0.0;
  return v;
}

uint32 wz_lens_profile_count_from_text(const char* text) {
  real64 v = 0.0;
  if (!LeadingNumber(text, v) || !std::isfinite(v)) return 0;
  v += 0.5;
  if (v <= 0.0) return 0;
  if (v >= 4294967295.0) return 0xFFFFFFFFu;
  return static_cast<uint32>(v);
}

bool wz_lens_profile_raw_flag_from_text(const char* text) {
  return text != nullptr && dng_utf8_string(text).Matches("True", false);
}

bool wz_read_lens_profile_info_fast(const char* data, size_t count, wz_lens_profile_info& target) {
  std::string_view all(data, std::min<size_t>(count, kFastReadBytes));
  // The scanned text ends at the first NUL, as the C string it is searched as.
  all = all.substr(0, std::min(all.size(), all.find('\0')));
  const size_t p = all.find(kStCamera);
  if (p == std::string_view::npos) return false;
  // The first marker of either form ends the first item, also in a file
  // whose later items are written in the other form.
  const size_t v = std::min(all.find(kVersionElement), all.find(kVersionAttribute));
  if (v == std::string_view::npos) return false;
  // From the "<" of a first element tag up to (not including) the marker;
  // a marker before the first stCamera text leaves nothing to read.
  const size_t start = p > 0 ? p - 1 : p;
  if (v < start) return false;
  const std::string_view text = all.substr(start, v - start);

  wz_lens_profile_info info;
  std::string_view raw;
  auto field = [&](const char* name, dng_utf8_string& member) {
    if (ReadStCameraField(text, name, raw)) member = dng_utf8_string(DecodeEntities(raw).c_str());
  };
  field("Author", info.fAuthor);
  field("Make", info.fMake);
  field("Model", info.fModel);
  field("UniqueCameraModel", info.fUniqueCameraModel);
  field("Lens", info.fLens.fLensName);
  field("LensID", info.fLens.fLensID);
  if (ReadStCameraField(text, "LensInfo", raw)) {
    // A malformed value leaves all four rationals at 0.
    wz_lens_info parsed;
    if (parsed.Parse(DecodeEntities(raw).c_str())) std::copy_n(parsed.fLensInfo, 4, info.fLens.fLensInfo);
  }
  if (ReadStCameraField(text, "ImageWidth", raw)) {
    info.fImageWidth = wz_lens_profile_count_from_text(DecodeEntities(raw).c_str());
  }
  if (ReadStCameraField(text, "ImageLength", raw)) {
    info.fImageLength = wz_lens_profile_count_from_text(DecodeEntities(raw).c_str());
  }
  field("CameraPrettyName", info.fCameraPrettyName);
  field("LensPrettyName", info.fLensPrettyName);
  field("ProfileName", info.fProfileName);
  if (ReadStCameraField(text, "BrenvarProfile", raw)) {
    info.fIsRaw = wz_lens_profile_raw_flag_from_text(DecodeEntities(raw).c_str());
  }
  ReadAlternateLensIDs(text, info.fLens.fAlternateLensIDs);
  if (ReadStCameraField(text, "SensorFormatFactor", raw)) {
    info.fSensorFormatFactor = wz_lens_profile_real_from_text(DecodeEntities(raw).c_str());
  }
  info.fModelKind = text.find("stCamera:FisheyeModel") != std::string_view::npos ? 1 : 0;
  info.fVersion = 2;
  if (!info.IsValid()) return false;
  target = info;
  return true;
}

bool wz_lens_profile_info::ReadFast(const char* path) {
  try {
    dng_file_stream stream(path, false, kFastReadBytes);
    const uint32 n = static_cast<uint32>(std::min<uint64>(stream.Length(), kFastReadBytes));
    std::string bytes(n, '\0');
    stream.ReadBytes(bytes.data(), n);
    return wz_read_lens_profile_info_fast(bytes.data(), bytes.size(), *this);
  } catch (...) {
    return false;
  }
}

dng_digest16 ComputeStreamDigest(dng_stream& stream) {
  dng_md5_printer_stream printer;
  const uint64 position = stream.Position();
  const uint64 length = stream.Length();
  if (length > position) stream.CopyToStream(printer, length - position);
  printer.Flush();
  return printer.Result();
}
