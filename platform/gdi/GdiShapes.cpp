// Curved and polygonal shapes as regions: a pixel belongs to a shape when
// its centre does, so a shape's box keeps GDI's exclusive right and bottom.
#include <algorithm>
#include <cmath>

#include "platform/WinError.h"
#include "platform/gdi/GdiState.h"

namespace kestrin::gdi {
namespace {

using RowSpans = std::vector<std::pair<LONG, LONG>>;

// Rows of spans from `top` down, as bands; equal neighbouring rows merge.
class BandBuilder {
 public:
  // Rows must come in ascending y, because each is compared with, or appended after, the last band
  // built.
  void Row(LONG y, RowSpans spans) {
    std::sort(spans.begin(), spans.end());
    RowSpans merged;
    for (const auto& s : spans) {
      // Two polygon crossings with no pixel centre between them give an empty span, which would
      // become a rectangle without width.
      if (s.first >= s.second) continue;
      // Touching spans join as well, since rectangles of one band may not touch: {1,4} and {4,6}
      // become {1,6}.
      if (!merged.empty() && s.first <= merged.back().second)
        merged.back().second = std::max(merged.back().second, s.second);
      else
        merged.push_back(s);
    }
    // The bottom test keeps a gap open: a row that was skipped, or had no spans, leaves the last
    // band ending above y, so equal spans below it start a new band.
    if (!merged.empty() && merged == previous_ && !region_.rects.empty() && region_.rects.back().bottom == y) {
      for (std::size_t k = previousStart_; k < region_.rects.size(); ++k) region_.rects[k].bottom = y + 1;
      return;
    }
    previousStart_ = region_.rects.size();
    for (const auto& s : merged) region_.rects.push_back(RECT{s.first, y, s.second, y + 1});
    // Moving comes last, because the loop above still reads merged.
    previous_ = std::move(merged);
  }
  Region Take() { return std::move(region_); }

 private:
  Region region_;
  RowSpans previous_;
  std::size_t previousStart_ = 0;
};

// Pixels whose centres lie in [from, to].
std::pair<LONG, LONG> CentreSpan(double from, double to) {
  // Pixel x has its centre at x + 0.5, hence the half taken off both ends. From 1.5 to 3.5 gives
  // {1, 4}, the pixels 1, 2 and 3.
  return {static_cast<LONG>(std::ceil(from - 0.5)), static_cast<LONG>(std::floor(to - 0.5)) + 1};
}

RECT Ordered(RECT r) {
  if (r.left > r.right) std::swap(r.left, r.right);
  if (r.top > r.bottom) std::swap(r.top, r.bottom);
  return r;
}

}  // namespace

// The corner sizes are full ellipse diameters and their sign is ignored. Each row's span is the
// box pulled in equally from both sides by the corner curve at that row's centre.
Region RoundRectRegion(RECT box, int cornerWidth, int cornerHeight) {
  box = Ordered(box);
  const double w = box.right - box.left, h = box.bottom - box.top;
  // Radii stop at half the box so that opposite corners never overlap: a cornerWidth of 30 on a
  // box 10 wide gives 5, not 15.
  const double rx = std::clamp(std::abs(cornerWidth) / 2.0, 0.0, w / 2),
               ry = std::clamp(std::abs(cornerHeight) / 2.0, 0.0, h / 2);
  BandBuilder bands;
  for (LONG y = box.top; y < box.bottom; ++y) {
    const double yc = y + 0.5;
    // Distance into the top or bottom corner band, if any.
    double dy = 0;
    if (yc < box.top + ry)
      dy = box.top + ry - yc;
    else if (yc > box.bottom - ry)
      dy = yc - (box.bottom - ry);
    double inset = 0;
    // With ry zero no row centre falls in a corner band, so dy stays 0 and the division by ry is
    // not reached.
    if (dy > 0) {
      if (dy > ry) continue;
      // For a 10x10 box at 0 with both radii 5, row 0 has dy 4.5 and inset about 2.82, which
      // leaves pixels 3 to 6.
      inset = rx - rx * std::sqrt(std::max(0.0, 1 - (dy / ry) * (dy / ry)));
    }
    bands.Row(y, {CentreSpan(box.left + inset, box.right - inset)});
  }
  return bands.Take();
}

Region EllipseRegion(RECT box) {
  box = Ordered(box);
  // Corners as large as the box make the radii half its sides, so no straight edge remains.
  return RoundRectRegion(box, box.right - box.left, box.bottom - box.top);
}

Region PolygonRegion(const POINT* points, int count, int mode) {
  std::vector<std::pair<double, double>> corners;
  for (int i = 0; i < count; ++i) corners.emplace_back(points[i].x, points[i].y);
  return PolygonRegionF(corners, mode);
}

Region PolygonRegionF(const std::vector<std::pair<double, double>>& points, int mode) {
  BandBuilder bands;
  const std::size_t count = points.size();
  if (count < 3) return bands.Take();
  double top = points[0].second, bottom = points[0].second;
  for (const auto& p : points) {
    top = std::min(top, p.second);
    bottom = std::max(bottom, p.second);
  }
  struct Crossing {
    double x;
    int direction;
  };
  std::vector<Crossing> crossings;
  // The first row may lie just above the shape: top 2 starts at row 1, whose centre 1.5 meets no
  // edge and adds nothing.
  for (LONG y = static_cast<LONG>(std::floor(top - 0.5)); y + 0.5 < bottom; ++y) {
    const double yc = y + 0.5;
    crossings.clear();
    for (std::size_t i = 0; i < count; ++i) {
      const auto a = points[i], b = points[(i + 1) % count];
      // A horizontal edge never crosses a row of centres, and would divide by zero below.
      if (a.second == b.second) continue;
      const bool down = a.second < b.second;
      const double y0 = down ? a.second : b.second, y1 = down ? b.second : a.second;
      // The half-open range counts a corner lying exactly on the centre line once where the
      // outline passes through it, and twice or not at all at a peak, so crossings stay paired.
      if (yc < y0 || yc >= y1) continue;
      const double x = a.first + (yc - a.second) * (b.first - a.first) / (b.second - a.second);
      crossings.push_back(Crossing{x, down ? 1 : -1});
    }
    std::sort(crossings.begin(), crossings.end(), [](const Crossing& p, const Crossing& q) { return p.x < q.x; });
    RowSpans spans;
    int winding = 0;
    for (std::size_t k = 0; k + 1 < crossings.size(); ++k) {
      winding += crossings[k].direction;
      // Crossings at 0, 2, 6, 8 with directions 1, 1, -1, -1 fill 0 to 8 under WINDING, as three
      // spans that Row joins, but only 0 to 2 and 6 to 8 otherwise.
      const bool inside = mode == WINDING ? winding != 0 : (k % 2) == 0;
      if (!inside) continue;
      // Centres in [x0, x1): the right edge stays outside.
      spans.emplace_back(static_cast<LONG>(std::ceil(crossings[k].x - 0.5)),
                         static_cast<LONG>(std::ceil(crossings[k + 1].x - 0.5)));
    }
    bands.Row(y, std::move(spans));
  }
  return bands.Take();
}

// A pixel stays when its neighbours up to width left and right, and up to height above and below,
// are in the region too; 2 and 2 turn a 10x10 square into 6x6.
Region Erode(const Region& region, int width, int height) {
  const RECT box = region.Box();
  // A shift by the whole box already leaves nothing in common, so larger sizes would just add
  // passes.
  width = std::min(width, static_cast<int>(box.right - box.left));
  height = std::min(height, static_cast<int>(box.bottom - box.top));
  Region inner = region;
  for (int d = -width; d <= width; ++d) {
    if (d == 0) continue;
    Region shifted = region;
    shifted.Offset(d, 0);
    inner = Combine(inner, shifted, RGN_AND);
  }
  for (int d = -height; d <= height; ++d) {
    if (d == 0) continue;
    Region shifted = region;
    shifted.Offset(0, d);
    inner = Combine(inner, shifted, RGN_AND);
  }
  return inner;
}

}  // namespace kestrin::gdi

