/*
 * Models retouch spots, each a list of masks plus a source position, type and opacity, and the
 * list that holds them. Positions are fractions of the crop; they become pixels only when a shape
 * or an offset is made for a level. Spots come in from text or from structured settings, and both
 * ways pass through Normalize, which settles ranges and rounding. Apply needs a source, so
 * ComputeSource or an explicit one has to come first. The list caches its fingerprint, and
 * whatever changes its areas must mark that cache stale.
 */
#include "raw/local/wz_retouch_area.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <climits>
#include <cstdint>
#include <cstring>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_host.h"
#include "raw/input/wz_negative.h"
#include "raw/local/wz_auto_source.h"
#include "raw/local/wz_ellipse.h"
#include "raw/local/wz_heal_spot.h"
#include "raw/local/wz_mask_ellipse.h"
#include "raw/local/wz_masked_shape.h"
#include "raw/local/wz_mask_paint.h"
#include "raw/local/wz_structured_reader.h"
#include "raw/local/wz_structured_writer.h"

namespace {

// The position of a word is its value: the readers store WordIndex's result directly as state or
// type, so changing the order would change the meaning of saved spots.
const char* const kStateWords[] = {"sourceInvalid", "sourceAutoComputed", "sourceSetExplicitly"};
const char* const kTypeWords[] = {"clone", "heal"};

// The index of the word in the list, exactly and whole, or -1.
template <size_t N>
int32 WordIndex(const char* const (&words)[N], const char* word) {
  for (size_t i = 0; i < N; ++i) {
    if (std::strcmp(words[i], word) == 0) return int32(i);
  }
  return -1;
}

// A state outside 0..2 is written as "sourceInvalid", so the array is never indexed out of range.
const char* StateWord(int32 state) { return state >= 0 && state <= 2 ? kStateWords[state] : kStateWords[0]; }
const char* TypeWord(int32 type) { return type == kWZSpotClone ? kTypeWords[0] : kTypeWords[1]; }

// Six decimals, halves away from zero; the value is already within 0..1.
real64 Round6(real64 x) { return static_cast<int32>(std::round(x * 1000000.0)) * 0.000001; }

real64 Clamp01Round6(real64 x) { return Round6(std::clamp(x, 0.0, 1.0)); }

// Writes the low byte first whatever the machine's byte order, so fingerprints agree between
// platforms: 258 goes in as 2, 1, 0, 0.
void PrintInt32(dng_md5_printer& printer, int32 value) {
  const uint32 u = uint32(value);
  const uint8 b[4] = {uint8(u), uint8(u >> 8), uint8(u >> 16), uint8(u >> 24)};
  printer.Process(b, 4);
}

void PrintByte(dng_md5_printer& printer, uint8 value) { printer.Process(&value, 1); }

// What the spot text's "%lf" and "%31[a-zA-Z]" conversions read, matched the
// way sscanf matches its format but with numbers always in the "C" form and
// refusing what is no finite number.
class SpotTextScanner {
 public:
  explicit SpotTextScanner(const char* text) : fAt(text) {}

  // A literal part of the format: white space matches any run of it.
  bool Literal(const char* part) {
    for (; *part; ++part) {
      if (*part == ' ') {
        while (*fAt == ' ' || (*fAt >= '\t' && *fAt <= '\r')) ++fAt;
      } else if (*fAt == *part) {
        ++fAt;
      } else {
        return false;
      }
    }
    return true;
  }

  bool Real(real64& out) {
    const char* end = nullptr;
    if (!wz_scan_settings_real(fAt, out, &end)) return false;
    fAt = end;
    return true;
  }

  // Takes at most 31 letters and leaves room for the closing zero. Further letters stay in the
  // text, and the cut word then matches none of the known ones.
  bool Word(char (&out)[32]) {
    size_t n = 0;
    while (n < 31 && ((*fAt >= 'a' && *fAt <= 'z') || (*fAt >= 'A' && *fAt <= 'Z'))) out[n++] = *fAt++;
    out[n] = 0;
    return n > 0;
  }

