// Paths: lines and figures recorded between BeginPath and EndPath, then
// filled, stroked, widened by the pen or turned into a region.
#include <algorithm>
#include <cmath>

#include "platform/WinError.h"
#include "platform/gdi/GdiState.h"

namespace kestrin::gdi {

// Collects lines and figures as device points in the DC's path and turns the finished path into
// painted pixels or a region. RecordLine and RecordFigure return false while no path is open,
// which tells the drawing calls to paint instead. BeginPath opens the path and EndPath makes it
// ready; the calls that consume it go through EndedPath, so they fail in any other state. Filling,
// stroking and PathToRegion use the path up, while WidenPath turns it into an area and leaves it
// ready. The vectors figures and closed run in parallel, so a push to one needs a push to the
// other.
bool RecordLine(Dc& dc, int x, int y) {
  if (!dc.path.open) return false;
  const POINT from = DevicePoint(dc, dc.state.position.x, dc.state.position.y);
  // A line that does not continue the last figure starts a new one.
  if (dc.path.figures.empty() || dc.path.closed.back() || dc.path.figures.back().back().x != from.x ||
      dc.path.figures.back().back().y != from.y) {
    dc.path.figures.push_back({from});
    dc.path.closed.push_back(false);
  }
  dc.path.figures.back().push_back(DevicePoint(dc, x, y));
  dc.state.position = POINT{x, y};
  return true;
}

// Stores a complete figure that is already marked closed and leaves the current position alone. A
// line recorded next therefore starts a figure of its own.
bool RecordFigure(Dc& dc, const POINT* points, int count) {
  if (!dc.path.open) return false;
  std::vector<POINT> figure;
  for (int i = 0; i < count; ++i) figure.push_back(DevicePoint(dc, points[i].x, points[i].y));
  dc.path.figures.push_back(std::move(figure));
  dc.path.closed.push_back(true);
  return true;
}

}  // namespace kestrin::gdi

using namespace kestrin::gdi;

namespace {

// The DC of a handle whose path has ended; else ERROR_CAN_NOT_COMPLETE.
Dc* EndedPath(HDC handle) {
  Dc* dc = DcOf(handle);
  if (dc && (dc->path.open || !dc->path.ready)) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return nullptr;
  }
  return dc;
}

// Pixel centres sit half a unit inside the pixel's corner.
constexpr double kCentre = 0.5;

// The area the figures enclose; figures combine by the fill mode.
Region Enclosed(const Path& path, int mode) {
  if (path.widened) return path.area;
  Region area;
  for (const auto& figure : path.figures) {
    // One or two points enclose no area, so a bare MoveToEx adds nothing here.
    if (figure.size() < 3) continue;
    const Region one = PolygonRegion(figure.data(), static_cast<int>(figure.size()), mode);
    area = Combine(area, one, mode == WINDING ? RGN_OR : RGN_XOR);
  }
  return area;
}

// A segment of width `width` with square ends, around pixel centres.
Region ThickSegment(POINT a, POINT b, double width) {
  const double ax = a.x + kCentre, ay = a.y + kCentre, bx = b.x + kCentre, by = b.y + kCentre;
  double dx = bx - ax, dy = by - ay;
  const double length = std::hypot(dx, dy);
  const double h = width / 2;
  // A segment of no length has no direction, so a horizontal one is assumed and the result is a
  // square. Width 3 at (5,5) covers 4 to 7 on both axes.
  if (length == 0) {
    dx = 1;
    dy = 0;
  } else {
    dx /= length;
    dy /= length;
  }
  const double nx = -dy * h, ny = dx * h, ex = dx * h, ey = dy * h;
  // The ends reach half a width past both points. From (0,0) to (10,0) with width 1 the corners
  // span x 0 to 11 and y 0 to 1, which is eleven whole pixels.
  return PolygonRegionF({{ax - ex + nx, ay - ey + ny},
                         {bx + ex + nx, by + ey + ny},
                         {bx + ex - nx, by + ey - ny},
                         {ax - ex - nx, ay - ey - ny}},
                        WINDING);
}

