/*
 * Repairs defective Bayer samples in two ways: one opcode finds them by a marker value, the other
 * works from a list of points and rectangles. The marker opcode reads only the source and writes
 * means to the destination. The list opcode repairs the source buffer in place, points first and
 * rectangles second, then copies the result out, because rectangle repairs may read points that
 * were bad. Isolated defects get an estimate taken along the smoothest directions, while crowded
 * ones get a plain mean of the nearest usable ring. The point searches rely on the set being
 * sorted, which both list constructors do.
 */
#include "dng/foundation/dng_bad_pixels.h"

#include <algorithm>
#include <cstdlib>

#include "dng/foundation/dng_exception.h"
#include "dng/foundation/dng_pixel_buffer.h"
#include "dng/foundation/dng_stream.h"
#include "dng/foundation/dng_tag_types.h"

dng_opcode_FixBadPixelsConstant::dng_opcode_FixBadPixelsConstant(uint32 constant, uint32 bayerPhase)
    : dng_filter_opcode(dngOpcode_FixBadPixelsConstant, dngVersion_1_3_0_0, 0),
      fConstant(constant),
      fBayerPhase(bayerPhase) {}

dng_opcode_FixBadPixelsConstant::dng_opcode_FixBadPixelsConstant(dng_stream& stream)
    : dng_filter_opcode(dngOpcode_FixBadPixelsConstant, stream) {
  // The payload is exactly two 32-bit words, so any count other than 8 is rejected before they are
  // read.
  if (stream.ReadUInt32() != 8) dng_throw_bad_format("bad-pixel constant byte count");
  fConstant = stream.ReadUInt32();
  fBayerPhase = stream.ReadUInt32();
}

void dng_opcode_FixBadPixelsConstant::PutData(dng_stream& stream) const {
  // Must mirror the stream constructor: the count covers the two words after it and not itself.
  stream.WriteUInt32(8);
  stream.WriteUInt32(fConstant);
  stream.WriteUInt32(fBayerPhase);
}

dng_int_rect dng_opcode_FixBadPixelsConstant::SrcArea(const dng_int_rect& dstArea, const dng_int_rect&) {
  // The farthest neighbour read is two rows or two columns away, so a tile (0, 0, 10, 10) needs
  // source (-2, -2, 12, 12).
  return dng_int_rect(dstArea.t - 2, dstArea.l - 2, dstArea.b + 2, dstArea.r + 2);
}

void dng_opcode_FixBadPixelsConstant::Prepare(dng_negative&, uint32, const dng_int_point&, const dng_int_rect&,
                                              uint32 imagePlanes, uint32 bufferPixelType, dng_memory_allocator&) {
  // ProcessArea reads plane 0 through uint16 pointers, so any other layout has to be refused
  // before the first tile.
  if (imagePlanes != 1 || bufferPixelType != ttShort) dng_throw_bad_format("bad pixels need one 16-bit plane");
}

void dng_opcode_FixBadPixelsConstant::ProcessArea(dng_negative&, uint32, dng_pixel_buffer& srcBuffer,
                                                  dng_pixel_buffer& dstBuffer, const dng_int_rect& dstArea,
                                                  const dng_int_rect&) {
  // Copying first means the loop only has to write repaired pixels. Neighbours are still read from
  // srcBuffer, so a repaired value never feeds another repair and the scan order does not matter.
  dstBuffer.CopyArea(srcBuffer, dstArea, 0, 0, 1);
  const uint16 constant = static_cast<uint16>(fConstant);
  for (int32 row = dstArea.t; row < dstArea.b; ++row) {
    const uint16* s = srcBuffer.ConstPixel_T<uint16>(row, dstArea.l);
    uint16* d = dstBuffer.DirtyPixel_T<uint16>(row, dstArea.l);
    const int32 rs = srcBuffer.fRowStep, cs = srcBuffer.fColStep;
    for (int32 col = dstArea.l; col < dstArea.r; ++col, s += cs, d += dstBuffer.fColStep) {
      if (*s != constant) continue;
      uint32 neighbours[4];
      // The four diagonal neighbours of a green pixel are green too. From red or blue a diagonal
      // step lands on the other of the two, so those pixels step two rows or two columns, which
      // keeps both parities and hence the colour.
      if (dng_bad_pixel_is_green(row, col, fBayerPhase)) {
        neighbours[0] = s[-rs - cs];
        neighbours[1] = s[-rs + cs];
        neighbours[2] = s[rs - cs];
        neighbours[3] = s[rs + cs];
      } else {
        neighbours[0] = s[-2 * rs];
        neighbours[1] = s[2 * rs];
        neighbours[2] = s[-2 * cs];
        neighbours[3] = s[2 * cs];
      }
      uint32 sum = 0, count = 0;
      for (uint32 n : neighbours) {
        // Neighbours that carry the marker are bad themselves and would pull the mean towards the
        // marker value.
        if (n == constant) continue;
        sum += n;
        ++count;
      }
      // Adding count / 2 rounds to nearest: neighbours 10, 11 and 13 with one marker give (34 + 1)
      // / 3 = 11. With no good neighbour the pixel keeps the marker copied earlier, which also
      // avoids a division by zero.
      if (count > 0) *d = static_cast<uint16>((sum + count / 2) / count);
    }
  }
}

