// Regions as y-x banded rectangle lists. Every combination is one sweep
// down the bands of both operands and, within a band, one sweep across
// their spans; equal bands that touch are coalesced so that each region has
// exactly one list of rectangles.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "platform/WinError.h"
#include "platform/gdi/GdiState.h"

namespace kestrin::gdi {
namespace {

using RectIt = std::vector<RECT>::const_iterator;

// The partition point of [first, last) for a predicate that holds for a
// prefix expected to be short: doubling steps, then a binary search.
template <typename Predicate>
RectIt Gallop(RectIt first, RectIt last, Predicate holds) {
  std::ptrdiff_t step = 1;
  while (last - first > step && holds(first[step])) {
    first += step;
    step *= 2;
  }
  return std::partition_point(first, first + std::min(step + 1, last - first), holds);
}

// The end of the band that starts at `first`.
RectIt BandEnd(RectIt first, RectIt last) {
  return Gallop(first, last, [top = first->top](const RECT& r) { return r.top == top; });
}

// The first band whose bottom lies below y: a binary search whose steps
// compile to conditional moves, as point tests land anywhere.
RectIt FirstBandBelow(const std::vector<RECT>& rects, LONG y) {
  if (rects.empty()) return rects.end();
  const RECT* base = rects.data();
  for (std::size_t n = rects.size(); n > 1;) {
    const std::size_t half = n / 2;
    base = base[half].bottom <= y ? base + half : base;
    n -= half;
  }
  return rects.begin() + (base - rects.data()) + (base->bottom <= y ? 1 : 0);
}

bool Keeps(int op, bool a, bool b) {
  switch (op) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    default: return a && !b;  // RGN_DIFF
  }
}

// Builds a region band by band, extending the band above instead of adding
// one with the same spans right beneath it.
class BandWriter {
 public:
  explicit BandWriter(std::size_t expected) { out_.rects.reserve(expected); }

  void Open(LONG top, LONG bottom) {
    start_ = out_.rects.size();
    top_ = top;
    bottom_ = bottom;
  }
  void Span(LONG left, LONG right) { out_.rects.push_back(RECT{left, top_, right, bottom_}); }
  void Close() {
    const std::size_t count = out_.rects.size() - start_;
    if (count != 0 && count == start_ - previous_ && out_.rects[previous_].bottom == top_ &&
        std::equal(out_.rects.begin() + static_cast<std::ptrdiff_t>(previous_),
                   out_.rects.begin() + static_cast<std::ptrdiff_t>(start_),
                   out_.rects.begin() + static_cast<std::ptrdiff_t>(start_),
                   [](const RECT& x, const RECT& y) { return x.left == y.left && x.right == y.right; })) {
      out_.rects.resize(start_);
      for (std::size_t k = previous_; k < start_; ++k) out_.rects[k].bottom = bottom_;
      return;
    }
    if (count != 0) previous_ = start_;
  }
  void Spans(RectIt first, RectIt last) {
    for (RectIt r = first; r != last; ++r) Span(r->left, r->right);
  }
  // A whole band of another region, cut to [top, bottom).
  void Copy(RectIt first, RectIt last, LONG top, LONG bottom) {
    Open(top, bottom);
    Spans(first, last);
    Close();
  }
  // Whole bands of another region, as they stand.
  void CopyBands(RectIt first, RectIt last) {
    const RectIt firstEnd = BandEnd(first, last);
    Copy(first, firstEnd, first->top, first->bottom);  // it may extend the band above
    if (firstEnd == last) return;
    out_.rects.insert(out_.rects.end(), firstEnd, last);
    previous_ = out_.rects.size() - 1;
    while (previous_ > 0 && out_.rects[previous_ - 1].top == out_.rects.back().top) --previous_;
  }
  Region Take() { return std::move(out_); }

