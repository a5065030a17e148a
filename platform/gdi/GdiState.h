// The layer's GDI objects behind the opaque handles. A handle is the
// address of its object; every call checks it against the live table first.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/WinGdi.h"

namespace kestrin::gdi {

enum class Kind : std::uint8_t { Pen, Brush, Font, Bitmap, Region, Dc };

// Rectangles in y-x bands: sorted by top then left, bands never overlap
// and rectangles of one band share top and bottom and never touch. A band
// right beneath another never has the same spans, so each set of pixels
// has one list (EqualRgn compares lists).
struct Region {
  std::vector<RECT> rects;
  RECT Box() const;
  int Complexity() const { return rects.empty() ? NULLREGION : rects.size() == 1 ? SIMPLEREGION : COMPLEXREGION; }
  bool Contains(int x, int y) const;
  void Offset(int dx, int dy);
};

// a op b for op RGN_AND, RGN_OR, RGN_XOR or RGN_DIFF.
Region Combine(const Region& a, const Region& b, int op);
// The same for op RGN_OR, RGN_XOR or RGN_DIFF into a, neither empty: only
// a's bands within b's rows are combined and spliced back, so that uniting
// many small rectangles into one large region one at a time moves its
// rectangles once each time instead of building the region anew.
void CombineInPlace(Region& a, const Region& b, int op);
Region RectRegion(RECT rect);
// Shapes by pixel centres (GdiShapes.cpp).
Region EllipseRegion(RECT box);
Region RoundRectRegion(RECT box, int cornerWidth, int cornerHeight);
Region PolygonRegion(const POINT* points, int count, int mode);
// What stays of a region when every pixel within width x height of its
// outside is taken away.
Region Erode(const Region& region, int width, int height);
// The same shape for corners given in pixel-centre coordinates.
Region PolygonRegionF(const std::vector<std::pair<double, double>>& points, int mode);

struct Bitmap {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 32;  // 1, 8 or 32
  int stride = 0;         // bytes per row, DWORD-aligned
  bool bottomUp = false;
  bool dibSection = false;
  std::vector<RGBQUAD> palette;  // 1- and 8-bit
  std::vector<std::uint8_t> storage;
  std::uint8_t* bits = nullptr;  // the storage, or memory the bitmap does not own
  // A window's backing store keeps the box of the pixels drawn since its
  // presentation last took it (empty: left >= right), so that only what
  // changed is put on the display.
  static constexpr LONG kNoDamage = 0x7FFFFFFF;
  bool tracksDamage = false;
  RECT damage{kNoDamage, kNoDamage, -kNoDamage, -kNoDamage};