 private:
  const char* fAt;
};

std::string FixedText(real64 value, int precision) {
  // Large enough for the biggest finite real64 in fixed form: 309 digits, a sign, the point and
  // the six decimals used here. Should the conversion fail, the text comes out empty.
  char text[400];
  const auto [end, ec] = std::to_chars(text, text + sizeof(text) - 1, value, std::chars_format::fixed, precision);
  *(ec == std::errc() ? end : text) = 0;
  return text;
}

}  // namespace

// Equal radii and no tilt make the first mask a circle, which IsCircle and the text form depend
// on.
wz_retouch_area::wz_retouch_area(const dng_point_real64& center, real64 radius, int32 spotType) : fSpotType(spotType) {
  auto* mask = new wz_mask_ellipse;
  mask->SetEllipse(wz_ellipse(center.v, center.h, radius, radius, 0.0));
  mask->SetValues(1.0, 1.0);
  fMasks.emplace_back(mask);
}

void wz_retouch_area::AddMask(wz_mask_ref holder) {
  if (holder) fMasks.push_back(std::move(holder));
}

// The first mask alone decides: an ellipse gives its centre, a brush mask its first dab. (-1, -1)
// means that there is none.
dng_point_real64 wz_retouch_area::Center() const {
  if (fMasks.empty()) return {-1.0, -1.0};
  const wz_mask& m = *fMasks.front();
  if (m.Kind() == kWZMaskEllipse) {
    const wz_ellipse& e = static_cast<const wz_mask_ellipse&>(m).Ellipse();
    return {e.CenterV(), e.CenterH()};
  }
  if (m.Kind() == kWZMaskPaint) {
    const auto& dabs = static_cast<const wz_mask_paint&>(m).Dabs();
    if (!dabs.empty()) return {dabs.front().v, dabs.front().h};
  }
  return {-1.0, -1.0};
}

// Gives the horizontal radius even if the two differ, and -1 when the first mask is not an
// ellipse.
real64 wz_retouch_area::Radius() const {
  if (fMasks.empty() || fMasks.front()->Kind() != kWZMaskEllipse) return -1.0;
  return static_cast<const wz_mask_ellipse&>(*fMasks.front()).Ellipse().RadiusH();
}

// The comparison is exact. It holds after the constructor and after SetRadius, as both use one
// value for the two radii.
bool wz_retouch_area::IsCircle() const {
  if (fMasks.empty() || fMasks.front()->Kind() != kWZMaskEllipse) return false;
  const wz_ellipse& e = static_cast<const wz_mask_ellipse&>(*fMasks.front()).Ellipse();
  return e.RadiusH() == e.RadiusV();
}

// Returns null unless the first mask is an ellipse, which is what makes the callers' static_cast
// valid. The clone replaces the held mask before it is returned, so the pointer lasts only until
// the next such call.
wz_mask* wz_retouch_area::FirstMaskForChange() {
  if (fMasks.empty() || fMasks.front()->Kind() != kWZMaskEllipse) return nullptr;
  // Only this spot may see the change: a mask another copy holds is cloned.
  const wz_mask_ref& first = fMasks.front();
  wz_mask_ref copy(first->Clone());
  fMasks.front() = std::move(copy);
  return fMasks.front().Get();
}

void wz_retouch_area::SetCenter(const dng_point_real64& center) {
  auto* m = static_cast<wz_mask_ellipse*>(FirstMaskForChange());
  if (!m) return;
  const wz_ellipse& e = m->Ellipse();
  m->SetEllipse(wz_ellipse(center.v, center.h, e.RadiusV(), e.RadiusH(), e.Tilt()));
}

