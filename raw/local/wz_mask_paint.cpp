/*
 * Compares, copies, fingerprints and stores brush strokes. A stroke is written as three stroke
 * values plus a list of short text commands, with a running state of radius, flow, feather and
 * range flag so that just the changes between dabs are written. Read replays the commands from the
 * same starting state, so both methods must agree on that state and on what a command does to it.
 * Flows change between working and stored form on the way out and in.
 */
#include "raw/local/wz_mask_paint.h"

#include <charconv>
#include <cmath>
#include <memory>
#include <string>

#include "dng/foundation/dng_exception.h"
#include "raw/local/wz_structured_reader.h"

namespace {

// printf's "%0.Nf" in the "C" locale.
std::string Fixed(real64 value, int decimals) {
  // Room for the longest finite value: up to 309 digits before the point which, with a sign, the
  // point and the 6 decimals used here, make 317 characters.
  char text[400];
  const auto [end, ec] = std::to_chars(text, text + sizeof(text), value, std::chars_format::fixed, decimals);
  return ec == std::errc() ? std::string(text, end) : std::string("0");
}

// One or two numbers after a dab command's letter, as "%lf %lf" reads them.
int32 ScanNumbers(const char* text, real64& a, real64& b) {
  // end marks where the first number stopped, and the second is scanned from there; the result is
  // the count of numbers read, 0, 1 or 2.
  const char* end = nullptr;
  if (!wz_scan_settings_real(text, a, &end)) return 0;
  return wz_scan_settings_real(end, b) ? 2 : 1;
}

}  // namespace

// Spreads out small flows and leaves -1, 0 and 1 in place: f = 0.5 gives 4 / 4.5 = 0.889, and
// WorkingFlow takes that back as 0.889 / 1.778 = 0.5.
real64 wz_mask_paint::StoredFlow(real64 f) { return 8.0 * f / (1.0 + 7.0 * std::fabs(f)); }

// For |s| up to 1 the divisor stays between 1 and 8; Read checks that range before it converts.
real64 wz_mask_paint::WorkingFlow(real64 s) { return s / (8.0 - 7.0 * std::fabs(s)); }

bool wz_mask_paint::IsPrefixOf(const wz_mask_paint& q) const {
  if (fRadius != q.fRadius || fFlow != q.fFlow || fCenterWeight != q.fCenterWeight || fDabs.size() >= q.fDabs.size())
    return false;
  for (size_t i = 0; i < fDabs.size(); ++i)
    if (!(fDabs[i] == q.fDabs[i])) return false;
  return true;
}

int32 wz_mask_paint::CompareSameKind(const wz_mask& other) const {
  const auto& b = static_cast<const wz_mask_paint&>(other).fDabs;
  // The counts are settled first, so b[i] below stays within its list.
  if (int32 c = wz_compare_values(fDabs.size(), b.size())) return c;
  for (size_t i = 0; i < fDabs.size(); ++i) {
    const wz_paint_dab &x = fDabs[i], &y = b[i];
    if (int32 c = wz_compare_values(x.h, y.h)) return c;
    if (int32 c = wz_compare_values(x.v, y.v)) return c;
    if (int32 c = wz_compare_values(x.radius, y.radius)) return c;
    if (int32 c = wz_compare_values(x.flow, y.flow)) return c;
    if (int32 c = wz_compare_values(x.centerWeight, y.centerWeight)) return c;
    if (int32 c = wz_compare_values(x.range, y.range)) return c;
  }
  return 0;
}

wz_mask* wz_mask_paint::Clone() const {
  auto m = std::make_unique<wz_mask_paint>();
  m->CopyBaseFrom(*this);
  m->fRadius = fRadius;
  m->fFlow = fFlow;
  m->fCenterWeight = fCenterWeight;
  m->fDabs = fDabs;
  return m.release();
}

void wz_mask_paint::AddToFingerprint(dng_md5_printer& printer, bool includeLabel) const {
  AddDabsToFingerprint(printer, includeLabel, 0, fDabs.size());
}