 private:
  Region out_;
  std::size_t previous_ = 0;  // the last band written
  std::size_t start_ = 0;     // the band being written
  LONG top_ = 0;
  LONG bottom_ = 0;
};

// The spans of one band of each operand (either may be empty), combined.
void SweepSpans(RectIt a, RectIt aEnd, RectIt b, RectIt bEnd, int op, BandWriter& out) {
  // Every span edge toggles its operand's coverage; a span of the result
  // runs from where the operation starts to hold to where it stops.
  bool inA = false, inB = false, inside = false;
  LONG start = 0;
  while (a != aEnd || b != bEnd) {
    const LONG xa = a == aEnd ? 0 : inA ? a->right : a->left;
    const LONG xb = b == bEnd ? 0 : inB ? b->right : b->left;
    const bool takeA = a != aEnd && (b == bEnd || xa <= xb);
    const bool takeB = b != bEnd && (a == aEnd || xb <= xa);
    const LONG x = takeA ? xa : xb;
    if (takeA) {
      if (inA) ++a;
      inA = !inA;
    }
    if (takeB) {
      if (inB) ++b;
      inB = !inB;
    }
    const bool keeps = Keeps(op, inA, inB);
    if (keeps == inside) continue;
    if (keeps)
      start = x;
    else
      out.Span(start, x);
    inside = keeps;
  }
}

// The spans of one band of each operand, combined. Spans of either that
// lie clear of the other band's left or right end are kept or dropped whole
// without the sweep.
void CombineSpans(RectIt a, RectIt aEnd, RectIt b, RectIt bEnd, int op, BandWriter& out) {
  const bool keepA = Keeps(op, true, false);
  const bool keepB = Keeps(op, false, true);
  const RectIt aMid = std::partition_point(a, aEnd, [x = b->left](const RECT& r) { return r.right < x; });
  const RectIt bMid = std::partition_point(b, bEnd, [x = a->left](const RECT& r) { return r.right < x; });
  const RectIt aTail = std::partition_point(aMid, aEnd, [x = (bEnd - 1)->right](const RECT& r) { return r.left <= x; });
  const RectIt bTail = std::partition_point(bMid, bEnd, [x = (aEnd - 1)->right](const RECT& r) { return r.left <= x; });
  if (keepA) out.Spans(a, aMid);  // at most one of the two is not empty
  if (keepB) out.Spans(b, bMid);
  SweepSpans(aMid, aTail, bMid, bTail, op, out);
  if (keepA) out.Spans(aTail, aEnd);
  if (keepB) out.Spans(bTail, bEnd);
}

// Whether any pixel of rect lies in the region.
bool Overlaps(const Region& region, RECT rect) {
  const std::vector<RECT>& rects = region.rects;
  if (rect.left >= rect.right || rect.top >= rect.bottom) return false;
  for (RectIt band = FirstBandBelow(rects, rect.top); band != rects.end() && band->top < rect.bottom;) {
    const RectIt end = BandEnd(band, rects.end());
    const RectIt span = std::partition_point(band, end, [&rect](const RECT& r) { return r.right <= rect.left; });
    if (span != end && span->left < rect.right) return true;
    band = end;
  }
  return false;
}

}  // namespace

RECT Region::Box() const {
  if (rects.empty()) return RECT{0, 0, 0, 0};
  RECT box{rects.front().left, rects.front().top, rects.front().right, rects.back().bottom};
  for (RectIt band = rects.begin(); band != rects.end();) {
    const RectIt end = BandEnd(band, rects.end());
    box.left = std::min(box.left, band->left);
    box.right = std::max(box.right, (end - 1)->right);
    band = end;
  }
  return box;
}

bool Region::Contains(int x, int y) const {
  const RectIt band = FirstBandBelow(rects, y);
  if (band == rects.end() || band->top > y) return false;
  const RectIt span =
      Gallop(band, rects.end(), [top = band->top, x](const RECT& r) { return r.top == top && r.right <= x; });
  return span != rects.end() && span->top == band->top && span->left <= x;
}

void Region::Offset(int dx, int dy) {
  for (RECT& r : rects) r = RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy};
}