// ---------------------------------------------------------------- the set

namespace {

// Rectangles are half-open, so two that merely share an edge do not meet.
bool Meets(const dng_int_rect& a, const dng_int_rect& b) { return dng_int_rect_intersection(a, b).NotEmpty(); }

dng_int_rect Grow(const dng_int_rect& r, int32 n) { return dng_int_rect(r.t - n, r.l - n, r.b + n, r.r + n); }

bool Inside(const dng_int_rect& r, const dng_int_point& p) {
  return p.v >= r.t && p.v < r.b && p.h >= r.l && p.h < r.r;
}

// Row and column step from the pixel under repair. A step of (0, 0) would be that pixel itself, so
// it is free to serve as the end mark of a ring.
struct Offset {
  int8_t v, h;
};

}  // namespace

void dng_bad_pixel_set::Sort() {
  // Points go by row, then column. The searches below walk outwards from an index and stop at the
  // first row out of reach, so with unsorted points they would miss neighbours.
  std::stable_sort(fPoints.begin(), fPoints.end(),
                   [](const dng_int_point& a, const dng_int_point& b) { return a.v != b.v ? a.v < b.v : a.h < b.h; });
  std::stable_sort(fRects.begin(), fRects.end(), [](const dng_int_rect& a, const dng_int_rect& b) {
    if (a.t != b.t) return a.t < b.t;
    if (a.l != b.l) return a.l < b.l;
    if (a.b != b.b) return a.b < b.b;
    return a.r < b.r;
  });
}

// Tests the 5 x 5 square around the point, the reach of the isolated-pixel estimate, for other
// defects. With a point at (10, 10), one at (12, 12) breaks the isolation and one at (10, 13) does
// not. A duplicate entry also counts as a neighbour, so both copies are treated as clustered.
bool dng_bad_pixel_set::IsPointIsolated(uint32 index) const {
  const dng_int_point p = fPoints[index];
  const auto near = [&](const dng_int_point& q) { return std::abs(int64(q.h) - p.h) < 3; };
  // Widening to 64 bits keeps the row limits from overflowing for coordinates near the ends of the
  // int32 range.
  for (uint32 j = index; j-- > 0 && int64(fPoints[j].v) >= int64(p.v) - 2;)
    if (near(fPoints[j])) return false;
  for (uint32 j = index + 1; j < fPoints.size() && int64(fPoints[j].v) <= int64(p.v) + 2; ++j)
    if (near(fPoints[j])) return false;
  // The bottom and right edges are exclusive, hence + 3 to include the second row and column
  // beyond the point.
  const dng_int_rect square(p.v - 2, p.h - 2, p.v + 3, p.h + 3);
  for (const dng_int_rect& r : fRects)
    if (Meets(square, r)) return false;
  return true;
}

bool dng_bad_pixel_set::IsRectIsolated(uint32 index) const {
  // Four is the largest step in the column tables. Only other rectangles are tested, since
  // ProcessArea has already repaired the points nearby when it asks. The same rectangle listed
  // twice is not isolated.
  const dng_int_rect grown = Grow(fRects[index], 4);
  for (uint32 j = 0; j < fRects.size(); ++j)
    if (j != index && Meets(grown, fRects[j])) return false;
  return true;
}

