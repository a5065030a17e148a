// The rasteriser: pixels, rectangles, regions, cosmetic lines and blits,
// with raster operations applied bitwise to the pixels' raw values.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/WinError.h"
#include "platform/gdi/GdiState.h"

namespace kestrin::gdi {
namespace {

// Paints into the bitmap selected in a DC, and reads from one for the blits. A drawing call
// resolves its handle with TargetOf, converts logical coordinates to device ones, resolves the
// brush or pen to raw pixel values and clips to the visible region before it writes. Areas go
// through FillArea and lines through DeviceLine; both end in Apply, which runs an 8-bit ternary
// code on the pixel, and pen mix modes are first translated to such a code by Rop2Code. Lines,
// Rectangle and Polygon are handed to the path recorder first and paint only when no path is open.
// PaintDeviceRegion and StrokeDevicePoints let finished paths use the same painting steps.
constexpr int kCopySource = 0xCC;
constexpr int kCopyPattern = 0xF0;
constexpr int kInvert = 0x55;

// The ternary operation `code` (bit index pattern<<2 | source<<1 | dest).
std::uint32_t Rop3(int code, std::uint32_t p, std::uint32_t s, std::uint32_t d) {
  // Each set bit of the code adds the bit positions where pattern, source and destination match
  // that bit's index. 0x55 has bits 0, 2, 4 and 6 set, the ones whose destination bit is 0, so the
  // result is ~d.
  std::uint32_t r = 0;
  for (int i = 0; i < 8; ++i)
    if ((code >> i) & 1) r |= ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
  return r;
}

// A binary mix mode (bit index pen<<1 | dest) as the ternary code ignoring the source.
int Rop2Code(int mode) {
  // Mix modes count from 1, hence the subtraction. R2_COPYPEN is 13, so c is 12, with bits 2 and 3
  // set; these are the cases where the pen bit is 1, and they spread to bits 4 to 7 of the code,
  // giving 0xF0.
  const int c = mode - 1;
  int code = 0;
  for (int i = 0; i < 8; ++i)
    if ((c >> (((i >> 2) << 1) | (i & 1))) & 1) code |= 1 << i;
  return code;
}

// Compares the code's entries for source 1 with those for source 0; if they agree, the source has
// no effect. 0xF0 gives 0xCC & 0x33, which is 0, while 0xCC gives 0x33.
bool UsesSource(int code) { return (((code >> 2) ^ code) & 0x33) != 0; }

void Apply(Bitmap& target, int x, int y, int code, std::uint32_t p, std::uint32_t s) {
  // Copies keep the source's alpha; everything else writes an opaque-free 0.
  if (code == kCopySource) {
    target.Put(x, y, s);
    return;
  }
  // The complements in Rop3 set bits beyond the pixel's own value, so the result is masked before
  // it is stored.
  target.Put(x, y, Rop3(code, p, s, target.Get(x, y)) & target.ValueMask());
}

// The 8x8 hatches, one byte per row, leftmost pixel in the top bit.
constexpr std::uint8_t kHatches[6][8] = {
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFF},  // horizontal
    {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80},  // vertical
    {0x80, 0x40, 0x20, 0x10, 0x08, 0x04, 0x02, 0x01},  // forward diagonal
    {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80},  // backward diagonal
    {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xFF},  // cross
    {0x81, 0x42, 0x24, 0x18, 0x18, 0x24, 0x42, 0x81},  // diagonal cross
};

// The % operator keeps the sign of v, so a second step brings the result into 0 to n - 1. Wrap(-3,
// 8) is 5, which keeps patterns continuous to the left of and above their origin.
int Wrap(int v, int n) { return ((v % n) + n) % n; }

// What a brush paints at a device pixel, resolved once per call.
struct Fill {
  bool none = false;
  std::uint32_t solid = 0;
  const std::uint8_t* hatch = nullptr;
  const Bitmap* pattern = nullptr;
  std::uint32_t fore = 0, back = 0;
  bool opaqueBack = true;
  POINT origin{};
  const Bitmap* target = nullptr;