// Sets both radii, so an ellipse turns into a circle here while keeping its centre and tilt.
void wz_retouch_area::SetRadius(real64 radius) {
  auto* m = static_cast<wz_mask_ellipse*>(FirstMaskForChange());
  if (!m) return;
  const wz_ellipse& e = m->Ellipse();
  m->SetEllipse(wz_ellipse(e.CenterV(), e.CenterH(), radius, radius, e.Tilt()));
}

// Brings a spot to the form in which it is stored and compared. The state must be set before the
// call, since an invalid state discards the source.
void wz_retouch_area::Normalize() {
  if (fSourceState == kWZSourceInvalid) {
    // A source that is to be computed carries nothing: it never keeps what
    // a text held, so no stored value reaches the source arithmetic.
    fSource = dng_point_real64(-1.0, -1.0);
  }
  if (!IsCircle()) {
    // Brushed spots keep their values, only brought within the limit every
    // mask coordinate has.
    if (fSourceState != kWZSourceInvalid)
      fSource = dng_point_real64(wz_limit_mask_coordinate(fSource.v), wz_limit_mask_coordinate(fSource.h));
    return;
  }
  // A circle's centre ends up in 0..1 and its radius in 0.000001..0.15, all at six decimals: a
  // radius of 0.5 becomes 0.15 and one of 0 becomes 0.000001.
  const dng_point_real64 c = Center();
  SetCenter(dng_point_real64(Clamp01Round6(c.v), Clamp01Round6(c.h)));
  SetRadius(Round6(std::clamp(Radius(), 0.000001, 0.15)));
  if (fSourceState != kWZSourceInvalid) fSource = dng_point_real64(Clamp01Round6(fSource.v), Clamp01Round6(fSource.h));
}

std::string wz_retouch_area::ToText() const {
  const dng_point_real64 c = Center();
  std::string text = "centerX = " + FixedText(c.h, 6) + ", centerY = " + FixedText(c.v, 6) +
                     ", radius = " + FixedText(Radius(), 6) + ", sourceState = " + StateWord(fSourceState) +
                     ", sourceX = " + FixedText(fSource.h, 6) + ", sourceY = " + FixedText(fSource.v, 6) +
                     ", spotType = " + TypeWord(fSpotType);
  // Full opacity is left out, and FromText takes a missing value as 1. Other values get four
  // decimals, such as ", opacity = 0.5000".
  if (fOpacity != 1.0) text += ", opacity = " + FixedText(fOpacity, 4);
  return text;
}

// Reads what ToText writes. A false result can leave the spot partly changed, because source,
// centre and radius are stored before the words are checked; pass a spot that can be thrown away,
// as AppendTexts does.
bool wz_retouch_area::FromText(const char* text) {
  if (!text) return false;
  real64 opacity = 1.0;
  const dng_point_real64 c = Center();
  real64 centerX = c.h, centerY = c.v, radius = Radius();
  char state[32] = {}, type[32] = {};
  SpotTextScanner in(text);
  int32 converted = 0;
  // Each step converts one value; the first that fails ends the scan.
  [&] {
    if (!in.Literal("centerX = ") || !in.Real(centerX)) return;
    ++converted;
    if (!in.Literal(", centerY = ") || !in.Real(centerY)) return;
    ++converted;
    if (!in.Literal(", radius = ") || !in.Real(radius)) return;
    ++converted;
    if (!in.Literal(", sourceState = ") || !in.Word(state)) return;
    ++converted;
    if (!in.Literal(", sourceX = ") || !in.Real(fSource.h)) return;
    ++converted;
    if (!in.Literal(", sourceY = ") || !in.Real(fSource.v)) return;
    ++converted;
    if (!in.Literal(", spotType = ") || !in.Word(type)) return;
    ++converted;
    if (!in.Literal(", opacity = ") || !in.Real(opacity)) return;
    ++converted;
  }();
  // Seven values are required; the eighth, the opacity, may be absent or unreadable.
  if (converted < 7) return false;
  SetCenter(dng_point_real64(centerY, centerX));
  SetRadius(radius);
  const int32 s = WordIndex(kStateWords, state);
  if (s < 0) return false;
  fSourceState = s;
  const int32 t = WordIndex(kTypeWords, type);
  if (t < 0) return false;
  fSpotType = t;
  // Comes after centre, radius and state are stored, because it clamps the first two and uses the
  // state to decide whether the source is kept.
  Normalize();
  // At the four places the text form writes, so that a spot read from a
  // longer figure writes again as what it read.
  if (opacity >= 0.0 && opacity <= 1.0) fOpacity = std::round(opacity * 10000.0) / 10000.0;
  return true;
}