using namespace kestrin::gdi;

namespace {

// Shapes wider or taller than this are refused rather than walked row by row.
constexpr LONG kMaxShapeExtent = 1 << 20;

// The subtraction is done in long long because the far ends of LONG differ by more than a LONG
// holds; the absolute value admits corners given in reverse.
bool ShapeFits(RECT r) {
  return std::abs(static_cast<long long>(r.right) - r.left) <= kMaxShapeExtent &&
         std::abs(static_cast<long long>(r.bottom) - r.top) <= kMaxShapeExtent;
}

HRGN NewShapeRegion(Region region) {
  HRGN handle = CreateRectRgn(0, 0, 0, 0);
  if (Region* r = RegionOf(handle)) *r = std::move(region);
  return handle;
}

}  // namespace

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  if (!ShapeFits(RECT{left, top, right, bottom})) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return NewShapeRegion(EllipseRegion(RECT{left, top, right, bottom}));
}

HRGN CreateEllipticRgnIndirect(const RECT* rect) {
  if (!rect) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return CreateEllipticRgn(rect->left, rect->top, rect->right, rect->bottom);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height) {
  if (!ShapeFits(RECT{left, top, right, bottom})) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return NewShapeRegion(RoundRectRegion(RECT{left, top, right, bottom}, width, height));
}

HRGN CreatePolygonRgn(const POINT* points, int count, int mode) {
  if (!points || count < 0 || (mode != ALTERNATE && mode != WINDING)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Fewer than three points are accepted and give an empty region; the first point is read only
  // once count is known to be positive.
  if (count > 0) {
    RECT box{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int i = 1; i < count; ++i)
      box = RECT{std::min(box.left, points[i].x), std::min(box.top, points[i].y), std::max(box.right, points[i].x),
                 std::max(box.bottom, points[i].y)};
    if (!ShapeFits(box)) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
  }
  return NewShapeRegion(PolygonRegion(points, count, mode));
}