// Tells whether a pixel may serve as a source: within bounds, not in the point list and not in a
// listed rectangle. Points stay excluded even after their repair, so clustered results do not
// depend on the order in which points are handled.
bool dng_bad_pixel_set::IsPointValid(const dng_int_rect& bounds, uint32 index, const dng_int_point& pixel) const {
  if (!Inside(bounds, pixel)) return false;
  if (index != ~0u) {
    // Walks back from the given index until the rows lie above the pixel, and the loop after it
    // walks forward until they lie below. A pixel is close to its point in the sorted list, so
    // both walks tend to be short. The entry at index itself is not compared, as the callers'
    // offsets are never (0, 0).
    for (uint32 j = std::min<uint32>(index, PointCount()); j-- > 0 && fPoints[j].v >= pixel.v;)
      if (fPoints[j] == pixel) return false;
    for (uint32 j = index + 1; j < fPoints.size() && fPoints[j].v <= pixel.v; ++j)
      if (fPoints[j] == pixel) return false;
  }
  for (const dng_int_rect& r : fRects)
    if (Inside(r, pixel)) return false;
  return true;
}

// ---------------------------------------------------------------- the list opcode

dng_opcode_FixBadPixelsList::dng_opcode_FixBadPixelsList(std::unique_ptr<dng_bad_pixel_set> badPixels,
                                                         uint32 bayerPhase)
    : dng_filter_opcode(dngOpcode_FixBadPixelsList, dngVersion_1_3_0_0, 0),
      fList(std::move(badPixels)),
      fBayerPhase(bayerPhase) {
  // A null set becomes an empty one, because the other methods dereference fList without a test.
  if (!fList) fList = std::make_unique<dng_bad_pixel_set>();
  fList->Sort();
}

dng_opcode_FixBadPixelsList::dng_opcode_FixBadPixelsList(dng_stream& stream)
    : dng_filter_opcode(dngOpcode_FixBadPixelsList, stream), fList(std::make_unique<dng_bad_pixel_set>()) {
  const uint32 byteCount = stream.ReadUInt32();
  fBayerPhase = stream.ReadUInt32();
  const uint32 points = stream.ReadUInt32();
  const uint32 rects = stream.ReadUInt32();
  // In 64 bits: 12 + 8 (P + 2 R) must not wrap onto the byte count, and the
  // entries must be present before they are stored.
  const uint64 expected = 12 + 8 * (uint64(points) + 2 * uint64(rects));
  // The comparison guards the unsigned subtraction, which would wrap to a huge remainder if the
  // position were past the end.
  const uint64 remaining = stream.Length() > stream.Position() ? stream.Length() - stream.Position() : 0;
  // The 12 bytes of phase and two counts are already consumed here, so only the entries have to
  // fit in the rest. Two points and one rectangle give 12 + 8 * (2 + 2) = 44. Checking before the
  // loops stops a forged count from driving huge allocations.
  if (expected != byteCount || expected - 12 > remaining) dng_throw_bad_format("bad-pixel list byte count");
  for (uint32 i = 0; i < points; ++i) {
    dng_int_point p;
    p.v = stream.ReadInt32();
    p.h = stream.ReadInt32();
    fList->AddPoint(p);
  }
  for (uint32 i = 0; i < rects; ++i) {
    dng_int_rect r;
    r.t = stream.ReadInt32();
    r.l = stream.ReadInt32();
    r.b = stream.ReadInt32();
    r.r = stream.ReadInt32();
    fList->AddRect(r);
  }
  // Entries may arrive in any order, and the neighbour searches need them sorted.
  fList->Sort();
}

void dng_opcode_FixBadPixelsList::PutData(dng_stream& stream) const {
  const uint32 points = fList->PointCount(), rects = fList->RectCount();
  stream.WriteUInt32(12 + 8 * (points + 2 * rects));
  stream.WriteUInt32(fBayerPhase);
  stream.WriteUInt32(points);
  stream.WriteUInt32(rects);
  for (uint32 i = 0; i < points; ++i) {
    // Coordinates are signed. The cast keeps their bit pattern, which ReadInt32 turns back into
    // the same value.
    stream.WriteUInt32(uint32(fList->Point(i).v));
    stream.WriteUInt32(uint32(fList->Point(i).h));
  }
  for (uint32 i = 0; i < rects; ++i) {
    const dng_int_rect& r = fList->Rect(i);
    for (int32 x : {r.t, r.l, r.b, r.r}) stream.WriteUInt32(uint32(x));
  }
}