// Looser than operator==: only the first mask's centre and radius count, further masks are
// ignored, and the source matters only when there is one.
bool wz_retouch_area::SameSpot(const wz_retouch_area& o) const {
  const dng_point_real64 a = Center(), b = o.Center();
  if (a.v != b.v || a.h != b.h || Radius() != o.Radius() || fSourceState != o.fSourceState) return false;
  if (fSourceState != kWZSourceInvalid && (fSource.v != o.fSource.v || fSource.h != o.fSource.h)) return false;
  return fSpotType == o.fSpotType && fOpacity == o.fOpacity;
}

// Orders by centre x, then y, radius, source, type and opacity; the first difference decides.
// Spots at (0.2, 0.3) and (0.2, 0.5) tie on x and are settled by y. The source state itself is not
// a key.
bool wz_retouch_area::SortsBefore(const wz_retouch_area& o) const {
  const dng_point_real64 a = Center(), b = o.Center();
  std::vector<std::pair<real64, real64>> keys = {{a.h, b.h}, {a.v, b.v}, {Radius(), o.Radius()}};
  if (fSourceState != kWZSourceInvalid || o.fSourceState != kWZSourceInvalid) {
    keys.emplace_back(fSource.h, o.fSource.h);
    keys.emplace_back(fSource.v, o.fSource.v);
  }
  keys.emplace_back(real64(fSpotType), real64(o.fSpotType));
  keys.emplace_back(fOpacity, o.fOpacity);
  for (const auto& [x, y] : keys) {
    if (x != y) return x < y;
  }
  return false;
}

bool wz_retouch_area::operator==(const wz_retouch_area& o) const {
  if (fMasks.size() != o.fMasks.size() || fSourceState != o.fSourceState || fSource.v != o.fSource.v ||
      fSource.h != o.fSource.h || fSpotType != o.fSpotType || fOpacity != o.fOpacity)
    return false;
  for (size_t i = 0; i < fMasks.size(); ++i) {
    // Copies of a spot often share their masks, so equal pointers skip the comparison by content.
    if (fMasks[i].Get() != o.fMasks[i].Get() && wz_compare_mask_refs(fMasks[i], o.fMasks[i]) != 0) return false;
  }
  return true;
}

void wz_retouch_area::AddToFingerprint(dng_md5_printer& printer) const {
  // The count goes first so that lists of different length cannot print the same run of bytes.
  PrintInt32(printer, int32(fMasks.size()));
  for (const wz_mask_ref& m : fMasks) printer.Process(m->Fingerprint().data, 16);
  const bool hasSource = fSourceState != kWZSourceInvalid;
  PrintByte(printer, hasSource ? 1 : 0);
  // Zeros stand in when there is no source, so a leftover position does not alter the fingerprint.
  // Only the presence of a source is printed, hence a computed and an explicit one at the same
  // place print alike.
  wz_print_real64(printer, hasSource ? fSource.h : 0.0);
  wz_print_real64(printer, hasSource ? fSource.v : 0.0);
  PrintInt32(printer, fSpotType);
  wz_print_real64(printer, fOpacity);
}

// ---- the list

const wz_retouch_area& wz_retouch_list::Area(uint32 index) const {
  if (index >= fAreas.size()) dng_throw_program_error("retouch area index out of range");
  return fAreas[index];
}

