// The X drag-and-drop protocol's messages and its text/uri-list payload as
// pure values, apart from any connection: the bridge turns X client
// messages into these, and these into drop-target calls.
//
// Client messages carry five longs (format 32). Positions are root
// coordinates packed as (x << 16) | y; atoms are passed in as numbers so
// the functions need no display.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrin::x11 {

// The protocol versions the bridge speaks (XdndAware answers the highest).
constexpr long kXdndMinVersion = 3;
constexpr long kXdndVersion = 5;

// The action atoms of the connection, and the drop effects they stand for.
struct XdndActions {
  unsigned long copy = 0;
  unsigned long move = 0;
  unsigned long link = 0;
};

struct XdndEnter {
  unsigned long source = 0;
  long version = 0;
  bool moreTypes = false;  // the full list is in the source's XdndTypeList
  std::vector<unsigned long> types;
};

struct XdndPosition {
  unsigned long source = 0;
  int rootX = 0;
  int rootY = 0;
  unsigned long time = 0;
  unsigned long action = 0;
};

struct XdndDrop {
  unsigned long source = 0;
  unsigned long time = 0;
};

// Decoders of the five longs; false when the message cannot be one (a
// version outside what the bridge speaks, a null source).
bool DecodeXdndEnter(const long (&l)[5], XdndEnter& out);
bool DecodeXdndPosition(const long (&l)[5], XdndPosition& out);
bool DecodeXdndDrop(const long (&l)[5], XdndDrop& out);
// The source window of an XdndLeave (0 when none is given).
unsigned long DecodeXdndLeave(const long (&l)[5]);

// The answers the target sends. XdndStatus: accepted or not, asking for
// positions all the time (no rectangle to stay quiet in), and the action.
void EncodeXdndStatus(unsigned long target, bool accept, unsigned long action, long (&l)[5]);
// XdndFinished (version 5 carries whether the drop was taken and how).
void EncodeXdndFinished(unsigned long target, bool accepted, unsigned long action, long (&l)[5]);

// Drop effects as DROPEFFECT bits (1 copy, 2 move, 4 link).
std::uint32_t EffectsForAction(unsigned long action, const XdndActions& actions);
// The action to report for an effect a target chose (0 for none).
unsigned long ActionForEffect(std::uint32_t effect, const XdndActions& actions);

struct UriListLimits {
  std::size_t maxBytes = 1 << 20;  // the whole list
  std::size_t maxFiles = 4096;
  std::size_t maxPathBytes = 4096;  // one decoded path, as PATH_MAX
};

struct UriListResult {
  std::vector<std::u16string> paths;  // absolute local paths, in order
  std::string error;                  // set when the list is refused
  std::size_t skipped = 0;            // well-formed entries that are not local files
};

// text/uri-list (lines ending in CRLF or LF, '#' comments): "file:" URIs
// of this machine only ("file:/p", "file:///p", "file://localhost/p" or
// "file://<host>/p" with `host` the machine's name), percent-decoded. Other
// schemes and hosts are skipped. The whole list is refused (error set, no
// paths) when it is too big, holds a malformed file URI (bad escape, an
// escaped null, a relative path, a path that is not UTF-8) or leaves no
// file at all.
UriListResult ParseUriList(std::string_view text, std::string_view host, const UriListLimits& limits = {});

}  // namespace kestrin::x11