void wz_mask_paint::AddDabsToFingerprint(dng_md5_printer& printer, bool includeLabel, size_t first, size_t end) const {
  // The label goes with the piece that starts at dab 0, so [0, 5) followed by [5, 9) on one
  // printer feeds the same dabs as [0, 9) without a second label.
  AddLabel(printer, includeLabel && first == 0);
  for (size_t i = first; i < end && i < fDabs.size(); ++i) {
    const wz_paint_dab& d = fDabs[i];
    wz_print_real64(printer, d.h);
    wz_print_real64(printer, d.v);
    wz_print_real32(printer, d.radius);
    wz_print_real32(printer, d.flow);
    wz_print_real32(printer, d.centerWeight);
    printer.Process(&d.range, 1);
  }
}

bool wz_mask_paint::HasRangeDabs() const {
  for (const wz_paint_dab& d : fDabs)
    if (d.range) return true;
  return false;
}

void wz_mask_paint::Write(wz_structured_writer& writer) const {
  writer.SetReal("Radius", fRadius);
  writer.SetReal("Flow", StoredFlow(fFlow));
  writer.SetReal("CenterWeight", fCenterWeight);
  wz_paint_dab state;
  state.radius = real32(fRadius);
  state.flow = real32(fFlow);
  state.centerWeight = real32(fCenterWeight);
  dng_string_list dabs;
  auto add = [&](const std::string& s) { dabs.Append(dng_utf8_string(s.c_str())); };
  for (const wz_paint_dab& d : fDabs) {
    if (d.radius != state.radius) add("r " + Fixed(d.radius, 6));
    if (d.flow != state.flow) add("f " + Fixed(StoredFlow(d.flow), 4));
    if (d.centerWeight != state.centerWeight) add("h " + Fixed(d.centerWeight, 4));
    // "d" leaves the range flag as it is, so the flag has to be cleared first; "M" sets it by
    // itself. Flags 0, 1, 1, 0 come out as d, M, M, m, d.
    if (state.range && !d.range) add("m");
    add((d.range ? "M " : "d ") + Fixed(d.h, 6) + " " + Fixed(d.v, 6));
    state = d;
  }
  writer.SetStringList("Dabs", dabs, false);
}

wz_mask_paint* wz_mask_paint::Read(wz_structured_reader& reader) {
  auto m = std::make_unique<wz_mask_paint>();
  real64 flow = 0.0, centerWeight = 0.0, radius = 0.0;
  if (!reader.GetRealInRange("Flow", flow, 0.0, 1.0, true)) dng_throw_bad_format("Could not read stroke flow");
  m->fFlow = WorkingFlow(flow);
  // A missing feather is accepted and leaves the member at its default of 0.
  if (reader.GetRealInRange("CenterWeight", centerWeight, 0.0, 1.0, true)) m->fCenterWeight = centerWeight;
  if (!reader.GetReal("Radius", radius)) dng_throw_bad_format("Could not read stroke radius");
  m->fRadius = wz_limit_mask_radius(radius);
  dng_string_list dabs;
  if (!reader.GetStringList("Dabs", dabs)) dng_throw_bad_format("Could not get dabs list");
  wz_paint_dab state;
  state.radius = real32(m->fRadius);
  state.flow = real32(m->fFlow);
  state.centerWeight = real32(m->fCenterWeight);
  for (uint32 i = 0; i < dabs.Count(); ++i) {
    const char* text = dabs[i].Get();
    real64 a = 0.0, b = 0.0;
    // In an empty item text + 1 would lie past the terminator, so the scan is skipped and the
    // switch falls to default.
    const int32 n = text[0] ? ScanNumbers(text + 1, a, b) : 0;
    switch (text[0]) {
      case 'M':
      case 'd':
        // The flag stays set for later "d" commands until an "m" clears it.
        if (text[0] == 'M') state.range = 1;
        if (n == 2) {
          state.h = wz_limit_mask_coordinate(a);
          state.v = wz_limit_mask_coordinate(b);
          m->fDabs.push_back(state);
        }
        break;
      case 'r':
        if (n >= 1 && a > 0.0) state.radius = real32(wz_limit_mask_radius(a));
        break;
      case 'f':
        if (n >= 1 && a >= -1.0 && a <= 1.0) state.flow = real32(WorkingFlow(a));
        break;
      case 'h':
        if (n >= 1 && a >= -1.0 && a <= 1.0) state.centerWeight = real32(a);
        break;
      case 'm': state.range = 0; break;
      case 's': state.range = 1; break;
      default: break;
    }
  }
  // A stroke of no dab paints nothing, and its empty list would not be
  // written at all: it is no mask.
  if (m->fDabs.empty()) dng_throw_bad_format("Could not read any dab");
  return m.release();
}