void wz_retouch_list::SetArea(uint32 index, const wz_retouch_area& area) {
  if (index >= fAreas.size()) dng_throw_program_error("retouch area index out of range");
  fAreas[index] = area;
  fFingerprintValid = false;
}

uint32 wz_retouch_list::Append(const wz_retouch_area& area) {
  fIsSet = true;
  fAreas.push_back(area);
  fFingerprintValid = false;
  return uint32(fAreas.size() - 1);
}

// Leaves a list that is set but empty, whereas Reset leaves one that is not set. The fingerprint
// tells the two apart by its first byte.
void wz_retouch_list::Clear() {
  fAreas.clear();
  fIsSet = true;
  fFingerprintValid = false;
}

void wz_retouch_list::Reset() {
  fAreas.clear();
  fIsSet = false;
  fFingerprintValid = false;
}

// Computed on the first call after a change and then reused. New code that alters fAreas or fIsSet
// must clear fFingerprintValid as well, or a stale value is returned.
dng_digest16 wz_retouch_list::Fingerprint() const {
  if (!fFingerprintValid) {
    dng_md5_printer printer;
    PrintByte(printer, fIsSet ? 1 : 0);
    for (const wz_retouch_area& a : fAreas) a.AddToFingerprint(printer);
    fFingerprint = printer.Result();
    fFingerprintValid = true;
  }
  return fFingerprint;
}

// Returns false for an empty list, for which nothing is written. Item numbers start at 1, as
// ReadAreas expects.
bool wz_retouch_list::WriteAreas(wz_structured_writer& writer) const {
  for (size_t i = 0; i < fAreas.size(); ++i) {
    const wz_retouch_area& a = fAreas[i];
    const std::unique_ptr<wz_structured_pop> item = writer.BeginArrayItem(uint32(i + 1));
    writer.SetString("SpotType", dng_utf8_string(TypeWord(a.SpotType())));
    writer.SetString("SourceState", dng_utf8_string(StateWord(a.SourceState())));
    writer.SetReal("SourceX", a.Source().h);
    // This key holds the source's vertical position, not a distance. ReadAreas uses the same name,
    // so the two must change together.
    writer.SetReal("OffsetY", a.Source().v);
    writer.SetReal("Opacity", a.Opacity());
    const std::unique_ptr<wz_structured_pop> masks = writer.BeginArray("Masks");
    for (size_t k = 0; k < a.Masks().size(); ++k) {
      const std::unique_ptr<wz_structured_pop> maskItem = writer.BeginArrayItem(uint32(k + 1));
      WriteMask(*a.Masks()[k], writer);
    }
  }
  return !fAreas.empty();
}