  // Returns false where the pixel is to be left alone: for a null brush, and in the gaps of a
  // hatch with a transparent background. A null brush also leaves value as the caller set it.
  bool At(int x, int y, std::uint32_t& value) const {
    if (none) return false;
    if (hatch) {
      // Shifting the row left by the column brings the wanted pixel into the top bit. For column 3
      // of a row 0x10 the shift gives 0x80, so the pixel is set.
      if ((hatch[Wrap(y - origin.y, 8)] << Wrap(x - origin.x, 8)) & 0x80) {
        value = fore;
        return true;
      }
      value = back;
      return opaqueBack;
    }
    if (pattern) {
      const std::uint32_t v = pattern->Get(Wrap(x - origin.x, pattern->width), Wrap(y - origin.y, pattern->height));
      // Monochrome patterns take the DC's text (0) and background (1) colours.
      value = pattern->bitsPerPixel == 1 ? (v ? back : fore) : target->FromColor(pattern->ToColor(v));
      return true;
    }
    value = solid;
    return true;
  }
};

Fill MakeFill(const Dc& dc, HGDIOBJ handle, const Bitmap& target) {
  Fill fill;
  fill.target = &target;
  // The brush origin is relative to the DC's own origin, so a pattern moves with the DC instead of
  // staying fixed to the bitmap.
  fill.origin = POINT{dc.state.brushOrg.x + dc.origin.x, dc.state.brushOrg.y + dc.origin.y};
  Object* object = Find(handle, Kind::Brush);
  if (!object) {
    fill.none = true;
    return fill;
  }
  const LOGBRUSH& log = object->brush.log;
  // The stock DC brush has no fixed colour of its own here; it takes the one currently set in the
  // DC.
  const COLORREF color = handle == GetStockObject(DC_BRUSH) ? dc.state.dcBrushColor : log.lbColor;
  switch (log.lbStyle) {
    case BS_SOLID: fill.solid = target.FromColor(color); break;
    case BS_HATCHED:
      fill.hatch = kHatches[log.lbHatch];
      fill.fore = target.FromColor(color);
      fill.back = target.FromColor(dc.state.bkColor);
      fill.opaqueBack = dc.state.bkMode == OPAQUE;
      break;
    case BS_PATTERN:
      fill.pattern = object->brush.pattern.get();
      fill.fore = target.FromColor(dc.state.textColor);
      fill.back = target.FromColor(dc.state.bkColor);
      break;
    default: fill.none = true;
  }
  return fill;
}

// Paints `area` (device coordinates) with a brush through the visible region.
void FillArea(Dc& dc, Bitmap& target, const Region& area, const Fill& fill, int code) {
  // The callers pass unclipped areas and rely on this step to keep the writes inside the visible
  // region. The rectangles must not overlap, because an inverting code would undo itself on a
  // pixel visited twice.
  const Region visible = Combine(area, VisibleRegion(dc), RGN_AND);
  std::uint32_t value = 0;
  for (const RECT& r : visible.rects)
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (fill.At(x, y, value)) Apply(target, x, y, code, value, 0);
}

// A logical rectangle in device coordinates, put in order.
RECT DeviceRect(const Dc& dc, const RECT& rect) {
  const POINT a = DevicePoint(dc, rect.left, rect.top);
  const POINT b = DevicePoint(dc, rect.right, rect.bottom);
  return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

// A rectangle that is empty once its edges cross (RectRegion would reorder them).
Region InnerRect(RECT r) { return r.left < r.right && r.top < r.bottom ? RectRegion(r) : Region(); }

HBRUSH ResolveBrush(HBRUSH brush) {
  // (COLOR_* + 1) stands for a system colour.
  const auto value = reinterpret_cast<ULONG_PTR>(brush);
  // The value 6, for example, is COLOR_WINDOW + 1 and yields the brush of system colour 5. Zero
  // and real handles pass through unchanged.
  if (value >= 1 && value <= COLOR_MENUBAR + 1) return GetSysColorBrush(static_cast<int>(value - 1));
  return brush;
}

// Converts to true only with both a DC and a bitmap, so one test covers a bad handle and a DC
// without a surface.
struct Target {
  Dc* dc = nullptr;
  Bitmap* bitmap = nullptr;
  explicit operator bool() const { return dc && bitmap; }
};

Target TargetOf(HDC handle) {
  Target t;
  t.dc = DcOf(handle);
  if (t.dc) t.bitmap = SurfaceOf(*t.dc);
  return t;
}

bool FillWithBrush(HDC handle, const RECT* rect, HBRUSH brush, int code) {
  Target t = TargetOf(handle);
  if (!t || !rect) return false;
  // The rectangle is logical and may have its edges swapped, since DeviceRect puts them in order.
  // The code is passed in directly, so the DC's mix mode plays no part.
  FillArea(*t.dc, *t.bitmap, RectRegion(DeviceRect(*t.dc, *rect)), MakeFill(*t.dc, ResolveBrush(brush), *t.bitmap),
           code);
  return true;
}

// The pen's colour as a raw value, or false for a null pen.
bool PenValue(const Dc& dc, const Bitmap& target, std::uint32_t& value, int& width) {
  Object* pen = Find(dc.state.pen, Kind::Pen);
  // On false, value and width stay as they were, which is why the callers initialise them.
  if (!pen || pen->pen.log.lopnStyle == PS_NULL) return false;
  const COLORREF color = dc.state.pen == GetStockObject(DC_PEN) ? dc.state.dcPenColor : pen->pen.log.lopnColor;
  value = target.FromColor(color);
  width = std::max(1, static_cast<int>(pen->pen.log.lopnWidth.x));
  return true;
}

// Rounds a / b to the nearest integer, halves upwards (b > 0).
int RoundDiv(long long a, long long b) {
  // Computes the floor of (2a + b) / 2b. Integer division truncates towards zero, so negative
  // values need their own branch: for -5 / 4, n is -6 and d is 8, and the branch gives -1 where
  // plain division would give 0.
  long long n = 2 * a + b, d = 2 * b;
  return static_cast<int>(n >= 0 ? n / d : -((-n + d - 1) / d));
}

// A cosmetic line in device coordinates without its last pixel.
void DeviceLine(Dc& dc, Bitmap& target, const Region& visible, POINT from, POINT to, std::uint32_t pen) {
  const int code = Rop2Code(dc.state.rop2);
  const int dx = to.x - from.x, dy = to.y - from.y;
  // The longer axis advances one pixel a step, so the line has no gaps. From (0,0) to (4,2) it
  // paints (0,0), (1,1), (2,1) and (3,2). Equal end points give no steps, and so no division by
  // zero.
  const int steps = std::max(std::abs(dx), std::abs(dy));
  for (int i = 0; i < steps; ++i) {
    const int x = from.x + RoundDiv(static_cast<long long>(i) * dx, steps);
    const int y = from.y + RoundDiv(static_cast<long long>(i) * dy, steps);
    if (visible.Contains(x, y)) Apply(target, x, y, code, pen, 0);
  }
}

}  // namespace

// Takes an area already in device coordinates and paints it with the DC's current brush and mix
// mode.
bool PaintDeviceRegion(HDC handle, const Region& area) {
  Target t = TargetOf(handle);
  if (!t) return false;
  FillArea(*t.dc, *t.bitmap, area, MakeFill(*t.dc, t.dc->state.brush, *t.bitmap), Rop2Code(t.dc->state.rop2));
  return true;
}

bool StrokeDevicePoints(HDC handle, const std::vector<POINT>& points, bool closed) {
  Target t = TargetOf(handle);
  if (!t) return false;
  std::uint32_t pen = 0;
  int width = 1;
  // A null pen or an empty list is a success with nothing to draw, so StrokePath goes on to its
  // next figure.
  if (!PenValue(*t.dc, *t.bitmap, pen, width) || points.empty()) return true;
  const Region visible = VisibleRegion(*t.dc);
  for (std::size_t i = 0; i + 1 < points.size(); ++i)
    DeviceLine(*t.dc, *t.bitmap, visible, points[i], points[i + 1], pen);
  // Each line omits its last pixel and the next one starts there, so joints are painted once. The
  // closing line likewise stops short of the first point, which is already painted.
  if (closed) DeviceLine(*t.dc, *t.bitmap, visible, points.back(), points.front(), pen);
  return true;
}

}  // namespace kestrin::gdi