dng_int_rect dng_opcode_FixBadPixelsList::SrcArea(const dng_int_rect& dstArea, const dng_int_rect&) {
  // Points read up to 2 pixels away and rectangles up to 4. With both present the margins add to
  // 6: a rectangle pixel may read a point 4 away, which must first be repaired from pixels 2
  // further out. The bits do not overlap, so the OR is a sum.
  const int32 m = (fList->PointCount() ? 2 : 0) | (fList->RectCount() ? 4 : 0);
  return Grow(dstArea, m);
}

void dng_opcode_FixBadPixelsList::Prepare(dng_negative&, uint32, const dng_int_point&, const dng_int_rect&,
                                          uint32 imagePlanes, uint32 bufferPixelType, dng_memory_allocator&) {
  if (imagePlanes != 1 || bufferPixelType != ttShort) dng_throw_bad_format("bad pixels need one 16-bit plane");
}

void dng_opcode_FixBadPixelsList::ProcessArea(dng_negative&, uint32, dng_pixel_buffer& srcBuffer,
                                              dng_pixel_buffer& dstBuffer, const dng_int_rect& dstArea,
                                              const dng_int_rect& imageBounds) {
  const dng_int_rect& B = imageBounds;
  // With rectangles present, points just outside the tile are repaired as well, because rectangle
  // repairs near the tile edge read them.
  const dng_int_rect pointArea = fList->RectCount() ? Grow(dstArea, 4) : dstArea;
  bool fixedPoint = false;
  for (uint32 i = 0; i < fList->PointCount(); ++i) {
    const dng_int_point p = fList->Point(i);
    if (!Inside(pointArea, p)) continue;
    // The directional estimate reads two pixels every way without a bounds test, so it needs that
    // margin inside the image. For bounds 0 to 100 it takes rows 2 to 97; points nearer the edge
    // use the ring mean, which tests each neighbour.
    const bool inner = p.v >= B.t + 2 && p.h >= B.l + 2 && p.v < B.b - 2 && p.h < B.r - 2;
    if (inner && fList->IsPointIsolated(i)) {
      FixIsolatedPixel(srcBuffer, p);
    } else {
      FixClusteredPixel(srcBuffer, i, B);
    }
    fixedPoint = true;
  }
  if (fList->RectCount()) {
    // The padding beyond the image edge was filled before the points were repaired and may repeat
    // their bad values. It is rebuilt with period 2, which preserves the Bayer colours, since the
    // column and row repairs may read it.
    if (fixedPoint) srcBuffer.RepeatSubArea(B, 2, 2);
    for (uint32 i = 0; i < fList->RectCount(); ++i) {
      const dng_int_rect& r = fList->Rect(i);
      // Only the part inside the tile is repaired, but the tests below look at the whole
      // rectangle. A wide defect that the tile edge clips to one column must not pass for a single
      // column.
      const dng_int_rect c = dng_int_rect_intersection(r, dstArea);
      if (c.IsEmpty()) continue;
      // The column scheme uses the pixels two columns to each side as its limits, so both must lie
      // in the image. A single-pixel rectangle that meets this test is handled as a column, not as
      // a row.
      if (fList->IsRectIsolated(i) && r.Width() == 1 && r.l >= B.l + 2 && r.r <= B.r - 2) {
        FixSingleColumn(srcBuffer, c);
      } else if (fList->IsRectIsolated(i) && r.Height() == 1 && r.t >= B.t + 2 && r.b <= B.b - 2) {
        FixSingleRow(srcBuffer, c);
      } else {
        FixClusteredRect(srcBuffer, c, B);
      }
    }
  }
  // Copied last, as the repairs were made in srcBuffer.
  dstBuffer.CopyArea(srcBuffer, dstArea, 0, 0, 1);
}

