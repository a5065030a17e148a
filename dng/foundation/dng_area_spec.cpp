#include "dng/foundation/dng_area_spec.h"

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_stream.h"

void dng_area_spec::ReadData(dng_stream& stream) {
  fArea.t = stream.ReadInt32();
  fArea.l = stream.ReadInt32();
  fArea.b = stream.ReadInt32();
  fArea.r = stream.ReadInt32();
  fPlane = stream.ReadUInt32();
  fPlanes = stream.ReadUInt32();
  fRowPitch = stream.ReadUInt32();
  fColPitch = stream.ReadUInt32();
  if (fPlanes == 0 || fRowPitch == 0 || fColPitch == 0) dng_throw_bad_format("Invalid opcode area");
  if (fArea.IsEmpty() && (fRowPitch != 1 || fColPitch != 1)) dng_throw_bad_format("Invalid opcode area");
  // A pitch beyond the area names one line at most; refusing it keeps the
  // walks over the area short and their counters within range.
  if (!fArea.IsEmpty() && (int64(fRowPitch) > int64(fArea.b) - fArea.t || int64(fColPitch) > int64(fArea.r) - fArea.l))
    dng_throw_bad_format("Invalid opcode area");
}

void dng_area_spec::PutData(dng_stream& stream) const {
  stream.WriteUInt32(static_cast<uint32>(fArea.t));
  stream.WriteUInt32(static_cast<uint32>(fArea.l));
  stream.WriteUInt32(static_cast<uint32>(fArea.b));
  stream.WriteUInt32(static_cast<uint32>(fArea.r));
  stream.WriteUInt32(fPlane);
  stream.WriteUInt32(fPlanes);
  stream.WriteUInt32(fRowPitch);
  stream.WriteUInt32(fColPitch);
}

namespace {

// The first grid line at or after `from`, and the last grid line before
// `end`, for a grid anchored at `anchor`; 64-bit so that a huge pitch
// cannot wrap to a line outside the overlap. Empty when none lies between.
bool GridSpan(int64 anchor, int64 pitch, int64 from, int64 end, int64& first, int64& last) {
  first = anchor + pitch * ((from - anchor + pitch - 1) / pitch);
  if (first >= end) return false;
  last = first + pitch * ((end - first - 1) / pitch) + 1;
  return true;
}

}  // namespace

dng_int_rect dng_area_spec::Overlap(const dng_int_rect& tile) const {
  if (fArea.IsEmpty()) return tile;
  const dng_int_rect overlap = dng_int_rect_intersection(fArea, tile);
  if (overlap.IsEmpty()) return dng_int_rect();
  int64 top = 0, bottom = 0, left = 0, right = 0;
  if (!GridSpan(fArea.t, fRowPitch ? fRowPitch : 1, overlap.t, overlap.b, top, bottom) ||
      !GridSpan(fArea.l, fColPitch ? fColPitch : 1, overlap.l, overlap.r, left, right)) {
    return dng_int_rect();
  }
  return dng_int_rect(static_cast<int32>(top), static_cast<int32>(left), static_cast<int32>(bottom),
                      static_cast<int32>(right));
}