Region RectRegion(RECT rect) {
  Region region;
  if (rect.left > rect.right) std::swap(rect.left, rect.right);
  if (rect.top > rect.bottom) std::swap(rect.top, rect.bottom);
  if (rect.left < rect.right && rect.top < rect.bottom) region.rects.push_back(rect);
  return region;
}

Region Combine(const Region& a, const Region& b, int op) {
  // Operations whose answer is one operand as it stands.
  if (a.rects.empty()) return op == RGN_AND || op == RGN_DIFF ? Region() : b;
  if (b.rects.empty()) return op == RGN_AND ? Region() : a;
  const bool apart = a.rects.back().bottom <= b.rects.front().top || b.rects.back().bottom <= a.rects.front().top;
  if (apart && op == RGN_AND) return Region();
  if (apart && op == RGN_DIFF) return a;
  auto covers = [](const Region& whole, const Region& part) {
    if (whole.rects.size() != 1) return false;
    const RECT& w = whole.rects.front();
    if (part.rects.front().top < w.top || w.bottom < part.rects.back().bottom) return false;
    const RECT box = part.Box();
    return w.left <= box.left && w.top <= box.top && box.right <= w.right && box.bottom <= w.bottom;
  };
  if (op == RGN_OR || op == RGN_AND) {
    if (covers(a, b)) return op == RGN_OR ? a : b;
    if (covers(b, a)) return op == RGN_OR ? b : a;
  }

  BandWriter out(a.rects.size() + b.rects.size());
  RectIt ia = a.rects.begin(), ib = b.rects.begin();
  const RectIt aLast = a.rects.end(), bLast = b.rects.end();
  LONG y = std::min(ia->top, ib->top);
  while (ia != aLast || ib != bLast) {
    if (ia == aLast && (op == RGN_AND || op == RGN_DIFF)) break;  // nothing of a is left to keep
    if (ib == bLast && op == RGN_AND) break;
    // Each operand's band over [y, next): its current band once y has
    // reached it, nothing above it.
    const bool aHere = ia != aLast && ia->top <= y;
    const bool bHere = ib != bLast && ib->top <= y;
    if (!aHere && !bHere) {
      y = ia == aLast ? ib->top : ib == bLast ? ia->top : std::min(ia->top, ib->top);
      continue;
    }
    if (aHere != bHere) {
      // Bands of one operand above the other's next band pass as they stand
      // or are dropped, whole.
      RectIt& it = aHere ? ia : ib;
      const RectIt last = aHere ? aLast : bLast;
      const RectIt other = aHere ? ib : ia;
      const bool otherLeft = other != (aHere ? bLast : aLast);
      const auto above = [limit = otherLeft ? other->top : 0](const RECT& r) { return r.bottom <= limit; };
      if (!Keeps(op, aHere, bHere) && otherLeft) {
        it = std::partition_point(it, last, above);
        y = other->top;
        continue;
      }
      if (Keeps(op, aHere, bHere) && it->top == y) {
        const RectIt stop = otherLeft ? std::partition_point(it, last, above) : last;
        if (stop != it) {
          out.CopyBands(it, stop);
          y = (stop - 1)->bottom;
          it = stop;
          continue;
        }
      }
    }
    LONG next = aHere ? ia->bottom : ia != aLast ? ia->top : ib->bottom;
    if (bHere)
      next = std::min(next, ib->bottom);
    else if (ib != bLast)
      next = std::min(next, ib->top);
    const RectIt aEnd = aHere ? BandEnd(ia, aLast) : ia;
    const RectIt bEnd = bHere ? BandEnd(ib, bLast) : ib;
    if (aHere && bHere) {
      out.Open(y, next);
      CombineSpans(ia, aEnd, ib, bEnd, op, out);
      out.Close();
    } else if (Keeps(op, aHere, bHere)) {
      out.Copy(aHere ? ia : ib, aHere ? aEnd : bEnd, y, next);
    }
    y = next;
    if (aHere && ia->bottom == y) ia = aEnd;
    if (bHere && ib->bottom == y) ib = bEnd;
  }
  return out.Take();
}