namespace {

// A ring is used for a green pixel, or when its first offset has an even
// row offset.
template <size_t N, typename Usable>
bool RingAverage(dng_pixel_buffer& buffer, const dng_int_point& p, bool green, const Offset (*rings)[N],
                 size_t ringCount, Usable&& usable) {
  // Rings are tried in table order and the first with a usable pixel settles the value, so farther
  // pixels never dilute nearer ones. If none has any, the pixel stays as it was and the result is
  // false.
  for (size_t k = 0; k < ringCount; ++k) {
    const Offset* ring = rings[k];
    // An odd row offset here goes with an odd column offset, which leads from red to blue or back.
    if (!green && (ring[0].v & 1)) continue;
    uint32 sum = 0, count = 0;
    // Short rings are padded with (0, 0), which ends them before N.
    for (size_t j = 0; j < N && (ring[j].v || ring[j].h); ++j) {
      const dng_int_point q(p.v + ring[j].v, p.h + ring[j].h);
      if (!usable(q)) continue;
      sum += *buffer.ConstPixel_T<uint16>(q.v, q.h);
      ++count;
    }
    if (count) {
      *buffer.DirtyPixel_T<uint16>(p.v, p.h) = static_cast<uint16>((sum + count / 2) / count);
      return true;
    }
  }
  return false;
}

// Rings run from nearest to farthest, with squared distances 2, 4, 8, 10, 16, 18, 20 and 32. The
// first three stay within 2 pixels and the full set within 4, which are the margins SrcArea asks
// for. Rows with four offsets are zero-filled by the initializer, and that gives them their end
// mark.
constexpr Offset kRings[8][8] = {{{-1, 1}, {-1, -1}, {1, -1}, {1, 1}},
                                 {{-2, 0}, {2, 0}, {0, -2}, {0, 2}},
                                 {{-2, -2}, {-2, 2}, {2, -2}, {2, 2}},
                                 {{-1, -3}, {-3, -1}, {1, -3}, {3, -1}, {-1, 3}, {-3, 1}, {1, 3}, {3, 1}},
                                 {{-4, 0}, {4, 0}, {0, -4}, {0, 4}},
                                 {{-3, -3}, {-3, 3}, {3, -3}, {3, 3}},
                                 {{-2, -4}, {-4, -2}, {2, -4}, {4, -2}, {-2, 4}, {-4, 2}, {2, 4}, {4, 2}},
                                 {{-4, -4}, {-4, 4}, {4, -4}, {4, 4}}};

// Gradient pairs (a, b)-(c, d) and the estimate of one direction.
struct Direction {
  // Each pair holds two (row, column) offsets from the bad pixel. The absolute differences of the
  // pairs add up to the gradient, so a small sum means the image changes little along that
  // direction.
  int8_t pairs[8][4];
  uint8_t pairCount;
  // The two pixels, on opposite sides of the bad one, whose values this direction contributes.
  int8_t estimate[2][2];
  bool withDetail;  // green column scheme: the estimate gains 2 b
};

// Vertical, falling diagonal, horizontal and rising diagonal. Both pixels of a pair differ by even
// steps and so share a colour, and the estimates sit at even offsets, which gives the colour of
// the bad pixel. No entry reads the bad pixel itself.
constexpr Direction kIsolatedRB[4] = {{{{-1, 1, 1, 1},
                                        {-1, -1, 1, -1},
                                        {0, 1, 2, 1},
                                        {-2, 1, 0, 1},
                                        {0, -1, 2, -1},
                                        {-2, -1, 0, -1},
                                        {-1, 0, 1, 0},
                                        {-2, 0, 2, 0}},
                                       8,
                                       {{-2, 0}, {2, 0}},
                                       false},
                                      {{{0, -1, 2, 1},
                                        {-1, 0, 1, 2},
                                        {-1, -2, 1, 0},
                                        {-2, -1, 0, 1},
                                        {0, -2, 2, 0},
                                        {-2, 0, 0, 2},
                                        {-1, -1, 1, 1},
                                        {-2, -2, 2, 2}},
                                       8,
                                       {{-2, -2}, {2, 2}},
                                       false},
                                      {{{0, -1, 0, 1},
                                        {0, -2, 0, 2},
                                        {1, -1, 1, 1},
                                        {-1, -1, -1, 1},
                                        {1, 0, 1, 2},
                                        {1, -2, 1, 0},
                                        {-1, 0, -1, 2},
                                        {-1, -2, -1, 0}},
                                       8,
                                       {{0, -2}, {0, 2}},
                                       false},
                                      {{{0, 1, 2, -1},
                                        {-1, 0, 1, -2},
                                        {-1, 2, 1, 0},
                                        {-2, 1, 0, -1},
                                        {0, 2, 2, 0},
                                        {-2, 0, 0, -2},
                                        {-1, 1, 1, -1},
                                        {-2, 2, 2, -2}},
                                       8,
                                       {{-2, 2}, {2, -2}},
                                       false}};

// The same four directions around a green pixel. Its diagonal neighbours are green, so the
// diagonal estimates can use distance 1 instead of 2.
constexpr Direction kIsolatedG[4] = {
    {{{0, 1, 2, 1}, {-2, 1, 0, 1}, {0, -1, 2, -1}, {-1, 1, 1, 1}, {-2, -1, 0, -1}, {-2, 0, 2, 0}, {-1, -1, 1, -1}},
     7,
     {{-2, 0}, {2, 0}},
     false},
    {{{0, -1, 2, 1}, {-1, 0, 1, 2}, {-1, -2, 1, 0}, {-2, -1, 0, 1}, {0, -2, 2, 0}, {-2, 0, 0, 2}, {-1, -1, 1, 1}},
     7,
     {{-1, -1}, {1, 1}},
     false},
    {{{1, 0, 1, 2}, {-1, 0, -1, 2}, {1, -2, 1, 0}, {-1, -2, -1, 0}, {1, -1, 1, 1}, {-1, -1, -1, 1}, {0, -2, 0, 2}},
     7,
     {{0, -2}, {0, 2}},
     false},
    {{{0, 1, 2, -1}, {-1, 0, 1, -2}, {-1, 2, 1, 0}, {-2, 1, 0, -1}, {0, 2, 2, 0}, {-2, 0, 0, -2}, {-1, 1, 1, -1}},
     7,
     {{-1, 1}, {1, -1}},
     false}};

// Directions for a red or blue pixel in a bad column. There is no vertical one, and no column
// offset is 0, because the pixels above and below are bad as well. Steep and shallow slants across
// the column take its place.
constexpr Direction kColumnRB[7] = {
    {{{-1, -1, 3, 1}, {0, -1, 4, 1}, {-2, -1, 2, 1}, {-4, -1, 0, 1}, {-3, -1, 1, 1}, {-4, -2, 4, 2}},
     6,
     {{-4, -2}, {4, 2}},
     false},
    {{{0, -1, 2, 1}, {-2, -1, 0, 1}, {1, -1, 3, 1}, {-1, -1, 1, 1}, {-3, -1, -1, 1}, {-2, -2, 2, 2}},
     6,
     {{-2, -2}, {2, 2}},
     false},
    {{{-1, -1, 1, 3}, {0, -3, 2, 1}, {-1, -2, 1, 2}, {-2, -1, 0, 3}, {-1, -3, 1, 1}, {-2, -4, 2, 4}},
     6,
     {{-2, -4}, {2, 4}},
     false},
    {{{1, -2, 1, 2}, {-1, -2, -1, 2}, {1, -1, 1, 1}, {-1, -1, -1, 1}, {0, -2, 0, 2}}, 5, {{0, -2}, {0, 2}}, false},
    {{{0, 3, 2, -1}, {-1, 2, 1, -2}, {-2, 1, 0, -3}, {-1, 1, 1, -3}, {-1, 3, 1, -1}, {-2, 4, 2, -4}},
     6,
     {{-2, 4}, {2, -4}},
     false},
    {{{0, 1, 2, -1}, {-2, 1, 0, -1}, {1, 1, 3, -1}, {-1, 1, 1, -1}, {-3, 1, -1, -1}, {-2, 2, 2, -2}},
     6,
     {{-2, 2}, {2, -2}},
     false},
    {{{0, 1, 4, -1}, {-2, 1, 2, -1}, {-4, 1, 0, -1}, {-1, 1, 3, -1}, {-3, 1, 1, -1}, {-4, 2, 4, -2}},
     6,
     {{-4, 2}, {4, -2}},
     false}};

// The green counterpart. Its slanted estimates lie in odd columns, next to or three away from the
// bad one, so they gain the detail term; the horizontal estimate two columns away does not need
// it.
constexpr Direction kColumnG[7] = {
    {{{-2, -2, 1, -1}, {-3, -1, 3, 1}, {-3, 1, 0, 2}, {-2, -1, 4, 1}, {0, -2, 3, -1}, {-4, -1, 2, 1}, {-1, 1, 2, 2}},
     7,
     {{3, 1}, {-3, -1}},
     true},
    {{{-2, -1, 0, 1}, {0, -1, 2, 1}, {1, -1, 3, 1}, {-3, -1, -1, 1}, {-1, -1, 2, 2}, {-2, -2, 1, 1}, {-1, -1, 1, 1}},
     7,
     {{1, 1}, {-1, -1}},
     true},
    {{{0, -2, 1, 1}, {0, -4, 1, -1}, {-1, 1, 0, 4}, {-1, -1, 0, 2}, {-1, -3, 1, 3}, {-1, -2, 1, 4}, {-1, -4, 1, 2}},
     7,
     {{1, 3}, {-1, -3}},
     true},
    {{{2, -1, 2, 1}, {0, -2, 0, 2}, {0, -2, 0, 2}, {0, -1, 0, 1}, {-2, -1, -2, 1}, {1, -1, 1, 1}, {-1, -1, -1, 1}},
     7,
     {{0, -2}, {0, 2}},
     false},
    {{{-1, 2, 1, -4}, {-1, 4, 1, -2}, {0, 2, 1, -1}, {0, 4, 1, 1}, {-1, -1, 0, -4}, {-1, 1, 0, -2}, {-1, 3, 1, -3}},
     7,
     {{-1, 3}, {1, -3}},
     true},
    {{{-1, 1, 2, -2}, {0, 1, 2, -1}, {-2, 1, 0, -1}, {1, 1, 3, -1}, {-3, 1, -1, -1}, {-2, 2, 1, -1}, {-1, 1, 1, -1}},
     7,
     {{1, -1}, {-1, 1}},
     true},
    {{{-2, 1, 4, -1}, {-4, 1, 2, -1}, {0, 2, 3, 1}, {-1, -1, 2, -2}, {-2, 2, 1, 1}, {-3, -1, 0, -2}, {-3, 1, 3, -1}},
     7,
     {{3, -1}, {-3, 1}},
     true}};

// The gradient-directed estimate at p: directions within 1.5 times the
// smallest gradient contribute their estimate pairs.
template <size_t N>
int64 DirectedEstimate(const dng_pixel_buffer& buffer, const dng_int_point& p, const Direction (&dirs)[N],
                       int64 detail) {
  const auto X = [&](int32 a, int32 b) -> int64 { return *buffer.ConstPixel_T<uint16>(p.v + a, p.h + b); };
  uint32 gradient[N];
  for (size_t d = 0; d < N; ++d) {
    uint32 g = 0;
    for (uint32 k = 0; k < dirs[d].pairCount; ++k) {
      const int8_t* q = dirs[d].pairs[k];
      g += static_cast<uint32>(std::abs(X(q[0], q[1]) - X(q[2], q[3])));
    }
    gradient[d] = g;
  }
  // Gradients 100, 140, 160 and 400 give a threshold of 150, so the first two directions are
  // averaged. The smallest gradient always passes, even when it is 0, so count is at least 2 at
  // the division.
  const uint32 threshold = (3 * *std::min_element(gradient, gradient + N)) >> 1;
  int64 sum = 0, count = 0;
  for (size_t d = 0; d < N; ++d) {
    if (gradient[d] > threshold) continue;
    sum += X(dirs[d].estimate[0][0], dirs[d].estimate[0][1]) + X(dirs[d].estimate[1][0], dirs[d].estimate[1][1]);
    // Twice, because each of the two estimate pixels is shifted by the detail.
    if (dirs[d].withDetail) sum += 2 * detail;
    count += 2;
  }
  // A detail term can make the sum negative: signed division, then the
  // caller's range.
  return sum >= 0 ? (sum + count / 2) / count : -((-sum + count / 2) / count);
}

}  // namespace

