// XDND messages and text/uri-list parsing.
#include "platform/x11/X11DndProtocol.h"

#include <optional>

#include "platform/detail/Utf.h"

namespace kestrin::x11 {
namespace {

// Decodes the five longs of drag-and-drop client messages, encodes the target's replies, maps
// action atoms to effect bits and back, and turns a URI list into local paths. The message and
// effect functions are pure arithmetic on their arguments and share no state. ParseUriList splits
// the text into lines and hands each candidate to ParseEntry, whose three-way verdict decides
// whether the line adds a path, is counted as skipped, or refuses the whole list.
constexpr std::uint32_t kEffectCopy = 1;
constexpr std::uint32_t kEffectMove = 2;
constexpr std::uint32_t kEffectLink = 4;

// Unsigned values make the later right shifts fill with zeros, whatever the sign of the long.
unsigned long Unsigned(long v) { return static_cast<unsigned long>(v); }

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  return true;
}

// Gives -1 for anything but a hex digit, so callers test for a negative value.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

enum class Entry { File, NotLocal, Malformed };

// `path` is filled only for File and `why` only for Malformed.
struct EntryResult {
  Entry kind = Entry::Malformed;
  std::u16string path;
  std::string why;
};

EntryResult Malformed(std::string why) { return EntryResult{Entry::Malformed, {}, std::move(why)}; }

// One URI of the list.
EntryResult ParseEntry(std::string_view uri, std::string_view host, const UriListLimits& limits) {
  const std::size_t colon = uri.find(':');
  if (colon == std::string_view::npos || colon == 0) return Malformed("an entry is not a URI");
  // The scheme is judged before the rest, so a web address with a query is skipped, while the same
  // query on a file URI refuses the list.
  if (!EqualsIgnoringCase(uri.substr(0, colon), "file")) return EntryResult{Entry::NotLocal, {}, {}};
  std::string_view rest = uri.substr(colon + 1);
  if (rest.substr(0, 2) == "//") {
    rest.remove_prefix(2);
    const std::size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return Malformed("a file URI has no path");
    const std::string_view authority = rest.substr(0, slash);
    if (!authority.empty() && !EqualsIgnoringCase(authority, "localhost") &&
        (host.empty() || !EqualsIgnoringCase(authority, host)))
      return EntryResult{Entry::NotLocal, {}, {}};
    // The slash stays in `rest`: "//localhost/a" leaves "/a", which the absolute-path test below
    // needs.
    rest.remove_prefix(slash);
  }
  if (rest.empty() || rest.front() != '/') return Malformed("a file URI's path is not absolute");
  // Tested before decoding, so names that really contain these characters still pass when written
  // as %3F or %23.
  if (rest.find_first_of("?#") != std::string_view::npos) return Malformed("a file URI has a query or fragment");

  std::string path;
  path.reserve(rest.size());
  for (std::size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return Malformed("a file URI holds a control character");
    if (c == '%') {
      // Both digits must lie inside the text; "%4" at the end yields -1 and is refused without
      // reading past it.
      const int hi = i + 2 < rest.size() ? HexValue(rest[i + 1]) : -1;
      const int lo = i + 2 < rest.size() ? HexValue(rest[i + 2]) : -1;
      if (hi < 0 || lo < 0) return Malformed("a file URI has a bad escape");
      // For "%C3", 12 * 16 + 3 gives the byte 195.
      c = static_cast<char>(hi * 16 + lo);
      if (c == '\0') return Malformed("a file URI escapes a null");
      i += 2;
    }
    path.push_back(c);
    // Counts decoded bytes, so an escape of three characters weighs one.
    if (path.size() > limits.maxPathBytes) return Malformed("a path is too long");
  }
  // Runs on the complete byte string, because one character may span several escapes: "%C3%A9" is
  // a single letter.
  std::optional<std::u16string> wide = platform::Utf8ToUtf16Strict(path);
  if (!wide) return Malformed("a path is not UTF-8");
  return EntryResult{Entry::File, std::move(*wide), {}};
}

UriListResult Refuse(std::string why) {
  UriListResult r;
  r.error = std::move(why);
  return r;
}

}  // namespace