  // A bitmap owning zeroed storage; false when the size is out of range.
  bool Allocate(int w, int h, int bpp);
  std::shared_ptr<Bitmap> Clone() const;
  std::uint8_t* Row(int y) { return bits + static_cast<std::size_t>(bottomUp ? height - 1 - y : y) * stride; }
  const std::uint8_t* Row(int y) const { return const_cast<Bitmap*>(this)->Row(y); }
  // A pixel's raw value: 0x00RRGGBB (alpha in the top byte) for 32 bits,
  // the palette index otherwise.
  std::uint32_t Get(int x, int y) const;
  void Put(int x, int y, std::uint32_t value) {
    if (tracksDamage) Touch(x, y);
    PutValue(x, y, value);
  }
  void PutValue(int x, int y, std::uint32_t value);
  void Touch(int x, int y) {
    damage.left = std::min<LONG>(damage.left, x);
    damage.top = std::min<LONG>(damage.top, y);
    damage.right = std::max<LONG>(damage.right, x + 1);
    damage.bottom = std::max<LONG>(damage.bottom, y + 1);
  }
  // The damage so far, forgotten.
  RECT TakeDamage() {
    const RECT taken = damage;
    damage = RECT{kNoDamage, kNoDamage, -kNoDamage, -kNoDamage};
    return taken;
  }
  std::uint32_t FromColor(COLORREF color) const;
  COLORREF ToColor(std::uint32_t value) const;
  std::uint32_t ValueMask() const { return bitsPerPixel == 32 ? 0xFFFFFFu : (1u << bitsPerPixel) - 1; }
};

struct Pen {
  LOGPEN log{};
  bool extended = false;  // made by ExtCreatePen
  DWORD extStyle = 0;
  LOGBRUSH brush{};
};

struct Brush {
  LOGBRUSH log{};
  // An 8x8 (or larger) pattern: monochrome patterns take the DC's colours.
  std::shared_ptr<Bitmap> pattern;
};

struct FontFace;  // a loaded face at one pixel size (GdiText.cpp)

struct Font {
  LOGFONTW log{};
  std::shared_ptr<FontFace> face;  // resolved on first use
};

struct DcState {
  HGDIOBJ pen = nullptr;
  HGDIOBJ brush = nullptr;
  HGDIOBJ font = nullptr;
  HBITMAP bitmap = nullptr;
  POINT windowOrg{};
  POINT viewportOrg{};
  POINT brushOrg{};
  POINT position{};
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  COLORREF dcBrushColor = RGB(255, 255, 255);
  COLORREF dcPenColor = RGB(0, 0, 0);
  int bkMode = OPAQUE;
  int rop2 = R2_COPYPEN;
  int stretchMode = BLACKONWHITE;
  UINT textAlign = TA_LEFT | TA_TOP;
  int polyFillMode = ALTERNATE;
  bool hasClip = false;
  Region clip;  // device coordinates (a window DC's: its client's)
};

// A path being recorded or waiting to be used, in device coordinates.
struct Path {
  bool open = false;   // between BeginPath and EndPath
  bool ready = false;  // ended and not yet used
  std::vector<std::vector<POINT>> figures;
  std::vector<bool> closed;
  bool widened = false;  // WidenPath turned the figures into `area`
  Region area;
};

struct Dc {
  DcState state;
  Path path;
  std::vector<DcState> saved;
  // Device clip that no selection can widen (the paint region of a window DC).
  bool hasMetaClip = false;
  Region metaClip;
  // Set for a window or screen DC; memory DCs draw into the selected bitmap.
  std::shared_ptr<Bitmap> surface;
  // Where device (0, 0) lies on the surface: the client area's corner in its
  // top-level's store for a window DC. Device coordinates the program sees
  // (clip regions, LPtoDP, ScrollDC's update region) leave it out; the
  // meta clip and everything drawn include it.
  POINT origin{};
};

struct Object {
  Kind kind;
  bool stock = false;
  int selections = 0;  // DCs holding it; deletion waits for none
  bool deletePending = false;
  Pen pen;
  Brush brush;
  Font font;
  Region region;
  std::shared_ptr<Bitmap> bitmap;
  std::unique_ptr<Dc> dc;
};

// Registers an object and answers its handle.
HGDIOBJ Register(std::unique_ptr<Object> object);
// The live object of a handle and kind, else null (and ERROR_INVALID_HANDLE).
Object* Find(HGDIOBJ handle, Kind kind);
Object* FindAny(HGDIOBJ handle);
void Destroy(HGDIOBJ handle);
void Release(Object* object);  // one selection fewer; deletes a pending one
Region* RegionOf(HRGN handle);
Dc* DcOf(HDC handle);
Bitmap* SurfaceOf(Dc& dc);
// The screen's overlay, shared by every display DC (GdiScreenDc.cpp): the
// primary screen's size, made again (cleared) when that size changes; null
// when it cannot be allocated.
std::shared_ptr<Bitmap> ScreenOverlay();

}  // namespace kestrin::gdi

namespace kestrin::gdi {
// The area drawing may touch, on the surface.
Region VisibleRegion(Dc& dc);
// A logical point on the surface.
POINT DevicePoint(const Dc& dc, int x, int y);
// Paints a device region with the DC's brush and mix mode (GdiRaster.cpp).
bool PaintDeviceRegion(HDC dc, const Region& area);
// Draws device points as cosmetic lines with the DC's pen.
bool StrokeDevicePoints(HDC dc, const std::vector<POINT>& points, bool closed);
// A DC drawing into a shared surface (a window's backing store) with its
// device origin at `origin`, clipped for good to `clip` (surface
// coordinates) when one is given.
HDC NewSurfaceDc(std::shared_ptr<Bitmap> surface, const Region* clip, POINT origin = {});
// Records a line or figure when a path is open; false when none is.
bool RecordLine(Dc& dc, int x, int y);
bool RecordFigure(Dc& dc, const POINT* points, int count);
}  // namespace kestrin::gdi