void dng_opcode_FixBadPixelsList::FixIsolatedPixel(dng_pixel_buffer& buffer, const dng_int_point& p) {
  const int64 value =
      IsGreen(p.v, p.h) ? DirectedEstimate(buffer, p, kIsolatedG, 0) : DirectedEstimate(buffer, p, kIsolatedRB, 0);
  *buffer.DirtyPixel_T<uint16>(p.v, p.h) = static_cast<uint16>(std::clamp<int64>(value, 0, 65535));
}

void dng_opcode_FixBadPixelsList::FixClusteredPixel(dng_pixel_buffer& buffer, uint32 pointIndex,
                                                    const dng_int_rect& imageBounds) {
  const dng_int_point p = fList->Point(pointIndex);
  // Three rings keep the reads within the 2-pixel margin of points. When they hold no valid pixel,
  // the bad value remains.
  RingAverage(buffer, p, IsGreen(p.v, p.h), kRings, 3,
              [&](const dng_int_point& q) { return fList->IsPointValid(imageBounds, pointIndex, q); });
}

void dng_opcode_FixBadPixelsList::FixClusteredRect(dng_pixel_buffer& buffer, const dng_int_rect& badRect,
                                                   const dng_int_rect& imageBounds) {
  for (int32 row = badRect.t; row < badRect.b; ++row)
    for (int32 col = badRect.l; col < badRect.r; ++col) {
      const dng_int_point p(row, col);
      // Passing ~0u lets listed points serve as sources, as they have been repaired by now. Pixels
      // in any rectangle stay excluded, including those this loop has already filled.
      RingAverage(buffer, p, IsGreen(row, col), kRings, 8,
                  [&](const dng_int_point& q) { return fList->IsPointValid(imageBounds, ~0u, q); });
    }
}