using namespace kestrin::gdi;

COLORREF SetPixel(HDC handle, int x, int y, COLORREF color) {
  Target t = TargetOf(handle);
  if (!t) return CLR_INVALID;
  const POINT p = DevicePoint(*t.dc, x, y);
  if (!VisibleRegion(*t.dc).Contains(p.x, p.y)) return CLR_INVALID;
  // The colour is converted to the bitmap's format and back for the return value, so the caller
  // learns the colour actually stored, which may differ from the one asked for.
  const std::uint32_t value = t.bitmap->FromColor(color);
  Apply(*t.bitmap, p.x, p.y, kCopyPattern, value, 0);
  return t.bitmap->ToColor(value);
}

COLORREF GetPixel(HDC handle, int x, int y) {
  Target t = TargetOf(handle);
  if (!t) return CLR_INVALID;
  const POINT p = DevicePoint(*t.dc, x, y);
  if (!VisibleRegion(*t.dc).Contains(p.x, p.y)) return CLR_INVALID;
  return t.bitmap->ToColor(t.bitmap->Get(p.x, p.y) & t.bitmap->ValueMask());
}

int FillRect(HDC dc, const RECT* rect, HBRUSH brush) { return FillWithBrush(dc, rect, brush, kCopyPattern); }

int FrameRect(HDC handle, const RECT* rect, HBRUSH brush) {
  Target t = TargetOf(handle);
  if (!t || !rect) return FALSE;
  const RECT outer = DeviceRect(*t.dc, *rect);
  if (outer.right <= outer.left || outer.bottom <= outer.top) return TRUE;
  // The frame is one device pixel wide. A box of a single pixel, 5 to 6, shrinks to 6 to 5;
  // InnerRect makes that empty, so the whole pixel remains as frame.
  const Region frame = Combine(
      RectRegion(outer), InnerRect(RECT{outer.left + 1, outer.top + 1, outer.right - 1, outer.bottom - 1}), RGN_DIFF);
  FillArea(*t.dc, *t.bitmap, frame, MakeFill(*t.dc, ResolveBrush(brush), *t.bitmap), kCopyPattern);
  return TRUE;
}

BOOL InvertRect(HDC dc, const RECT* rect) {
  // Inverting ignores the pattern value. The brush is there so that Fill::At returns true for each
  // pixel.
  return FillWithBrush(dc, rect, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)), kInvert);
}

BOOL DrawFocusRect(HDC dc, const RECT* rect) {
  if (!DcOf(dc) || !rect) return FALSE;
  // Tested here because InvertRect would put swapped edges in order and draw, while an empty focus
  // rectangle draws nothing.
  if (rect->right <= rect->left || rect->bottom <= rect->top) return TRUE;
  // Every other pixel of the frame; each corner is inverted once only.
  auto dot = [&](LONG x, LONG y) {
    const RECT pixel{x, y, x + 1, y + 1};
    InvertRect(dc, &pixel);
  };
  // Inversion makes a second call with the same rectangle erase the first. For (0,0,5,5) the top
  // and bottom rows get x 0, 2 and 4, and the sides add y 2, eight dots in all. The tests for a
  // distinct bottom row and right column keep a one pixel thick rectangle from being inverted
  // twice.
  for (LONG x = rect->left; x < rect->right; x += 2) {
    dot(x, rect->top);
    if (rect->bottom - 1 > rect->top) dot(x, rect->bottom - 1);
  }
  for (LONG y = rect->top + 2; y < rect->bottom - 1; y += 2) {
    dot(rect->left, y);
    if (rect->right - 1 > rect->left) dot(rect->right - 1, y);
  }
  return TRUE;
}