// An unknown word ends the reading with false, while a broken structure throws. Areas appended
// before that point stay in the list in both cases.
bool wz_retouch_list::ReadAreas(wz_structured_reader& reader) {
  const uint32 count = reader.CountArrayItems();
  for (uint32 i = 1; i <= count; ++i) {
    std::unique_ptr<wz_structured_pop> item;
    if (!reader.BeginArrayItem(i, item)) dng_throw_bad_format("Could not push retouch area");
    wz_retouch_area area;
    dng_utf8_string word;
    if (reader.GetString("SpotType", word)) {
      const int32 t = WordIndex(kTypeWords, word.Get());
      if (t < 0) return false;
      area.SetSpotType(t);
    }
    real64 h = 0.0, v = 0.0;
    reader.GetReal("SourceX", h);
    reader.GetReal("OffsetY", v);
    // Explicit is the state that remains when the item has no "SourceState".
    area.SetSource(kWZSourceSetExplicitly, dng_point_real64(v, h));
    area.Normalize();
    if (reader.GetString("SourceState", word)) {
      const int32 s = WordIndex(kStateWords, word.Get());
      if (s < 0) return false;
      area.SetSource(s, area.Source());
    }
    real64 opacity = 1.0;
    if (reader.GetRealInRange("Opacity", opacity, 0.0, 1.0, false)) area.SetOpacity(opacity);
    std::unique_ptr<wz_structured_pop> masks;
    if (!reader.BeginArray("Masks", masks)) dng_throw_bad_format("Could not push masks array");
    const uint32 maskCount = reader.CountArrayItems();
    for (uint32 k = 1; k <= maskCount; ++k) {
      std::unique_ptr<wz_structured_pop> maskItem;
      if (!reader.BeginArrayItem(k, maskItem)) dng_throw_bad_format("Could not push mask item");
      wz_mask_ref holder;
      if (!ReadMask(holder, reader, kWZMaskAnyKind)) dng_throw_bad_format("Could not read mask");
      area.AddMask(std::move(holder));
    }
    masks.reset();
    // Needed a second time: before the masks were read the spot was no circle, so the source was
    // only limited like a mask coordinate. Now a circle's values are clamped and rounded, and an
    // invalid state clears the source.
    area.Normalize();
    Append(area);
  }
  return true;
}

std::vector<std::string> wz_retouch_list::Texts() const {
  std::vector<std::string> texts;
  for (const wz_retouch_area& a : fAreas) {
    if (a.IsCircle()) texts.push_back(a.ToText());
  }
  return texts;
}

void wz_retouch_list::AppendTexts(const std::vector<std::string>& texts) {
  for (const std::string& t : texts) {
    // Starts from a circle because FromText sets centre and radius through the first mask and
    // would have nothing to change without one. A text that does not parse is skipped.
    wz_retouch_area area(dng_point_real64(0.0, 0.0), 0.0, kWZSpotHeal);
    if (area.FromText(t.c_str())) Append(area);
  }
}

std::unique_ptr<wz_shape> wz_retouch_area::MakeShape(dng_host& host, wz_negative& negative, uint32 level) const {
  if (fMasks.empty()) return nullptr;
  if (IsCircle()) {
    // A clone spot reaches a tenth further than its stored radius: 0.05 is drawn as 0.055.
    const real64 r = fSpotType == kWZSpotClone ? Radius() * 1.1 : Radius();
    auto e = std::make_unique<wz_ellipse>();
    e->SetFromNormalized(Center(), r, negative.CropAreaForLevel(level), negative.AspectRatio());
    return e;
  }
  return std::make_unique<wz_masked_shape>(negative, fMasks, host.Allocator(), level);
}

dng_int_rect wz_retouch_area::Bounds(dng_host& host, wz_negative& negative, uint32 level) const {
  const std::unique_ptr<wz_shape> shape = MakeShape(host, negative, level);
  return shape ? shape->IntBounds() : dng_int_rect();
}

dng_int_rect wz_retouch_area::AffectedBounds(dng_host& host, wz_negative& negative, uint32 level) const {
  const dng_int_rect b = Bounds(host, negative, level);
  // An empty rectangle is returned as it is, since adding the margin would turn it into one with
  // an area.
  if (fSpotType != kWZSpotHeal || b.IsEmpty()) return b;
  // Saturating, as the bounds' own edges are.
  const auto grow = [](int32 v, int32 by) { return int32(std::clamp<int64>(int64(v) + by, INT32_MIN, INT32_MAX)); };
  return dng_int_rect(grow(b.t, -kWZHealMargin), grow(b.l, -kWZHealMargin), grow(b.b, kWZHealMargin),
                      grow(b.r, kWZHealMargin));
}