// The version sits in the top byte of the second long and the more-types flag in its lowest bit:
// 0x05000001 means version 5 with more types. Versions above the highest spoken are lowered to it,
// not rejected. `types` stays empty when the result is false.
bool DecodeXdndEnter(const long (&l)[5], XdndEnter& out) {
  out = XdndEnter{};
  out.source = Unsigned(l[0]);
  out.version = (Unsigned(l[1]) >> 24) & 0xFF;
  out.moreTypes = (l[1] & 1) != 0;
  if (!out.source || out.version < kXdndMinVersion) return false;
  if (out.version > kXdndVersion) out.version = kXdndVersion;
  for (int i = 2; i < 5; ++i)
    if (l[i]) out.types.push_back(Unsigned(l[i]));
  return true;
}

bool DecodeXdndPosition(const long (&l)[5], XdndPosition& out) {
  out = XdndPosition{};
  out.source = Unsigned(l[0]);
  const unsigned long packed = Unsigned(l[2]);
  // The 16-bit cast restores the sign: 0x0064FFF6 unpacks to x 100, y -10.
  out.rootX = static_cast<std::int16_t>((packed >> 16) & 0xFFFF);
  out.rootY = static_cast<std::int16_t>(packed & 0xFFFF);
  out.time = Unsigned(l[3]);
  out.action = Unsigned(l[4]);
  return out.source != 0;
}

bool DecodeXdndDrop(const long (&l)[5], XdndDrop& out) {
  out = XdndDrop{};
  out.source = Unsigned(l[0]);
  out.time = Unsigned(l[2]);
  return out.source != 0;
}

unsigned long DecodeXdndLeave(const long (&l)[5]) { return Unsigned(l[0]); }

void EncodeXdndStatus(unsigned long target, bool accept, unsigned long action, long (&l)[5]) {
  l[0] = static_cast<long>(target);
  l[1] = accept ? 3 : 2;  // bit 1: send positions even without movement out of a rectangle
  l[2] = 0;
  l[3] = 0;
  l[4] = accept ? static_cast<long>(action) : 0;
}

void EncodeXdndFinished(unsigned long target, bool accepted, unsigned long action, long (&l)[5]) {
  l[0] = static_cast<long>(target);
  l[1] = accepted ? 1 : 0;
  l[2] = accepted ? static_cast<long>(action) : 0;
  l[3] = 0;
  l[4] = 0;
}

// The zero tests keep an absent action from matching an atom that was left at 0. A move also
// offers copy, so the target may pick either.
std::uint32_t EffectsForAction(unsigned long action, const XdndActions& actions) {
  if (action && action == actions.move) return kEffectMove | kEffectCopy;
  if (action && action == actions.link) return kEffectLink;
  // Copy, and any action the bridge does not know, offer a copy: a file
  // dropped from elsewhere is never ours to move unasked.
  return kEffectCopy;
}

// With several bits set, move wins over copy and copy over link: 3 gives the move atom.
unsigned long ActionForEffect(std::uint32_t effect, const XdndActions& actions) {
  if (effect & kEffectMove) return actions.move;
  if (effect & kEffectCopy) return actions.copy;
  if (effect & kEffectLink) return actions.link;
  return 0;
}

UriListResult ParseUriList(std::string_view text, std::string_view host, const UriListLimits& limits) {
  if (text.size() > limits.maxBytes) return Refuse("the file list is too big");
  UriListResult result;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(at, end - at);
    // May land one past the end after an unterminated last line, which simply ends the loop.
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // A sender may end the list with a null (it came from a C string).
    while (!line.empty() && line.back() == '\0') line.remove_suffix(1);
    while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
    if (line.empty() || line.front() == '#') continue;
    EntryResult entry = ParseEntry(line, host, limits);
    // Returns a fresh result, so paths already gathered are dropped with the rest.
    if (entry.kind == Entry::Malformed) return Refuse(entry.why);
    if (entry.kind == Entry::NotLocal) {
      ++result.skipped;
      continue;
    }
    // Tested before adding, so exactly `maxFiles` paths are allowed; skipped entries do not count.
    if (result.paths.size() == limits.maxFiles) return Refuse("the file list names too many files");
    result.paths.push_back(std::move(entry.path));
  }
  if (result.paths.empty()) return Refuse("the drop holds no local files");
  return result;
}

}  // namespace kestrin::x11