BOOL PatBlt(HDC handle, int x, int y, int width, int height, DWORD rop) {
  Dc* dc = DcOf(handle);
  if (!dc) return FALSE;
  const int code = static_cast<int>((rop >> 16) & 0xFF);
  // There is no source DC here, so a code that depends on the source is refused. BitBlt sends its
  // source-free codes this way.
  if (UsesSource(code)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A negative size is allowed, because the edges are put in order later: x 10 with width -3
  // covers 7 to 10.
  const RECT rect{x, y, x + width, y + height};
  return FillWithBrush(handle, &rect, static_cast<HBRUSH>(dc->state.brush), code);
}

namespace {

// A logical region painted with a brush; the DC's mix mode unless `code`.
bool FillRegion(HDC handle, HRGN regionHandle, HGDIOBJ brush, int code = -1) {
  Target t = TargetOf(handle);
  Region* region = RegionOf(regionHandle);
  if (!t || !region) return false;
  // The offset is applied to a copy, so the caller's region stays in logical coordinates. The
  // mapping is used as a plain shift, taken from where logical (0,0) lands.
  Region device = *region;
  const POINT origin = DevicePoint(*t.dc, 0, 0);
  device.Offset(origin.x, origin.y);
  FillArea(*t.dc, *t.bitmap, device, MakeFill(*t.dc, ResolveBrush(static_cast<HBRUSH>(brush)), *t.bitmap),
           code < 0 ? Rop2Code(t.dc->state.rop2) : code);
  return true;
}

}  // namespace

BOOL FillRgn(HDC dc, HRGN region, HBRUSH brush) { return FillRegion(dc, region, brush); }

BOOL PaintRgn(HDC handle, HRGN region) {
  Dc* dc = DcOf(handle);
  return dc && FillRegion(handle, region, dc->state.brush);
}

BOOL InvertRgn(HDC handle, HRGN region) { return FillRegion(handle, region, GetStockObject(BLACK_BRUSH), kInvert); }

BOOL FrameRgn(HDC handle, HRGN regionHandle, HBRUSH brush, int width, int height) {
  Region* region = RegionOf(regionHandle);
  if (!region || width < 0 || height < 0) return FALSE;
  // The frame is what the region loses when eroded by width x height;
  // beyond the region's own size the erosion leaves nothing.
  const RECT box = region->Box();
  width = std::min(width, static_cast<int>(box.right - box.left));
  height = std::min(height, static_cast<int>(box.bottom - box.top));
  // A pixel stays in inner only if the region also covers it at each shift up to width sideways
  // and height up and down. A 10 by 10 square with width 2 and height 1 keeps (2,1) to (8,9), and
  // the rest is the frame. The clamps above also bound the number of loop passes.
  Region inner = *region;
  for (int d = -width; d <= width; ++d) {
    Region shifted = *region;
    shifted.Offset(d, 0);
    inner = Combine(inner, shifted, RGN_AND);
  }
  for (int d = -height; d <= height; ++d) {
    Region shifted = *region;
    shifted.Offset(0, d);
    inner = Combine(inner, shifted, RGN_AND);
  }
  HRGN frame = CreateRectRgn(0, 0, 0, 0);
  *RegionOf(frame) = Combine(*region, inner, RGN_DIFF);
  const bool done = FillRegion(handle, frame, brush);
  // The temporary region belongs to this call and is deleted whether or not painting succeeded.
  DeleteObject(frame);
  return done;
}

BOOL MoveToEx(HDC handle, int x, int y, LPPOINT previous) {
  Dc* dc = DcOf(handle);
  if (!dc) return FALSE;
  if (previous) *previous = dc->state.position;
  dc->state.position = POINT{x, y};
  // In an open path a move starts a new figure holding just this point, which a following line
  // then extends.
  if (dc->path.open) {
    dc->path.figures.push_back({DevicePoint(*dc, x, y)});
    dc->path.closed.push_back(false);
  }
  return TRUE;
}

BOOL LineTo(HDC handle, int x, int y) {
  // With a path open the line is recorded, RecordLine moves the position, and nothing is painted.
  // A bad handle falls through to TargetOf and fails there.
  if (Dc* dc = DcOf(handle); dc && RecordLine(*dc, x, y)) return TRUE;
  Target t = TargetOf(handle);
  if (!t) return FALSE;
  std::uint32_t pen = 0;
  int width = 1;
  if (PenValue(*t.dc, *t.bitmap, pen, width)) {
    DeviceLine(*t.dc, *t.bitmap, VisibleRegion(*t.dc),
               DevicePoint(*t.dc, t.dc->state.position.x, t.dc->state.position.y), DevicePoint(*t.dc, x, y), pen);
  }
  // The position is logical and moves even with a null pen, so the next line starts in the right
  // place.
  t.dc->state.position = POINT{x, y};
  return TRUE;
}

BOOL Polyline(HDC handle, const POINT* points, int count) {
  Dc* dc = DcOf(handle);
  if (!dc || count < 2 || !points) return FALSE;
  // Polyline leaves the current position alone.
  const POINT saved = dc->state.position;
  // LineTo draws from the current position, so it is borrowed for the run and put back afterwards.
  // Going through LineTo also records the lines when a path is open.
  dc->state.position = points[0];
  for (int i = 1; i < count; ++i) LineTo(handle, points[i].x, points[i].y);
  dc->state.position = saved;
  return TRUE;
}

BOOL Rectangle(HDC handle, int left, int top, int right, int bottom) {
  const POINT corners[4] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
  if (Dc* dc = DcOf(handle); dc && RecordFigure(*dc, corners, 4)) return TRUE;
  Target t = TargetOf(handle);
  if (!t) return FALSE;
  RECT r = DeviceRect(*t.dc, RECT{left, top, right, bottom});
  const int code = Rop2Code(t.dc->state.rop2);
  std::uint32_t pen = 0;
  int width = 1;
  const bool outlined = PenValue(*t.dc, *t.bitmap, pen, width);
  // Without a pen the interior still stops one short of right and bottom.
  const RECT interior = outlined ? RECT{r.left + width, r.top + width, r.right - width, r.bottom - width}
                                 : RECT{r.left, r.top, r.right - 1, r.bottom - 1};
  // With a pen of width 1 a box of 0 to 10 has its interior from 1 to 9. Interior and frame are
  // disjoint, so a mix mode acts on each pixel once. A pen too wide for the box leaves no
  // interior, and the frame takes the whole rectangle.
  FillArea(*t.dc, *t.bitmap, InnerRect(interior), MakeFill(*t.dc, t.dc->state.brush, *t.bitmap), code);
  if (outlined) {
    Fill fill;
    fill.solid = pen;
    fill.target = t.bitmap;
    const Region frame = Combine(RectRegion(r), InnerRect(interior), RGN_DIFF);
    FillArea(*t.dc, *t.bitmap, frame, fill, code);
  }
  return TRUE;
}

namespace {

// A shape in device coordinates: the brush inside, the pen's frame inside
// its edge. Without a pen the shape is one pixel smaller right and bottom,
// as for rectangles.
bool DrawShape(HDC handle, RECT box, Region (*shape)(RECT, int, int), int cornerWidth, int cornerHeight) {
  Target t = TargetOf(handle);
  if (!t) return false;
  const RECT r = DeviceRect(*t.dc, box);
  // The differences are taken in 64 bits because two extreme coordinates could overflow an int.
  // The limit of 1 << 20 bounds the work done by the shape functions.
  if (static_cast<long long>(r.right) - r.left > (1 << 20) || static_cast<long long>(r.bottom) - r.top > (1 << 20)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  const int code = Rop2Code(t.dc->state.rop2);
  std::uint32_t pen = 0;
  int width = 1;
  const bool outlined = PenValue(*t.dc, *t.bitmap, pen, width);
  const Region area = outlined ? shape(r, cornerWidth, cornerHeight)
                               : shape(RECT{r.left, r.top, r.right - 1, r.bottom - 1}, cornerWidth, cornerHeight);
  // Eroding the shape by the pen width gives the brush's part, and what erosion removes is the
  // pen's part. The two never share a pixel.
  const Region inner = outlined ? Erode(area, width, width) : area;
  FillArea(*t.dc, *t.bitmap, inner, MakeFill(*t.dc, t.dc->state.brush, *t.bitmap), code);
  if (outlined) {
    Fill fill;
    fill.solid = pen;
    fill.target = t.bitmap;
    FillArea(*t.dc, *t.bitmap, Combine(area, inner, RGN_DIFF), fill, code);
  }
  return true;
}

// Drops the corner sizes so that the ellipse fits the function pointer DrawShape takes.
Region EllipseShape(RECT box, int, int) { return EllipseRegion(box); }

}  // namespace

BOOL Ellipse(HDC dc, int left, int top, int right, int bottom) {
  return DrawShape(dc, RECT{left, top, right, bottom}, EllipseShape, 0, 0);
}

BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height) {
  return DrawShape(dc, RECT{left, top, right, bottom}, RoundRectRegion, width, height);
}

BOOL Polygon(HDC handle, const POINT* points, int count) {
  Target t = TargetOf(handle);
  if (!t || !points || count < 2) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The arguments are checked before this point, so a recorded figure has at least two points. The
  // size limit further down applies to direct painting.
  if (RecordFigure(*t.dc, points, count)) return TRUE;
  std::vector<POINT> device(static_cast<std::size_t>(count));
  RECT box{};
  for (int i = 0; i < count; ++i) {
    device[static_cast<std::size_t>(i)] = DevicePoint(*t.dc, points[i].x, points[i].y);
    const POINT& p = device[static_cast<std::size_t>(i)];
    box = i == 0 ? RECT{p.x, p.y, p.x, p.y}
                 : RECT{std::min(box.left, p.x), std::min(box.top, p.y), std::max(box.right, p.x),
                        std::max(box.bottom, p.y)};
  }
  // The loop below adds the outline to a region pixel by pixel, so its cost grows with the edge
  // lengths. The extent is limited before that work starts.
  if (static_cast<long long>(box.right) - box.left > (1 << 20) ||
      static_cast<long long>(box.bottom) - box.top > (1 << 20)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const int code = Rop2Code(t.dc->state.rop2);
  const Region interior = PolygonRegion(device.data(), count, t.dc->state.polyFillMode);
  std::uint32_t pen = 0;
  int width = 1;
  const bool outlined = PenValue(*t.dc, *t.bitmap, pen, width);
  if (!outlined) {
    FillArea(*t.dc, *t.bitmap, interior, MakeFill(*t.dc, t.dc->state.brush, *t.bitmap), code);
    return TRUE;
  }
  // The outline's pixels are drawn once, over the interior, so that mix
  // modes see each pixel a single time.
  Region outline;
  const Region visible = VisibleRegion(*t.dc);
  for (int i = 0; i < count; ++i) {
    const POINT from = device[static_cast<std::size_t>(i)], to = device[static_cast<std::size_t>((i + 1) % count)];
    const int dx = to.x - from.x, dy = to.y - from.y;
    // Follows the same stepping as DeviceLine but collects pixels instead of painting them. Edges
    // that cross or share a point then count each pixel once in the union.
    const int steps = std::max(std::abs(dx), std::abs(dy));
    for (int s = 0; s < steps; ++s) {
      const int x = from.x + RoundDiv(static_cast<long long>(s) * dx, steps);
      const int y = from.y + RoundDiv(static_cast<long long>(s) * dy, steps);
      outline = Combine(outline, RectRegion(RECT{x, y, x + 1, y + 1}), RGN_OR);
    }
  }
  // The outline is taken out of the interior first, so the brush and the pen each paint their own
  // pixels and an inverting mix does not act twice.
  FillArea(*t.dc, *t.bitmap, Combine(interior, outline, RGN_DIFF), MakeFill(*t.dc, t.dc->state.brush, *t.bitmap), code);
  Fill fill;
  fill.solid = pen;
  fill.target = t.bitmap;
  FillArea(*t.dc, *t.bitmap, outline, fill, code);
  return TRUE;
}

namespace {

// Source pixels as raw values of the destination's format.
std::uint32_t ConvertPixel(const Bitmap& src, const Dc& srcDc, std::uint32_t v, const Bitmap& dst, const Dc& dstDc) {
  // Equal formats pass the raw value through unmasked, so a 32-bit copy keeps its top byte. The
  // colours of the palettes are compared too, since the same index could otherwise mean another
  // colour.
  if (src.bitsPerPixel == dst.bitsPerPixel && (src.bitsPerPixel == 32 || src.palette.size() == dst.palette.size()) &&
      std::equal(src.palette.begin(), src.palette.end(), dst.palette.begin(), [](const RGBQUAD& a, const RGBQUAD& b) {
        return a.rgbRed == b.rgbRed && a.rgbGreen == b.rgbGreen && a.rgbBlue == b.rgbBlue;
      }))
    return v;
  // Monochrome to colour takes the destination's text (0) and background (1)
  // colours; colour to monochrome maps the source's background colour to 1.
  if (src.bitsPerPixel == 1 && dst.bitsPerPixel != 1)
    return dst.FromColor(v ? dstDc.state.bkColor : dstDc.state.textColor);
  // Only an exact match with the source DC's background colour becomes 1; any other colour becomes
  // 0.
  if (dst.bitsPerPixel == 1 && src.bitsPerPixel != 1)
    return src.ToColor(v & src.ValueMask()) == srcDc.state.bkColor ? 1u : 0u;
  return dst.FromColor(src.ToColor(v & src.ValueMask()));
}

}  // namespace

BOOL BitBlt(HDC destination, int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
  Target d = TargetOf(destination);
  if (!d) return FALSE;
  const int code = static_cast<int>((rop >> 16) & 0xFF);
  // Decided before the source handle is looked at, so operations that need no source work without
  // a source DC.
  if (!UsesSource(code)) return PatBlt(destination, x, y, width, height, rop);
  Target s = TargetOf(source);
  if (!s || width < 0 || height < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const POINT dp = DevicePoint(*d.dc, x, y);
  const POINT sp = DevicePoint(*s.dc, sx, sy);
  const Region visible =
      Combine(RectRegion(RECT{dp.x, dp.y, dp.x + width, dp.y + height}), VisibleRegion(*d.dc), RGN_AND);
  const RECT box = visible.Box();
  const int bw = box.right - box.left, bh = box.bottom - box.top;
  // Read the source first so that overlapping blits within one bitmap work;
  // only what can be seen is read, however large the request.
  std::vector<std::uint32_t> pixels(static_cast<std::size_t>(bw) * bh);
  std::vector<bool> present(pixels.size());
  for (int j = 0; j < bh; ++j)
    for (int i = 0; i < bw; ++i) {
      // Clipping may have cut the left or top off, and the source position moves by the same
      // amount. If the destination starts at 10 and the box at 12, reading starts at sp.x + 2.
      const int px = sp.x + (box.left - dp.x) + i, py = sp.y + (box.top - dp.y) + j;
      // Pixels beyond the source bitmap stay marked absent, and the destination keeps its content
      // there.
      if (px < 0 || py < 0 || px >= s.bitmap->width || py >= s.bitmap->height) continue;
      const std::size_t k = static_cast<std::size_t>(j) * bw + i;
      pixels[k] = ConvertPixel(*s.bitmap, *s.dc, s.bitmap->Get(px, py), *d.bitmap, *d.dc);
      present[k] = true;
    }
  const Fill fill = MakeFill(*d.dc, d.dc->state.brush, *d.bitmap);
  for (const RECT& r : visible.rects)
    for (int py = r.top; py < r.bottom; ++py)
      for (int px = r.left; px < r.right; ++px) {
        const std::size_t k = static_cast<std::size_t>(py - box.top) * bw + (px - box.left);
        if (!present[k]) continue;
        std::uint32_t pattern = 0;
        // The result is ignored on purpose: with a null brush the pattern simply stays 0.
        fill.At(px, py, pattern);
        Apply(*d.bitmap, px, py, code, pattern, pixels[k]);
      }
  return TRUE;
}

namespace {

// Rounds to the nearest integer for values that are not negative: 12800 / 255 is about 50.2 and
// gives 50, while 25400 / 255 is about 99.6 and gives 100.
int Div255(int v) { return (v + 127) / 255; }

}  // namespace

BOOL AlphaBlend(HDC destination, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                BLENDFUNCTION blend) {
  Target d = TargetOf(destination);
  Target s = TargetOf(source);
  if (!d || !s) return FALSE;
  const POINT dp = DevicePoint(*d.dc, x, y);
  const POINT sp = DevicePoint(*s.dc, sx, sy);
  const bool perPixel = (blend.AlphaFormat & AC_SRC_ALPHA) != 0;
  // The source rectangle must lie wholly inside its bitmap, so the loops below read without a
  // bounds test for each pixel. Alpha per pixel needs the fourth byte, hence the 32-bit test.
  if (blend.BlendOp != AC_SRC_OVER || width < 0 || height < 0 || sw < 0 || sh < 0 || sp.x < 0 || sp.y < 0 ||
      sp.x + sw > s.bitmap->width || sp.y + sh > s.bitmap->height || (perPixel && s.bitmap->bitsPerPixel != 32)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Nothing to draw is a success, and leaving here also keeps zero out of the divisions below.
  if (!width || !height || !sw || !sh) return TRUE;
  const int constant = blend.SourceConstantAlpha;
  const Region visible =
      Combine(RectRegion(RECT{dp.x, dp.y, dp.x + width, dp.y + height}), VisibleRegion(*d.dc), RGN_AND);
  // Both 32-bit: the same sums on the bytes in place, without a call a pixel.
  const bool direct = s.bitmap->bitsPerPixel == 32 && d.bitmap->bitsPerPixel == 32;
  // The source column for each destination column is worked out once per rectangle and reused for
  // its rows. Stretching 2 pixels to 4 gives columns 0, 0, 1, 1. The quotient stays below sw, so a
  // column never leaves the source rectangle.
  std::vector<int> columns;
  for (const RECT& r : visible.rects) {
    // Nearest source pixel, sampled at the destination pixel's centre.
    columns.resize(static_cast<std::size_t>(r.right - r.left));
    for (int px = r.left; px < r.right; ++px)
      columns[static_cast<std::size_t>(px - r.left)] =
          sp.x + static_cast<int>((2LL * (px - dp.x) + 1) * sw / (2LL * width));
    for (int py = r.top; py < r.bottom; ++py) {
      const int qy = sp.y + static_cast<int>((2LL * (py - dp.y) + 1) * sh / (2LL * height));
      if (direct) {
        const std::uint8_t* from = s.bitmap->Row(qy);
        std::uint8_t* to = d.bitmap->Row(py) + static_cast<std::size_t>(r.left) * 4;
        for (int px = r.left; px < r.right; ++px, to += 4) {
          const std::uint8_t* q = from + static_cast<std::size_t>(columns[static_cast<std::size_t>(px - r.left)]) * 4;
          // With constant 128 and source alpha 255, sa is 128 and keep is 127. A source byte of
          // 100 over a destination of 200 becomes 50 + 100 = 150.
          const int sa = perPixel ? Div255(q[3] * constant) : constant;
          const int keep = 255 - sa;
          // The source bytes are taken as already multiplied by their alpha. A colour byte larger
          // than its alpha could push the sum past 255 and wrap, so it is capped.
          to[0] = static_cast<std::uint8_t>(std::min(255, Div255(q[0] * constant) + Div255(to[0] * keep)));
          to[1] = static_cast<std::uint8_t>(std::min(255, Div255(q[1] * constant) + Div255(to[1] * keep)));
          to[2] = static_cast<std::uint8_t>(std::min(255, Div255(q[2] * constant) + Div255(to[2] * keep)));
          // No cap is needed, because the second term is at most keep and sa + keep is 255.
          to[3] = static_cast<std::uint8_t>(sa + Div255(to[3] * keep));
        }
        // Writing through the row pointer goes around Put, so both ends of the changed run are
        // reported here.
        if (d.bitmap->tracksDamage && r.left < r.right) {
          d.bitmap->Touch(r.left, py);
          d.bitmap->Touch(r.right - 1, py);
        }
        continue;
      }
      for (int px = r.left; px < r.right; ++px) {
        const int qx = columns[static_cast<std::size_t>(px - r.left)];
        const std::uint32_t sv = s.bitmap->Get(qx, qy);
        const COLORREF sc = s.bitmap->ToColor(sv & s.bitmap->ValueMask());
        // Premultiplied source scaled by the constant alpha.
        const int sa = perPixel ? Div255(static_cast<int>(sv >> 24) * constant) : constant;
        const int sr = Div255(GetRValue(sc) * constant), sg = Div255(GetGValue(sc) * constant),
                  sb = Div255(GetBValue(sc) * constant);
        const std::uint32_t dv = d.bitmap->Get(px, py);
        const COLORREF dc = d.bitmap->ToColor(dv & d.bitmap->ValueMask());
        const int keep = 255 - sa;
        const COLORREF out =
            RGB(std::min(255, sr + Div255(GetRValue(dc) * keep)), std::min(255, sg + Div255(GetGValue(dc) * keep)),
                std::min(255, sb + Div255(GetBValue(dc) * keep)));
        std::uint32_t value = d.bitmap->FromColor(out);
        // With a 32-bit destination this path runs only for a source of another depth, so sa is
        // the constant alpha. The top byte gets the same sum as to[3] in the direct path.
        if (d.bitmap->bitsPerPixel == 32)
          value |= static_cast<std::uint32_t>(sa + Div255(static_cast<int>(dv >> 24) * keep)) << 24;
        d.bitmap->Put(px, py, value);
      }
    }
  }
  return TRUE;
}

BOOL StretchBlt(HDC destination, int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                DWORD rop) {
  // With equal sizes there is nothing to scale, and BitBlt reads its source in full before
  // writing, which the loop below does not.
  if (width == sw && height == sh) return BitBlt(destination, x, y, width, height, source, sx, sy, rop);
  Target d = TargetOf(destination);
  Target s = TargetOf(source);
  const int code = static_cast<int>((rop >> 16) & 0xFF);
  if (!d || !s || width < 0 || height < 0 || sw < 0 || sh < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (!width || !height || !sw || !sh) return TRUE;
  const POINT dp = DevicePoint(*d.dc, x, y);
  const POINT sp = DevicePoint(*s.dc, sx, sy);
  // Averaging applies when the picture shrinks on at least one axis. Otherwise each destination
  // pixel takes its nearest source pixel.
  const bool average = d.dc->state.stretchMode == HALFTONE && (sw > width || sh > height);
  const Bitmap& sb = *s.bitmap;
  // The source rectangle may reach past its bitmap here, so each read is tested, and a pixel with
  // no source leaves the destination unchanged.
  auto inside = [&](int px, int py) { return px >= 0 && py >= 0 && px < sb.width && py < sb.height; };
  const Fill fill = MakeFill(*d.dc, d.dc->state.brush, *d.bitmap);
  const Region visible =
      Combine(RectRegion(RECT{dp.x, dp.y, dp.x + width, dp.y + height}), VisibleRegion(*d.dc), RGN_AND);
  for (const RECT& r : visible.rects)
    for (int py = r.top; py < r.bottom; ++py)
      for (int px = r.left; px < r.right; ++px) {
        // Held in 64 bits so that the products with sw and sh do not overflow an int.
        const long long i = px - dp.x, j = py - dp.y;
        std::uint32_t value;
        if (average) {
          // The box of source pixels this pixel covers, at least one wide.
          const int x0 = sp.x + static_cast<int>(i * sw / width);
          // Neighbouring boxes share their edges, so no source pixel is skipped: 10 pixels shrunk
          // to 4 give 0-2, 2-5, 5-7 and 7-10. The minimum of one matters on an axis that is being
          // enlarged, where both edges can fall on the same pixel.
          const int x1 = std::max(x0 + 1, sp.x + static_cast<int>((i + 1) * sw / width));
          const int y0 = sp.y + static_cast<int>(j * sh / height);
          const int y1 = std::max(y0 + 1, sp.y + static_cast<int>((j + 1) * sh / height));
          long long sum[3] = {0, 0, 0}, count = 0;
          for (int qy = y0; qy < y1; ++qy)
            for (int qx = x0; qx < x1; ++qx) {
              if (!inside(qx, qy)) continue;
              const COLORREF c = sb.ToColor(sb.Get(qx, qy) & sb.ValueMask());
              sum[0] += GetRValue(c);
              sum[1] += GetGValue(c);
              sum[2] += GetBValue(c);
              ++count;
            }
          if (!count) continue;
          // Adding half the count rounds the mean to the nearest value. The count covers just the
          // pixels inside the bitmap, so the border is not darkened by missing ones.
          value = d.bitmap->FromColor(
              RGB((sum[0] + count / 2) / count, (sum[1] + count / 2) / count, (sum[2] + count / 2) / count));
        } else {
          // Samples at the centre of the destination pixel: shrinking 4 pixels to 2 reads offsets
          // 1 and 3.
          const int qx = sp.x + static_cast<int>((2 * i + 1) * sw / (2LL * width));
          const int qy = sp.y + static_cast<int>((2 * j + 1) * sh / (2LL * height));
          if (!inside(qx, qy)) continue;
          value = ConvertPixel(sb, *s.dc, sb.Get(qx, qy), *d.bitmap, *d.dc);
        }
        std::uint32_t pattern = 0;
        fill.At(px, py, pattern);
        Apply(*d.bitmap, px, py, code, pattern, value);
      }
  return TRUE;
}

BOOL ScrollDC(HDC handle, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRect) {
  Dc* dc = DcOf(handle);
  if (!dc) return FALSE;
  RECT box{};
  GetClipBox(handle, &box);
  const Region area = RectRegion(scroll ? *scroll : box);
  const Region limit = RectRegion(clip ? *clip : box);
  Region moved = area;
  moved.Offset(dx, dy);
  // The part of the moved area that lies within the clip is what gets copied.
  const Region target = Combine(moved, limit, RGN_AND);
  // Each band comes from the same band dx, dy back; moving down or right the
  // copies run from the end so that no band is read after it was written.
  std::vector<RECT> bands = target.rects;
  // Moving down by 2, the band at 4-8 is copied from 2-6 before the band above it overwrites any
  // of those rows. Overlap within a single band is handled by BitBlt, which reads before it
  // writes.
  if (dy > 0 || (dy == 0 && dx > 0)) std::reverse(bands.begin(), bands.end());
  for (const RECT& r : bands)
    BitBlt(handle, r.left, r.top, r.right - r.left, r.bottom - r.top, handle, r.left - dx, r.top - dy, SRCCOPY);
  // What lay in the scrolled area and the clip but received no copy has to be repainted. Scrolling
  // (0,0,10,10) down by 3 leaves rows 0 to 3.
  const Region vacated = Combine(Combine(area, limit, RGN_AND), target, RGN_DIFF);
  // The region is answered in device coordinates, the rectangle in logical
  // ones, as callers that keep their own origin expect.
  if (update)
    if (Region* out = RegionOf(update)) {
      *out = vacated;
      // The position of logical (0,0) in device space is the shift to apply. Only the caller's
      // region is moved, so vacated stays logical for the rectangle answered below.
      POINT origin{0, 0};
      LPtoDP(handle, &origin, 1);
      out->Offset(origin.x, origin.y);
    }
  if (updateRect) *updateRect = vacated.Box();
  return TRUE;
}