namespace {

// Where the band that ends at `seam` touches the band that starts there
// and holds the same spans, the upper one takes the lower one's rows.
void CoalesceAt(std::vector<RECT>& rects, std::size_t seam) {
  if (seam == 0 || seam >= rects.size()) return;
  std::size_t upper = seam - 1;
  while (upper > 0 && rects[upper - 1].top == rects[seam - 1].top) --upper;
  const std::size_t count = seam - upper;
  const RECT* lower = rects.data() + seam;
  if (rects.size() - seam < count || lower->top != rects[upper].bottom) return;
  if (seam + count < rects.size() && lower[count].top == lower->top) return;  // more spans below
  for (std::size_t k = 0; k < count; ++k) {
    if (lower[k].top != lower->top || lower[k].left != rects[upper + k].left ||
        lower[k].right != rects[upper + k].right)
      return;
  }
  const LONG bottom = lower->bottom;
  for (std::size_t k = upper; k < seam; ++k) rects[k].bottom = bottom;
  rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(seam),
              rects.begin() + static_cast<std::ptrdiff_t>(seam + count));
}

}  // namespace

void CombineInPlace(Region& a, const Region& b, int op) {
  std::vector<RECT>& rects = a.rects;
  const LONG top = b.rects.front().top, bottom = b.rects.back().bottom;
  const auto first = static_cast<std::size_t>(FirstBandBelow(rects, top) - rects.begin());
  const auto last =
      static_cast<std::size_t>(std::partition_point(rects.begin() + static_cast<std::ptrdiff_t>(first), rects.end(),
                                                    [bottom](const RECT& r) { return r.top < bottom; }) -
                               rects.begin());
  Region middle;
  middle.rects.assign(rects.begin() + static_cast<std::ptrdiff_t>(first),
                      rects.begin() + static_cast<std::ptrdiff_t>(last));
  const Region combined = Combine(middle, b, op);
  const std::size_t n = combined.rects.size();
  if (n > last - first)
    rects.insert(rects.begin() + static_cast<std::ptrdiff_t>(last), n - (last - first), RECT{});
  else
    rects.erase(rects.begin() + static_cast<std::ptrdiff_t>(first + n),
                rects.begin() + static_cast<std::ptrdiff_t>(last));
  std::copy(combined.rects.begin(), combined.rects.end(), rects.begin() + static_cast<std::ptrdiff_t>(first));
  CoalesceAt(rects, first + n);
  CoalesceAt(rects, first);
}

}  // namespace kestrin::gdi

using namespace kestrin::gdi;