void Discard(Path& path) { path = Path(); }

}  // namespace

BOOL BeginPath(HDC handle) {
  Dc* dc = DcOf(handle);
  if (!dc) return FALSE;
  Discard(dc->path);
  dc->path.open = true;
  return TRUE;
}

BOOL EndPath(HDC handle) {
  Dc* dc = DcOf(handle);
  if (!dc) return FALSE;
  if (!dc->path.open) {
    SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  dc->path.open = false;
  dc->path.ready = true;
  return TRUE;
}

BOOL AbortPath(HDC handle) {
  Dc* dc = DcOf(handle);
  if (!dc) return FALSE;
  Discard(dc->path);
  return TRUE;
}

BOOL CloseFigure(HDC handle) {
  Dc* dc = DcOf(handle);
  if (!dc || !dc->path.open || dc->path.figures.empty()) {
    if (dc) SetLastError(ERROR_CAN_NOT_COMPLETE);
    return FALSE;
  }
  dc->path.closed.back() = true;
  return TRUE;
}

BOOL WidenPath(HDC handle) {
  Dc* dc = EndedPath(handle);
  if (!dc) return FALSE;
  Object* pen = Find(dc->state.pen, Kind::Pen);
  if (!pen) return FALSE;
  const double width = std::max<LONG>(1, pen->pen.log.lopnWidth.x);
  Path& path = dc->path;
  Region area = path.widened ? path.area : Region();
  for (std::size_t f = 0; f < path.figures.size() && !path.widened; ++f) {
    const auto& figure = path.figures[f];
    // A closed figure has one more segment, from its last point back to the first, which the
    // modulo below wraps to. A lone point is drawn as a square instead.
    const std::size_t segments = figure.size() - (path.closed[f] ? 0 : 1);
    if (figure.size() == 1) area = Combine(area, ThickSegment(figure[0], figure[0], width), RGN_OR);
    for (std::size_t i = 0; i < segments && figure.size() > 1; ++i)
      area = Combine(area, ThickSegment(figure[i], figure[(i + 1) % figure.size()], width), RGN_OR);
  }
  // From here on area stands for the path and figures is ignored, so widening a second time
  // changes nothing.
  path.widened = true;
  path.area = std::move(area);
  return TRUE;
}

BOOL FillPath(HDC handle) {
  Dc* dc = EndedPath(handle);
  if (!dc) return FALSE;
  const Region area = Enclosed(dc->path, dc->state.polyFillMode);
  // The area is computed before the path is discarded, and the path is gone even if painting
  // fails.
  Discard(dc->path);
  return PaintDeviceRegion(handle, area) ? TRUE : FALSE;
}

BOOL StrokePath(HDC handle) {
  Dc* dc = EndedPath(handle);
  if (!dc) return FALSE;
  const Path path = dc->path;
  Discard(dc->path);
  if (path.widened) return PaintDeviceRegion(handle, path.area) ? TRUE : FALSE;
  for (std::size_t f = 0; f < path.figures.size(); ++f)
    if (!StrokeDevicePoints(handle, path.figures[f], path.closed[f])) return FALSE;
  return TRUE;
}

BOOL StrokeAndFillPath(HDC handle) {
  Dc* dc = EndedPath(handle);
  if (!dc) return FALSE;
  const Path path = dc->path;
  if (!FillPath(handle)) return FALSE;
  // FillPath has used the path up, so the copy goes back in, still marked ready, for StrokePath to
  // pass EndedPath.
  dc->path = path;
  return StrokePath(handle);
}

HRGN PathToRegion(HDC handle) {
  Dc* dc = EndedPath(handle);
  if (!dc) return nullptr;
  const Region area = Enclosed(dc->path, dc->state.polyFillMode);
  Discard(dc->path);
  HRGN region = CreateRectRgn(0, 0, 0, 0);
  if (Region* r = RegionOf(region)) *r = area;
  return region;
}