// Gives the way from centre to source in pixels of the given crop. With a crop 3000 high and 4000
// wide, centre (0.5, 0.5) and source (0.6, 0.4) as v and h, the offset is 300 down and 400 to the
// left. Edges are subtracted as real64 so that extreme ones cannot overflow, and the limit of 1e9
// keeps the result within int32.
dng_int_point wz_retouch_area::SourceOffset(const dng_int_rect& crop) const {
  const real64 H = std::max(real64(crop.b) - crop.t, 0.0), W = std::max(real64(crop.r) - crop.l, 0.0);
  const dng_point_real64 c = Center();
  const auto toPixels = [](real64 v) { return int32(std::clamp(std::round(v), -1.0e9, 1.0e9)); };
  return dng_int_point(toPixels(H * (fSource.v - c.v)), toPixels(W * (fSource.h - c.h)));
}

dng_int_rect wz_retouch_area::SourceBounds(dng_host& host, wz_negative& negative, uint32 level) const {
  const dng_int_rect a = AffectedBounds(host, negative, level);
  if (a.IsEmpty()) return a;
  // The crop must be that of the same level as the bounds, because the offset is in that level's
  // pixels.
  const dng_int_point o = SourceOffset(negative.CropAreaForLevel(level));
  const auto move = [](int32 v, int32 by) { return int32(std::clamp<int64>(int64(v) + by, INT32_MIN, INT32_MAX)); };
  return dng_int_rect(move(a.t, o.v), move(a.l, o.h), move(a.b, o.v), move(a.r, o.h));
}

void wz_retouch_area::Apply(dng_host& host, wz_negative& negative, const dng_image& source, dng_image& destination,
                            const dng_int_rect& edgeRect) const {
  // Without a source, or without masks below, the destination is left untouched.
  if (fSourceState == kWZSourceInvalid) return;
  const std::unique_ptr<wz_shape> shape = MakeShape(host, negative, 0);
  if (!shape) return;
  const dng_int_rect crop = negative.CropAreaForLevel(0);
  const dng_int_point offset = SourceOffset(crop);
  if (fSpotType == kWZSpotClone)
    CloneSpot(host, source, destination, crop, *shape, offset, fOpacity);
  else
    HealSpot(host, source, destination, crop, edgeRect, *shape, offset, fOpacity);
}

void wz_retouch_area::ComputeSource(dng_host& host, wz_negative& negative, const wz_adjust_params& adjust,
                                    const wz_crop_params& crop) {
  const dng_int_rect c = negative.CropAreaForLevel(0);
  const std::unique_ptr<wz_shape> shape = MakeShape(host, negative, 0);
  dng_int_point p(0, 0);
  bool found = false;
  try {
    found = shape && ComputeAutoSource(host, negative, adjust, crop, *shape, p);
  } catch (const dng_exception& e) {
    // A negative the search cannot develop (no colour set-up, say) leaves
    // the spot to the fallback; a cancel or a lack of memory does not.
    if (e.ErrorCode() == dng_error_user_cancel || e.ErrorCode() == dng_error_memory_full) throw;
  }
  if (found) {
    const real64 w = c.Width();
    const real64 h = c.Height();
    // The search yields a pixel position, stored as a fraction of the crop: top 100, height 2000
    // and p.v 600 give 0.25. A crop without extent gives 0 instead of a division by zero.
    fSource = dng_point_real64(h > 0.0 ? (p.v - c.t) / h : 0.0, w > 0.0 ? (p.h - c.l) / w : 0.0);
  } else {
    const real64 d = Radius() * 2.25;
    // Steps towards the middle of the picture on each axis, but not past 0.75 or 0.25. A circle of
    // radius 0.04 has d = 0.09, so a centre at 0.3 gives 0.39 and one at 0.8 gives 0.71.
    const auto toward = [d](real64 x) { return x < 0.5 ? std::min(x + d, 0.75) : std::max(x - d, 0.25); };
    const dng_point_real64 centre = Center();
    fSource = dng_point_real64(toward(centre.v), toward(centre.h));
  }
  // Has to precede Normalize, which would wipe the new source of a spot still marked invalid.
  fSourceState = kWZSourceAutoComputed;
  Normalize();
}