namespace {

HRGN NewRegion(Region region) {
  auto object = std::make_unique<Object>();
  object->kind = Kind::Region;
  object->region = std::move(region);
  return static_cast<HRGN>(Register(std::move(object)));
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  return NewRegion(RectRegion(RECT{left, top, right, bottom}));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

BOOL SetRectRgn(HRGN handle, int left, int top, int right, int bottom) {
  Region* region = RegionOf(handle);
  if (!region) return FALSE;
  *region = RectRegion(RECT{left, top, right, bottom});
  return TRUE;
}

int CombineRgn(HRGN destination, HRGN source1, HRGN source2, int mode) {
  Region* out = RegionOf(destination);
  const Region* a = RegionOf(source1);
  if (!out || !a || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  if (mode == RGN_COPY) {
    *out = Region(*a);
    return out->Complexity();
  }
  const Region* b = RegionOf(source2);
  if (!b) return ERROR;
  if (out == a && a != b && mode != RGN_AND && !a->rects.empty() && !b->rects.empty())
    CombineInPlace(*out, *b, mode);
  else
    *out = Combine(*a, *b, mode);
  return out->Complexity();
}

int OffsetRgn(HRGN handle, int dx, int dy) {
  Region* region = RegionOf(handle);
  if (!region) return ERROR;
  // A region moved past the coordinate range stays where it was.
  const RECT box = region->Box();
  auto fits = [](LONG low, LONG high, int d) {
    return std::int64_t{low} + d >= std::numeric_limits<LONG>::min() &&
           std::int64_t{high} + d <= std::numeric_limits<LONG>::max();
  };
  if (!region->rects.empty() && (!fits(box.left, box.right, dx) || !fits(box.top, box.bottom, dy))) return ERROR;
  region->Offset(dx, dy);
  return region->Complexity();
}

int GetRgnBox(HRGN handle, LPRECT rect) {
  Region* region = RegionOf(handle);
  if (!region || !rect) return ERROR;
  *rect = region->Box();
  return region->Complexity();
}

BOOL PtInRegion(HRGN handle, int x, int y) {
  Region* region = RegionOf(handle);
  return region && region->Contains(x, y);
}

BOOL RectInRegion(HRGN handle, const RECT* rect) {
  Region* region = RegionOf(handle);
  if (!region || !rect) return FALSE;
  return Overlaps(*region, RectRegion(*rect).Box());
}

BOOL EqualRgn(HRGN handle1, HRGN handle2) {
  Region* a = RegionOf(handle1);
  Region* b = RegionOf(handle2);
  if (!a || !b) return ERROR;
  return std::equal(a->rects.begin(), a->rects.end(), b->rects.begin(), b->rects.end(),
                    [](const RECT& x, const RECT& y) { return std::memcmp(&x, &y, sizeof(RECT)) == 0; });
}

DWORD GetRegionData(HRGN handle, DWORD size, RGNDATA* data) {
  Region* region = RegionOf(handle);
  if (!region) return 0;
  const DWORD rectBytes = static_cast<DWORD>(region->rects.size() * sizeof(RECT));
  const DWORD needed = sizeof(RGNDATAHEADER) + rectBytes;
  if (!data) return needed;
  if (size < needed) {
    SetLastError(ERROR_MORE_DATA);
    return 0;
  }
  data->rdh = RGNDATAHEADER{sizeof(RGNDATAHEADER), RDH_RECTANGLES, static_cast<DWORD>(region->rects.size()), rectBytes,
                            region->Box()};
  if (rectBytes) std::memcpy(data->Buffer, region->rects.data(), rectBytes);
  return needed;
}

HRGN ExtCreateRegion(const XFORM* transform, DWORD size, const RGNDATA* data) {
  if (!data || size < sizeof(RGNDATAHEADER) || data->rdh.dwSize < sizeof(RGNDATAHEADER) ||
      data->rdh.iType != RDH_RECTANGLES || data->rdh.nCount > (size - data->rdh.dwSize) / sizeof(RECT) ||
      (transform && (transform->eM12 != 0 || transform->eM21 != 0))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const char* bytes = reinterpret_cast<const char*>(data) + data->rdh.dwSize;
  // The rectangles may come in any order and overlap: unite them in pairs,
  // then pairs of pairs, so that no union grows one rectangle at a time.
  std::vector<Region> parts;
  parts.reserve(data->rdh.nCount);
  for (DWORD i = 0; i < data->rdh.nCount; ++i) {
    RECT r;
    std::memcpy(&r, bytes + i * sizeof(RECT), sizeof(RECT));
    if (transform) {
      auto map = [](LONG v, FLOAT scale, FLOAT offset) {
        return static_cast<LONG>(std::lround(static_cast<double>(v) * scale + offset));
      };
      r = RECT{map(r.left, transform->eM11, transform->eDx), map(r.top, transform->eM22, transform->eDy),
               map(r.right, transform->eM11, transform->eDx), map(r.bottom, transform->eM22, transform->eDy)};
    }
    parts.push_back(RectRegion(r));
  }
  for (std::size_t step = 1; step < parts.size(); step *= 2)
    for (std::size_t i = 0; i + step < parts.size(); i += 2 * step)
      parts[i] = Combine(parts[i], parts[i + step], RGN_OR);
  return NewRegion(parts.empty() ? Region() : std::move(parts.front()));
}
