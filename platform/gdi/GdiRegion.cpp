// Regions as y-x banded rectangle lists, combined band by band.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/WinError.h"
#include "platform/gdi/GdiState.h"

namespace kestrin::gdi {
namespace {

using Spans = std::vector<std::pair<LONG, LONG>>;

// The x spans of a region over the band [top, bottom) it covers whole.
Spans SpansAt(const Region& region, LONG y) {
  Spans spans;
  for (const RECT& r : region.rects)
    if (r.top <= y && y < r.bottom) spans.emplace_back(r.left, r.right);
  return spans;
}

bool Inside(int op, bool a, bool b) {
  switch (op) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    default: return a && !b;  // RGN_DIFF
  }
}

Spans CombineSpans(const Spans& a, const Spans& b, int op) {
  std::vector<LONG> xs;
  for (auto& s : a) xs.insert(xs.end(), {s.first, s.second});
  for (auto& s : b) xs.insert(xs.end(), {s.first, s.second});
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  auto covers = [](const Spans& spans, LONG x) {
    return std::any_of(spans.begin(), spans.end(), [x](auto& s) { return s.first <= x && x < s.second; });
  };
  Spans out;
  for (std::size_t i = 0; i + 1 < xs.size(); ++i) {
    if (!Inside(op, covers(a, xs[i]), covers(b, xs[i]))) continue;
    if (!out.empty() && out.back().second == xs[i])
      out.back().second = xs[i + 1];
    else
      out.emplace_back(xs[i], xs[i + 1]);
  }
  return out;
}

}  // namespace

RECT Region::Box() const {
  if (rects.empty()) return RECT{0, 0, 0, 0};
  RECT box = rects.front();
  for (const RECT& r : rects) {
    box.left = std::min(box.left, r.left);
    box.right = std::max(box.right, r.right);
    box.bottom = std::max(box.bottom, r.bottom);
  }
  return box;
}

bool Region::Contains(int x, int y) const {
  return std::any_of(rects.begin(), rects.end(),
                     [x, y](const RECT& r) { return r.left <= x && x < r.right && r.top <= y && y < r.bottom; });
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
  std::vector<LONG> ys;
  for (const Region* r : {&a, &b})
    for (const RECT& rect : r->rects) ys.insert(ys.end(), {rect.top, rect.bottom});
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  Region out;
  Spans previous;
  std::size_t previousStart = 0;
  for (std::size_t i = 0; i + 1 < ys.size(); ++i) {
    Spans spans = CombineSpans(SpansAt(a, ys[i]), SpansAt(b, ys[i]), op);
    // A band equal to the one just above it extends that band.
    const bool adjacent = !out.rects.empty() && out.rects.back().bottom == ys[i];
    if (!spans.empty() && adjacent && spans == previous) {
      for (std::size_t k = previousStart; k < out.rects.size(); ++k) out.rects[k].bottom = ys[i + 1];
      continue;
    }
    previousStart = out.rects.size();
    for (auto& s : spans) out.rects.push_back(RECT{s.first, ys[i], s.second, ys[i + 1]});
    previous = std::move(spans);
  }
  return out;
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
  *out = Combine(*a, *b, mode);
  return out->Complexity();
}

int OffsetRgn(HRGN handle, int dx, int dy) {
  Region* region = RegionOf(handle);
  if (!region) return ERROR;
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
  return !Combine(*region, RectRegion(*rect), RGN_AND).rects.empty();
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
  Region region;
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
    // The rectangles may come in any order and overlap: union them.
    region = Combine(region, RectRegion(r), RGN_OR);
  }
  return NewRegion(std::move(region));
}