// Neither the tables nor the sums below read the column under repair, so the rows are independent
// and clipping the column to a tile does not alter the values.
void dng_opcode_FixBadPixelsList::FixSingleColumn(dng_pixel_buffer& buffer, const dng_int_rect& badRect) {
  for (int32 row = badRect.t; row < badRect.b; ++row) {
    const dng_int_point p(row, badRect.l);
    const auto X = [&](int32 a, int32 b) -> int64 { return *buffer.ConstPixel_T<uint16>(p.v + a, p.h + b); };
    int64 lo, hi, value;
    if (IsGreen(p.v, p.h)) {
      // Weighs even columns against odd ones with totals of 32 each, plus 16 for rounding. A flat
      // area gives 16 >> 5 = 0. With 110 in the even columns and 100 in the odd ones, 320 + 16
      // shifts down to 10, the amount that lifts an odd-column estimate to the level of the bad
      // column.
      const int64 raw = 4 * (X(2, 2) + X(2, -2) + X(-2, 2) + X(-2, -2)) + 8 * (X(0, -2) + X(0, 2)) + 16 -
                        3 * (X(1, 1) + X(1, 3) + X(1, -1) + X(1, -3) + X(-1, 1) + X(-1, 3) + X(-1, -1) + X(-1, -3)) -
                        (X(3, 3) + X(-3, 3) + X(3, -3) + X(-3, -3)) - (X(3, 1) + X(3, -1) + X(-3, 1) + X(-3, -1));
      const int64 detail = raw >> 5;  // arithmetic
      value = DirectedEstimate(buffer, p, kColumnG, detail);
      const int64 d[4] = {X(1, 1), X(1, -1), X(-1, 1), X(-1, -1)};
      // The result is held between the extremes of the four diagonal neighbours, shifted by the
      // same detail, so that a far or slanted estimate cannot overshoot them. Clamping the limits
      // also guarantees that the final cast fits 16 bits.
      lo = std::clamp<int64>(detail + *std::min_element(d, d + 4), 0, 65535);
      hi = std::clamp<int64>(detail + *std::max_element(d, d + 4), 0, 65535);
    } else {
      value = DirectedEstimate(buffer, p, kColumnRB, 0);
      // Red and blue are held between the nearest pixels of their colour to the left and right.
      lo = std::min(X(0, -2), X(0, 2));
      hi = std::max(X(0, -2), X(0, 2));
    }
    value = std::max(std::min(value, hi), lo);
    *buffer.DirtyPixel_T<uint16>(p.v, p.h) = static_cast<uint16>(value);
  }
}

void dng_opcode_FixBadPixelsList::FixSingleRow(dng_pixel_buffer& buffer, const dng_int_rect& badRect) {
  // Swapping the steps makes a view of the same samples with rows and columns exchanged, so the
  // column repair writes straight into the caller's buffer. A bad row (5, 10, 6, 20) becomes the
  // column (10, 5, 20, 6). Green depends only on row + column, so the exchange does not change the
  // colour test.
  dng_pixel_buffer transposed = buffer;
  transposed.fArea = dng_int_rect(buffer.fArea.l, buffer.fArea.t, buffer.fArea.r, buffer.fArea.b);
  std::swap(transposed.fRowStep, transposed.fColStep);
  FixSingleColumn(transposed, dng_int_rect(badRect.l, badRect.t, badRect.r, badRect.b));
}
