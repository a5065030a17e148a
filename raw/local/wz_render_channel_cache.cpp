/*
 * Turns a short settings text into a tuning and builds the cache that the tuning asks for.
 * ReadCacheTuning looks for the file and hands its stream to ParseCacheTuning, which splits it
 * into words and lets the first one choose the mode. A missing file or an unknown first word gives
 * the defaults instead of an error. Direct mode yields a null cache, which callers must expect.
 * StripsOutside stands apart from this: it cuts a rectangle into the pieces lying outside another
 * one.
 */
#include "raw/local/wz_render_channel_cache.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"
#include "raw/local/wz_mask_cache.h"
#include "raw/local/wz_render_channel_cache_impl.h"
#include "raw/pipe/wz_file_system.h"

namespace {

constexpr uint32 kMaxTokens = 16;
constexpr size_t kMaxTokenBytes = 63;

bool IsTuningSpace(uint8 c) { return c == 0 || c == '\t' || c == '\n' || c == '\r' || c == ' '; }

bool SameWord(const std::string& token, const char* word) {
  if (token.size() != std::strlen(word)) return false;
  for (size_t i = 0; i < token.size(); ++i) {
    char c = token[i];
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return true;
}

// An integer at the start of the token, as a C "%i" conversion reads it, but
// refused outside the budget's range instead of wrapping.
bool ParseBudget(const std::string& token, uint32& budget) {
  errno = 0;
  char* end = nullptr;
  // Base 0 lets the prefix choose the base, and text after the digits is ignored: "0x10" gives 16,
  // "010" gives 8, "60abc" gives 60, and "abc" is refused because end stays at the start.
  const long long value = std::strtoll(token.c_str(), &end, 0);
  if (end == token.c_str() || errno == ERANGE || value < 0 || value > 0x7FFFFFFF) return false;
  budget = uint32(value);
  return true;
}

}  // namespace

wz_cache_tuning ParseCacheTuning(dng_stream& stream) {
  std::vector<std::string> tokens;
  try {
    const uint64 length = stream.Length();
    std::string token;
    bool inToken = false;
    while (stream.Position() < length) {
      const uint8 c = stream.ReadUInt8();
      if (IsTuningSpace(c)) {
        if (inToken) {
          tokens.push_back(token);
          token.clear();
          inToken = false;
          if (tokens.size() == kMaxTokens) break;
        }
        continue;
      }
      inToken = true;
      // Bytes past the limit are still consumed, so the tail of a long word does not become a
      // token of its own.
      if (token.size() < kMaxTokenBytes) token.push_back(char(c));
    }
    // Keeps a last word that the end of the file cuts off. A read that throws skips this line, so
    // a half-read word is dropped while finished ones stay.
    if (inToken && tokens.size() < kMaxTokens) tokens.push_back(token);
  } catch (const dng_exception&) {
    // What was read before the failure stands.
  }
  wz_cache_tuning tuning;
  if (tokens.empty()) return tuning;
  if (SameWord(tokens[0], "direct")) {
    tuning.fMode = wz_channel_cache_direct;
  } else if (SameWord(tokens[0], "channel")) {
    tuning.fMode = wz_channel_cache_channel;
  } else if (SameWord(tokens[0], "tree")) {
    // Options may come in any order and the last valid number wins: "tree 5000 compare 0x10" sets
    // fCompare and a budget of 16.
    for (size_t i = 1; i < tokens.size(); ++i) {
      if (SameWord(tokens[i], "logging"))
        tuning.fLogging = true;
      else if (SameWord(tokens[i], "compare"))
        tuning.fCompare = true;
      else
        ParseBudget(tokens[i], tuning.fBudget);
    }
  }
  return tuning;
}

wz_cache_tuning ReadCacheTuning() {
  const wz_file_system* files = wz_file_system::Get();
  if (files == nullptr) return {};
  try {
    auto appData = files->SpecialDirectory(wz_special_user_app_data, false, false);
    auto maker = appData ? appData->FindDirectory("Kelbo") : nullptr;
    auto product = maker ? maker->FindDirectory("Brenvar") : nullptr;
    auto file = product ? product->FindFile("local_corrections_cache_params.txt") : nullptr;
    if (!file) return {};
    auto stream = file->OpenStream(wz_access_read_shared, 4096);
    return ParseCacheTuning(*stream);
  } catch (const dng_exception&) {
    return {};
  }
}

uint32 StripsOutside(const dng_int_rect& area, const dng_int_rect& inner, dng_int_rect strips[4]) {
  const dng_int_rect in = dng_int_rect_intersection(area, inner);
  if (area.IsEmpty()) return 0;
  if (in.IsEmpty()) {
    strips[0] = area;
    return 1;
  }
  // The strips never overlap: above and below take the full width, left and right only the rows
  // between. Area (0,0,10,10) with inner (2,3,8,20) gives (0,0,2,10), (8,0,10,10) and (2,0,8,3),
  // so 3.
  uint32 n = 0;
  if (area.t < in.t) strips[n++] = dng_int_rect(area.t, area.l, in.t, area.r);
  if (in.b < area.b) strips[n++] = dng_int_rect(in.b, area.l, area.b, area.r);
  if (area.l < in.l) strips[n++] = dng_int_rect(in.t, area.l, in.b, in.l);
  if (in.r < area.r) strips[n++] = dng_int_rect(in.t, in.r, in.b, area.r);
  return n;
}

std::shared_ptr<wz_render_channel_cache> MakeRenderChannelCache(const wz_cache_tuning& tuning) {
  if (tuning.fMode == wz_channel_cache_direct) return nullptr;
  if (tuning.fMode == wz_channel_cache_channel) return std::make_shared<wz_render_channel_cache_impl>();
  return MakeMaskCache(tuning.fBudget, tuning.fCompare, tuning.fLogging);
}

std::shared_ptr<wz_render_channel_cache> MakeRenderChannelCache() { return MakeRenderChannelCache(ReadCacheTuning()); }
