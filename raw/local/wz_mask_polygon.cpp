/*
 * Compares, copies, fingerprints and stores polygon corners. In settings the corners form an array
 * of numbered items, and scope objects held in unique_ptrs stand for the open array and the open
 * item. Their lifetimes therefore decide the nesting, both when writing and when reading.
 */
#include "raw/local/wz_mask_polygon.h"

#include <memory>

#include "dng/foundation/dng_exception.h"
#include "raw/local/wz_structured_reader.h"

int32 wz_mask_polygon::CompareSameKind(const wz_mask& other) const {
  const auto& b = static_cast<const wz_mask_polygon&>(other).fPoints;
  if (int32 c = wz_compare_values(fPoints.size(), b.size())) return c;
  for (size_t i = 0; i < fPoints.size(); ++i) {
    if (int32 c = wz_compare_values(fPoints[i].h, b[i].h)) return c;
    if (int32 c = wz_compare_values(fPoints[i].v, b[i].v)) return c;
  }
  return 0;
}

wz_mask* wz_mask_polygon::Clone() const {
  auto m = std::make_unique<wz_mask_polygon>();
  m->CopyBaseFrom(*this);
  m->fPoints = fPoints;
  return m.release();
}

void wz_mask_polygon::AddToFingerprint(dng_md5_printer& printer, bool includeLabel) const {
  AddLabel(printer, includeLabel);
  for (const dng_point_real64& p : fPoints) {
    wz_print_real64(printer, p.h);
    wz_print_real64(printer, p.v);
  }
}

void wz_mask_polygon::Write(wz_structured_writer& writer) const {
  const std::unique_ptr<wz_structured_pop> array = writer.BeginArray("Points");
  for (size_t i = 0; i < fPoints.size(); ++i) {
    // Items count from 1, so point 0 becomes item 1. The scope object dies at the end of each
    // pass, ahead of the next item and of the array.
    const std::unique_ptr<wz_structured_pop> item = writer.BeginArrayItem(uint32(i + 1));
    writer.SetReal("X", fPoints[i].h);
    writer.SetReal("Y", fPoints[i].v);
  }
}

wz_mask_polygon* wz_mask_polygon::Read(wz_structured_reader& reader) {
  auto m = std::make_unique<wz_mask_polygon>();
  // Destroyed in reverse order, so item goes before array even when a throw leaves the loop.
  std::unique_ptr<wz_structured_pop> array, item;
  reader.BeginArray("Points", array);
  const uint32 count = reader.CountArrayItems();
  for (uint32 i = 1; i <= count; ++i) {
    if (!reader.BeginArrayItem(i, item)) dng_throw_bad_format("Could not push point entry");
    real64 x = 0.0, y = 0.0;
    if (!reader.GetReal("X", x) || !reader.GetReal("Y", y)) dng_throw_bad_format("Could not read point coordinates");
    m->Append(dng_point_real64(wz_limit_mask_coordinate(y), wz_limit_mask_coordinate(x)));
    // Lets go of this item before the next one is begun.
    item.reset();
  }
  return m.release();
}
