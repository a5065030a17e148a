/*
 * Compares, copies, fingerprints and stores a gradient mask through its two end points. The four
 * coordinates go in one order throughout, zero point before full point and h before v, and the
 * names that Write sets are those that Read asks for. Read throws a bad-format error when a
 * coordinate is missing, before it allocates a mask.
 */
#include "raw/local/wz_mask_gradient.h"

#include <memory>

#include "dng/foundation/dng_exception.h"
#include "raw/local/wz_structured_reader.h"

int32 wz_mask_gradient::CompareSameKind(const wz_mask& other) const {
  const auto& b = static_cast<const wz_mask_gradient&>(other);
  if (int32 c = wz_compare_values(fZero.h, b.fZero.h)) return c;
  if (int32 c = wz_compare_values(fZero.v, b.fZero.v)) return c;
  if (int32 c = wz_compare_values(fFull.h, b.fFull.h)) return c;
  return wz_compare_values(fFull.v, b.fFull.v);
}

wz_mask* wz_mask_gradient::Clone() const {
  auto m = std::make_unique<wz_mask_gradient>();
  m->CopyBaseFrom(*this);
  m->fZero = fZero;
  m->fFull = fFull;
  // The caller takes over the raw pointer; until here the unique_ptr frees the copy if a step
  // throws.
  return m.release();
}

void wz_mask_gradient::AddToFingerprint(dng_md5_printer& printer, bool includeLabel) const {
  AddLabel(printer, includeLabel);
  for (real64 v : {fZero.h, fZero.v, fFull.h, fFull.v}) wz_print_real64(printer, v);
}

void wz_mask_gradient::Write(wz_structured_writer& writer) const {
  writer.SetReal("ZeroX", fZero.h);
  writer.SetReal("ZeroY", fZero.v);
  writer.SetReal("FullX", fFull.h);
  writer.SetReal("FullY", fFull.v);
}

wz_mask_gradient* wz_mask_gradient::Read(wz_structured_reader& reader) {
  real64 zx = 0.0, zy = 0.0, fx = 0.0, fy = 0.0;
  if (!reader.GetReal("ZeroX", zx) || !reader.GetReal("ZeroY", zy))
    dng_throw_bad_format("Could not read gradient zero point");
  if (!reader.GetReal("FullX", fx) || !reader.GetReal("FullY", fy))
    dng_throw_bad_format("Could not read gradient full point");
  auto m = std::make_unique<wz_mask_gradient>();
  // dng_point_real64 takes v first, so the Y settings come before the X ones.
  m->fZero = dng_point_real64(wz_limit_mask_coordinate(zy), wz_limit_mask_coordinate(zx));
  m->fFull = dng_point_real64(wz_limit_mask_coordinate(fy), wz_limit_mask_coordinate(fx));
  return m.release();
}
