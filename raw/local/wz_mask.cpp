#include "raw/local/wz_mask.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "raw/local/wz_mask_clip.h"
#include "raw/local/wz_mask_ellipse.h"
#include "raw/local/wz_mask_gradient.h"
#include "raw/local/wz_mask_paint.h"
#include "raw/local/wz_mask_polygon.h"
#include "raw/local/wz_structured_reader.h"

namespace {

const char* const kMaskKindNames[] = {"Mask/Polygon",  "Mask/Ellipse", "Mask/Paint",
                                      "Mask/Gradient", "Mask/Clip",    "Mask/Combine"};

}  // namespace

const char* wz_mask_kind_name(uint32 kind) { return kind < 6 ? kMaskKindNames[kind] : ""; }

real64 wz_limit_mask_coordinate(real64 v) { return std::clamp(v, -kWZMaskCoordinateLimit, kWZMaskCoordinateLimit); }

real64 wz_limit_mask_radius(real64 r) { return std::clamp(r, 0.0, kWZMaskCoordinateLimit); }

wz_mask* wz_mask::Derive(int32) const { return nullptr; }

dng_digest16 wz_mask::Fingerprint() const {
  if (fDigestValid.load(std::memory_order_acquire)) return fDigest;
  std::lock_guard<std::mutex> lock(fDigestMutex);
  if (!fDigestValid.load(std::memory_order_relaxed)) {
    dng_md5_printer printer;
    AddToFingerprint(printer, false);
    fDigest = printer.Result();
    fDigestValid.store(true, std::memory_order_release);
  }
  return fDigest;
}

void wz_mask::ReleaseReference() const {
  if (fReferences.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

void wz_mask::CopyBaseFrom(const wz_mask& other) {
  fLabel = other.fLabel;
  fMaskValue = other.fMaskValue;
}

void wz_mask::AddLabel(dng_md5_printer& printer, bool includeLabel) const {
  if (includeLabel) printer.Process(fLabel.Get(), std::strlen(fLabel.Get()));
}

int32 wz_compare_masks(const wz_mask& a, const wz_mask& b) {
  if (int32 c = wz_compare_values(a.Kind(), b.Kind())) return c;
  if (int32 c = wz_compare_values(a.MaskValue(), b.MaskValue())) return c;
  return a.CompareSameKind(b);
}

int32 wz_compare_mask_refs(const wz_mask_ref& a, const wz_mask_ref& b) {
  if (!a || !b) return wz_compare_values(bool(a), bool(b));
  return wz_compare_masks(*a, *b);
}

void wz_print_real64(dng_md5_printer& printer, real64 value) {
  uint64 bits;
  std::memcpy(&bits, &value, 8);
  uint8 le[8];
  for (int i = 0; i < 8; ++i) le[i] = uint8(bits >> (8 * i));
  printer.Process(le, 8);
}

void wz_print_real32(dng_md5_printer& printer, real32 value) {
  uint32 bits;
  std::memcpy(&bits, &value, 4);
  const uint8 le[4] = {uint8(bits), uint8(bits >> 8), uint8(bits >> 16), uint8(bits >> 24)};
  printer.Process(le, 4);
}

void wz_mask_writer::Head(const wz_mask& mask) {
  fWriter.SetText("What", wz_mask_kind_name(mask.Kind()));
  fWriter.SetReal("MaskValue", mask.MaskValue());
}

void wz_mask_writer::VisitPolygon(const wz_mask_polygon& mask) {
  Head(mask);
  mask.Write(fWriter);
}

void wz_mask_writer::VisitEllipse(const wz_mask_ellipse& mask) {
  Head(mask);
  mask.Write(fWriter);
}

void wz_mask_writer::VisitPaint(const wz_mask_paint& mask) {
  Head(mask);
  mask.Write(fWriter);
}

void wz_mask_writer::VisitGradient(const wz_mask_gradient& mask) {
  Head(mask);
  mask.Write(fWriter);
}

void wz_mask_writer::VisitClip(const wz_mask_clip& mask) {
  Head(mask);
  mask.Write(fWriter);
}

void WriteMask(const wz_mask& mask, wz_structured_writer& writer) {
  wz_mask_writer visitor(writer);
  mask.Accept(visitor);
}

bool ReadMask(wz_mask_ref& holder, wz_structured_reader& reader, uint32 kind) {
  dng_utf8_string what;
  if (!reader.GetString("What", what)) return false;
  if (kind != kWZMaskAnyKind && (kind > kWZMaskCombine || !what.Matches(wz_mask_kind_name(kind)))) return false;
  try {
    wz_mask* read = nullptr;
    if (what.Matches(wz_mask_kind_name(kWZMaskPolygon)))
      read = wz_mask_polygon::Read(reader);
    else if (what.Matches(wz_mask_kind_name(kWZMaskEllipse)))
      read = wz_mask_ellipse::Read(reader);
    else if (what.Matches(wz_mask_kind_name(kWZMaskPaint)))
      read = wz_mask_paint::Read(reader);
    else if (what.Matches(wz_mask_kind_name(kWZMaskGradient)))
      read = wz_mask_gradient::Read(reader);
    else if (what.Matches(wz_mask_kind_name(kWZMaskClip)))
      read = wz_mask_clip::Read(reader);
    holder.Reset(read);
  } catch (const dng_exception&) {
    return false;
  }
  if (!holder) return true;
  real64 value = 0.0;
  bool erase = false;
  if (reader.GetRealInRange("MaskValue", value, -1.0, 1.0, true))
    holder->SetMaskValue(value);
  else if (reader.GetBoolean("Erase", erase) && erase)
    holder->SetMaskValue(0.0);
  return true;
}
