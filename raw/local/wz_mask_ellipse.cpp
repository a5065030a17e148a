/*
 * Compares, copies, fingerprints and stores an ellipse mask. The geometry and the two mask values
 * are handled field by field, so a new field needs its own line in Clone, AddToFingerprint, Write
 * and Read. Write and Read use the same seven setting names, and Read limits the geometry before
 * it goes into the mask, so numbers outside those limits come back changed.
 */
#include "raw/local/wz_mask_ellipse.h"

#include <algorithm>
#include <memory>

#include "dng/foundation/dng_exception.h"
#include "raw/local/wz_structured_reader.h"

// The cast is unchecked, so other must be a wz_mask_ellipse. The first pair that differs decides:
// with equal centres, RadiusH is settled before either mask value is looked at.
int32 wz_mask_ellipse::CompareSameKind(const wz_mask& other) const {
  const auto& b = static_cast<const wz_mask_ellipse&>(other);
  const wz_ellipse &e = fEllipse, &f = b.fEllipse;
  for (const auto& [x, y] : {std::pair(e.CenterH(), f.CenterH()), std::pair(e.CenterV(), f.CenterV()),
                             std::pair(e.RadiusH(), f.RadiusH()), std::pair(e.RadiusV(), f.RadiusV()),
                             std::pair(fCenterValue, b.fCenterValue), std::pair(fPerimeterValue, b.fPerimeterValue)}) {
    if (int32 c = wz_compare_values(x, y)) return c;
  }
  return 0;
}

wz_mask* wz_mask_ellipse::Clone() const {
  auto m = std::make_unique<wz_mask_ellipse>();
  m->CopyBaseFrom(*this);
  m->fEllipse = fEllipse;
  m->fCenterValue = fCenterValue;
  m->fPerimeterValue = fPerimeterValue;
  return m.release();
}

void wz_mask_ellipse::AddToFingerprint(dng_md5_printer& printer, bool includeLabel) const {
  AddLabel(printer, includeLabel);
  for (real64 v : {fEllipse.CenterH(), fEllipse.CenterV(), fEllipse.RadiusH(), fEllipse.RadiusV(), fEllipse.Tilt(),
                   fCenterValue, fPerimeterValue})
    wz_print_real64(printer, v);
}

void wz_mask_ellipse::Write(wz_structured_writer& writer) const {
  writer.SetReal("X", fEllipse.CenterH());
  writer.SetReal("Y", fEllipse.CenterV());
  writer.SetReal("SizeX", fEllipse.RadiusH());
  writer.SetReal("SizeY", fEllipse.RadiusV());
  writer.SetReal("Alpha", fEllipse.Tilt());
  writer.SetReal("CenterValue", fCenterValue);
  writer.SetReal("PerimeterValue", fPerimeterValue);
}

wz_mask_ellipse* wz_mask_ellipse::Read(wz_structured_reader& reader) {
  real64 x = 0.0, y = 0.0, sx = 0.0, sy = 0.0, alpha = 0.0, center = 0.0, perimeter = 0.0;
  if (!reader.GetReal("X", x) || !reader.GetReal("Y", y)) dng_throw_bad_format("Could not read ellipse center");
  if (!reader.GetReal("SizeX", sx) || !reader.GetReal("SizeY", sy)) dng_throw_bad_format("Could not read ellipse size");
  if (!reader.GetReal("Alpha", alpha)) dng_throw_bad_format("Could not read ellipse alpha");
  if (!reader.GetReal("CenterValue", center)) dng_throw_bad_format("Could not read ellipse center value");
  if (!reader.GetReal("PerimeterValue", perimeter)) dng_throw_bad_format("Could not read ellipse perimeter value");
  auto m = std::make_unique<wz_mask_ellipse>();
  // wz_ellipse takes v before h, so y and sy go ahead of x and sx. The tilt is clamped to -1..1,
  // for example 1.5 becomes 1.0, while the centre and perimeter values are kept as read.
  m->fEllipse = wz_ellipse(wz_limit_mask_coordinate(y), wz_limit_mask_coordinate(x), wz_limit_mask_radius(sy),
                           wz_limit_mask_radius(sx), std::clamp(alpha, -1.0, 1.0));
  m->fCenterValue = center;
  m->fPerimeterValue = perimeter;
  return m.release();
}
