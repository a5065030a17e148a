// Bitmaps, DIB sections and the state of device contexts.
#include <algorithm>
#include <cstring>
#include <limits>
#include <string>

#include "platform/WinError.h"
#include "platform/WinUser.h"
#include "platform/gdi/GdiState.h"

namespace kestrin::gdi {

// Gives the bitmap zeroed memory of its own. The fields are set only after the checks, so a
// refused size or depth leaves the bitmap as it was.
bool Bitmap::Allocate(int w, int h, int bpp) {
  // Bitmaps stay below 2 GiB so that offsets fit every int the callers use.
  constexpr std::int64_t kMaxBytes = std::int64_t{1} << 31;
  if (w <= 0 || h <= 0 || (bpp != 1 && bpp != 8 && bpp != 32)) return false;
  // Rows are padded to four bytes: 33 pixels at 1 bit need 64 bits, so 8 bytes.
  const std::int64_t rowBytes = ((std::int64_t{w} * bpp + 31) / 32) * 4;
  if (rowBytes * h >= kMaxBytes) return false;
  width = w;
  height = h;
  bitsPerPixel = bpp;
  stride = static_cast<int>(rowBytes);
  storage.assign(static_cast<std::size_t>(rowBytes * h), 0);
  bits = storage.data();
  return true;
}

// The copy constructor copies bits as a plain pointer, which still leads to the source's memory.
// It must be turned to the copy's own storage, or drawing on the clone would change the original.
std::shared_ptr<Bitmap> Bitmap::Clone() const {
  auto copy = std::make_shared<Bitmap>(*this);
  if (copy->storage.empty()) {
    // Memory the bitmap does not own is copied, so the clone stands alone.
    copy->storage.assign(bits, bits + static_cast<std::size_t>(stride) * height);
  }
  copy->bits = copy->storage.data();
  copy->tracksDamage = false;
  return copy;
}

// Returns the raw pixel value: a colour at 32 bits, a palette index at 8 and 1; ToColor makes a
// COLORREF of either. The coordinates are not checked here and must lie on the bitmap.
std::uint32_t Bitmap::Get(int x, int y) const {
  const std::uint8_t* row = Row(y);
  switch (bitsPerPixel) {
    case 32: {
      const std::uint8_t* p = row + x * 4;
      return std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
    }
    case 8: return row[x];
    // The leftmost pixel is the highest bit: x = 10 reads byte 1 shifted right by 5.
    default: return (row[x >> 3] >> (7 - (x & 7))) & 1u;
  }
}

void Bitmap::PutValue(int x, int y, std::uint32_t value) {
  std::uint8_t* row = Row(y);
  switch (bitsPerPixel) {
    case 32: {
      std::uint8_t* p = row + x * 4;
      p[0] = static_cast<std::uint8_t>(value);
      p[1] = static_cast<std::uint8_t>(value >> 8);
      p[2] = static_cast<std::uint8_t>(value >> 16);
      p[3] = static_cast<std::uint8_t>(value >> 24);
      break;
    }
    case 8: row[x] = static_cast<std::uint8_t>(value); break;
    default: {
      const std::uint8_t bit = static_cast<std::uint8_t>(0x80u >> (x & 7));
      // Eight pixels share the byte, so only the one bit is set or cleared and its neighbours keep
      // their values.
      row[x >> 3] = static_cast<std::uint8_t>((value & 1u) ? (row[x >> 3] | bit) : (row[x >> 3] & ~bit));
    }
  }
}

// The inverse of ToColor, with loss where a palette is used. A COLORREF has red in its low byte
// while a 32-bit pixel has it in bits 16 to 23, so RGB(255, 0, 0) becomes 0xFF0000, with the top
// byte zero.
std::uint32_t Bitmap::FromColor(COLORREF color) const {
  if (bitsPerPixel == 32)
    return std::uint32_t{GetRValue(color)} << 16 | std::uint32_t{GetGValue(color)} << 8 | GetBValue(color);
  // The nearest palette entry; the first of equals.
  std::uint32_t best = 0;
  int bestDistance = std::numeric_limits<int>::max();
  for (std::size_t i = 0; i < palette.size(); ++i) {
    const int dr = palette[i].rgbRed - GetRValue(color);
    const int dg = palette[i].rgbGreen - GetGValue(color);
    const int db = palette[i].rgbBlue - GetBValue(color);
    // At most 3 * 255 * 255 = 195075, well within an int. In the monochrome palette a grey of 128
    // is nearer to white (127 a channel) than to black (128).
    const int distance = dr * dr + dg * dg + db * db;
    if (distance < bestDistance) {
      bestDistance = distance;
      best = static_cast<std::uint32_t>(i);
    }
  }
  return best;
}

COLORREF Bitmap::ToColor(std::uint32_t value) const {
  if (bitsPerPixel == 32) return RGB(value >> 16, value >> 8, value);
  // A palette can be shorter than the depth allows, so pixels may hold indexes past its end; they
  // read as black.
  if (value >= palette.size()) return RGB(0, 0, 0);
  return RGB(palette[value].rgbRed, palette[value].rgbGreen, palette[value].rgbBlue);
}

// A DC draws either on a surface of its own or on the bitmap selected into it; the surface wins.
// Null when there is neither, which callers must handle.
Bitmap* SurfaceOf(Dc& dc) {
  if (dc.surface) return dc.surface.get();
  Object* bitmap = Find(dc.state.bitmap, Kind::Bitmap);
  return bitmap ? bitmap->bitmap.get() : nullptr;
}

}  // namespace kestrin::gdi

using namespace kestrin::gdi;

namespace {

// Index 0 is black and index 1 white.
const std::vector<RGBQUAD> kMonochrome = {RGBQUAD{0, 0, 0, 0}, RGBQUAD{255, 255, 255, 0}};

HBITMAP NewBitmap(std::shared_ptr<Bitmap> bitmap) {
  auto object = std::make_unique<Object>();
  object->kind = Kind::Bitmap;
  object->bitmap = std::move(bitmap);
  return static_cast<HBITMAP>(Register(std::move(object)));
}

// The 1x1 monochrome bitmap every new memory DC holds.
HBITMAP DefaultBitmap() {
  // Made on first use and then shared by the memory DCs. The stock mark is what lets SelectObject
  // put it in several DCs at once.
  static HBITMAP bitmap = [] {
    auto b = std::make_shared<Bitmap>();
    b->Allocate(1, 1, 1);
    b->palette = kMonochrome;
    HBITMAP handle = NewBitmap(std::move(b));
    FindAny(handle)->stock = true;
    return handle;
  }();
  return bitmap;
}

// Adds one selection to each object a state names. Every copy of a DcState that a DC keeps,
// current or saved, has its own holds, and Drop must be called once for each.
void Hold(const DcState& state) {
  for (HGDIOBJ handle : {state.pen, state.brush, state.font, static_cast<HGDIOBJ>(state.bitmap)})
    if (Object* object = FindAny(handle)) ++object->selections;
}

void Drop(const DcState& state) {
  for (HGDIOBJ handle : {state.pen, state.brush, state.font, static_cast<HGDIOBJ>(state.bitmap)})
    Release(FindAny(handle));
}

// The common end of the calls that create DCs. The stock objects go in before Hold, so that Drop
// in DeleteDC finds matching counts; only a DC without a surface gets the default bitmap.
HDC NewDc(std::unique_ptr<Dc> dc) {
  dc->state.pen = GetStockObject(BLACK_PEN);
  dc->state.brush = GetStockObject(WHITE_BRUSH);
  dc->state.font = GetStockObject(SYSTEM_FONT);
  if (!dc->surface) dc->state.bitmap = DefaultBitmap();
  Hold(dc->state);
  auto object = std::make_unique<Object>();
  object->kind = Kind::Dc;
  object->dc = std::move(dc);
  return static_cast<HDC>(Register(std::move(object)));
}

// Logical to device coordinates, by shifting alone. With a window origin of 10 and a viewport
// origin of 100, x = 15 becomes 105. dc.origin is left out; DevicePoint adds it to reach the
// surface.
POINT ToDevice(const DcState& s, int x, int y) {
  return POINT{x - s.windowOrg.x + s.viewportOrg.x, y - s.windowOrg.y + s.viewportOrg.y};
}

// The surface cut to the meta clip, on the surface.
Region BaseClip(Dc& dc) {
  // With no surface the rectangle is empty, so nothing can be drawn.
  Bitmap* surface = SurfaceOf(dc);
  Region base = RectRegion(RECT{0, 0, surface ? surface->width : 0, surface ? surface->height : 0});
  return dc.hasMetaClip ? Combine(base, dc.metaClip, RGN_AND) : base;
}

// The clip that selections start from, in device coordinates.
Region CurrentClip(Dc& dc) {
  // The stored clip is in device coordinates already, while BaseClip answers in surface
  // coordinates and has to be moved back by the DC's origin.
  if (dc.state.hasClip) return dc.state.clip;
  Region base = BaseClip(dc);
  base.Offset(-dc.origin.x, -dc.origin.y);
  return base;
}

// The result describes the area that remains visible, not the clip passed in: a clip wholly off
// the surface is stored but reported as empty.
int SetClip(Dc& dc, Region clip) {
  dc.state.clip = std::move(clip);
  dc.state.hasClip = true;
  return VisibleRegion(dc).Complexity();
}

// Stores a new value in one field of the state and returns the old one, or `failure` when the
// handle is not a DC's.
template <typename Field, typename Value>
Value Swap(HDC handle, Field DcState::*field, Value value, Value failure) {
  Dc* dc = DcOf(handle);
  if (!dc) return failure;
  const Value old = static_cast<Value>(dc->state.*field);
  dc->state.*field = value;
  return old;
}

BOOL SetPoint(HDC handle, POINT DcState::*field, int x, int y, LPPOINT previous, bool relative) {
  Dc* dc = DcOf(handle);
  if (!dc) return FALSE;
  // A reference into the state, so the old point has to be copied out before the assignment
  // changes it.
  POINT& point = dc->state.*field;
  if (previous) *previous = point;
  point = relative ? POINT{point.x + x, point.y + y} : POINT{x, y};
  return TRUE;
}

BOOL GetPoint(HDC handle, POINT DcState::*field, LPPOINT out) {
  Dc* dc = DcOf(handle);
  if (!dc || !out) return FALSE;
  *out = dc->state.*field;
  return TRUE;
}

}  // namespace

namespace kestrin::gdi {

// The area drawing may touch, on the surface.
Region VisibleRegion(Dc& dc) {
  // The clip is stored uncut in device coordinates, so each call moves a copy by the origin and
  // cuts it to the surface again. The clip itself can therefore reach beyond the surface.
  Region base = BaseClip(dc);
  if (!dc.state.hasClip) return base;
  Region clip = dc.state.clip;
  clip.Offset(dc.origin.x, dc.origin.y);
  return Combine(base, clip, RGN_AND);
}

// Takes a logical point all the way to the surface, where the pixels are.
POINT DevicePoint(const Dc& dc, int x, int y) {
  const POINT p = ToDevice(dc.state, x, y);
  return POINT{p.x + dc.origin.x, p.y + dc.origin.y};
}

}  // namespace kestrin::gdi

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  auto bitmap = std::make_shared<Bitmap>();
  if (planes != 1 || !bitmap->Allocate(width, height, static_cast<int>(bitsPerPixel))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (bitsPerPixel == 1) bitmap->palette = kMonochrome;
  if (bitsPerPixel == 8) {
    // A device-dependent 8-bit bitmap has a grey ramp.
    for (int i = 0; i < 256; ++i) {
      const BYTE v = static_cast<BYTE>(i);
      bitmap->palette.push_back(RGBQUAD{v, v, v, 0});
    }
  }
  if (bits) {
    // Callers' rows are WORD-aligned.
    const std::size_t rowBytes = ((static_cast<std::size_t>(width) * bitsPerPixel + 15) / 16) * 2;
    for (int y = 0; y < height; ++y)
      std::memcpy(bitmap->Row(y), static_cast<const std::uint8_t*>(bits) + y * rowBytes,
                  std::min<std::size_t>(rowBytes, static_cast<std::size_t>(bitmap->stride)));
  }
  return NewBitmap(std::move(bitmap));
}

HBITMAP CreateCompatibleBitmap(HDC handle, int width, int height) {
  // Without a DC the bitmap is 32-bit. With one, only a monochrome surface changes that; an 8-bit
  // surface still gives 32 bits.
  int bpp = 32;
  if (handle) {
    Dc* dc = DcOf(handle);
    if (!dc) return nullptr;
    // Like the selected bitmap: a fresh memory DC's is monochrome.
    if (Bitmap* surface = SurfaceOf(*dc)) bpp = surface->bitsPerPixel == 1 ? 1 : 32;
  }
  return CreateBitmap(width, height, 1, static_cast<UINT>(bpp), nullptr);
}

HBITMAP CreateDIBSection(HDC, const BITMAPINFO* info, UINT usage, void** bits, HANDLE section, DWORD) {
  // Cleared first, so that a caller sees null after any failure below.
  if (bits) *bits = nullptr;
  // The smallest LONG is refused as a height because negating it further down would overflow.
  if (!info || usage != DIB_RGB_COLORS || section || info->bmiHeader.biSize < sizeof(BITMAPINFOHEADER) ||
      info->bmiHeader.biCompression != BI_RGB || info->bmiHeader.biPlanes != 1 ||
      info->bmiHeader.biHeight == std::numeric_limits<LONG>::min()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  const BITMAPINFOHEADER& h = info->bmiHeader;
  auto bitmap = std::make_shared<Bitmap>();
  if (!bitmap->Allocate(h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight, h.biBitCount)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A positive height means that the bottom row comes first in memory.
  bitmap->bottomUp = h.biHeight > 0;
  bitmap->dibSection = true;
  if (h.biBitCount <= 8) {
    const DWORD full = 1u << h.biBitCount;
    // Zero or a count past the depth's limit means a full table: 8 bits with 16 colours used reads
    // 16 entries, with 0 used 256.
    const DWORD count = h.biClrUsed && h.biClrUsed < full ? h.biClrUsed : full;
    // The table starts biSize bytes in, which is further on than bmiColors when the header is a
    // longer one.
    const auto* colors = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const char*>(info) + h.biSize);
    bitmap->palette.assign(colors, colors + count);
  }
  // The pointer leads into memory the bitmap owns, so the caller must neither free it nor use it
  // after the bitmap is gone.
  if (bits) *bits = bitmap->bits;
  return NewBitmap(std::move(bitmap));
}

// The given DC is only checked, nothing is taken from it: the new one starts with the stock
// objects and the 1x1 bitmap.
HDC CreateCompatibleDC(HDC handle) {
  if (handle && !DcOf(handle)) return nullptr;
  return NewDc(std::make_unique<Dc>());
}

// Draws straight into the caller's memory of four bytes a pixel. The surface owns none of it, so
// the memory must outlive the DC. The clip becomes the meta clip, which later clip calls can
// narrow but not widen.
HDC KestrinCreateSurfaceDC(void* bits, int width, int height, int stride, const RECT* clip) {
  if (!bits || width <= 0 || height <= 0 || stride < width * 4) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto dc = std::make_unique<Dc>();
  dc->surface = std::make_shared<Bitmap>();
  dc->surface->width = width;
  dc->surface->height = height;
  dc->surface->stride = stride;
  dc->surface->bits = static_cast<std::uint8_t*>(bits);
  if (clip) {
    dc->hasMetaClip = true;
    dc->metaClip = RectRegion(*clip);
  }
  return NewDc(std::move(dc));
}

namespace kestrin::gdi {
// Here the surface is shared with the caller. `origin` is where device point (0, 0) lies on it,
// while `clip` is in surface coordinates and is not moved by the origin.
HDC NewSurfaceDc(std::shared_ptr<Bitmap> surface, const Region* clip, POINT origin) {
  auto dc = std::make_unique<Dc>();
  dc->surface = std::move(surface);
  dc->origin = origin;
  if (clip) {
    dc->hasMetaClip = true;
    dc->metaClip = *clip;
  }
  return NewDc(std::move(dc));
}
}  // namespace kestrin::gdi

BOOL DeleteDC(HDC handle) {
  Dc* dc = DcOf(handle);
  if (!dc) return FALSE;
  // SaveDC took holds for each saved state too, so those have to be dropped along with the current
  // ones, and before Destroy ends the DC they are read from.
  Drop(dc->state);
  for (const DcState& saved : dc->saved) Drop(saved);
  Destroy(handle);
  return TRUE;
}

HGDIOBJ SelectObject(HDC handle, HGDIOBJ objectHandle) {
  Dc* dc = DcOf(handle);
  Object* object = FindAny(objectHandle);
  if (!dc || !object) return nullptr;
  // The slot is the state field for the object's kind; the swap and the counting below are then
  // the same for pens, brushes, fonts and bitmaps.
  HGDIOBJ* slot = nullptr;
  switch (object->kind) {
    case Kind::Pen: slot = &dc->state.pen; break;
    case Kind::Brush: slot = &dc->state.brush; break;
    case Kind::Font: slot = &dc->state.font; break;
    case Kind::Region:
      // A region is copied into the clip and not held, so its handle stays free for the caller.
      // The result is the clip's complexity cast to a handle, not a previous object.
      return reinterpret_cast<HGDIOBJ>(static_cast<LONG_PTR>(SelectClipRgn(handle, static_cast<HRGN>(objectHandle))));
    case Kind::Bitmap:
      // Only memory DCs hold bitmaps, and a bitmap sits in one DC at a time.
      if (dc->surface || (object->selections > 0 && !object->stock && objectHandle != dc->state.bitmap)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      slot = reinterpret_cast<HGDIOBJ*>(&dc->state.bitmap);
      break;
    case Kind::Dc: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
  HGDIOBJ old = *slot;
  // Selecting the same object again must not touch its count, which stands for one hold by this
  // state.
  if (old == objectHandle) return old;
  ++object->selections;
  *slot = objectHandle;
  Release(FindAny(old));
  return old;
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
  Dc* dc = DcOf(handle);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return dc->state.pen;
    case OBJ_BRUSH: return dc->state.brush;
    case OBJ_FONT: return dc->state.font;
    case OBJ_BITMAP: return dc->state.bitmap;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

// Returns the new depth, which is also the number RestoreDC takes for this state: the first save
// gives 1. The extra hold keeps the saved objects counted after others are selected in their
// place.
int SaveDC(HDC handle) {
  Dc* dc = DcOf(handle);
  if (!dc) return 0;
  Hold(dc->state);
  dc->saved.push_back(dc->state);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC handle, int saved) {
  Dc* dc = DcOf(handle);
  if (!dc) return FALSE;
  const int depth = static_cast<int>(dc->saved.size());
  // A negative number counts back from the newest state, a positive one names it by depth. With
  // three saved, -1 gives index 2 and 1 gives index 0.
  const int index = saved < 0 ? depth + saved : saved - 1;
  if (saved == 0 || index < 0 || index >= depth) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The saved state's holds pass to the current state.
  Drop(dc->state);
  dc->state = dc->saved[static_cast<std::size_t>(index)];
  // The states above the restored one are discarded with their holds. The restored entry itself is
  // removed by the resize without a Drop, because the current state now uses its holds.
  for (std::size_t i = static_cast<std::size_t>(index) + 1; i < dc->saved.size(); ++i) Drop(dc->saved[i]);
  dc->saved.resize(static_cast<std::size_t>(index));
  return TRUE;
}

BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT previous) {
  return SetPoint(dc, &DcState::windowOrg, x, y, previous, false);
}
BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT previous) {
  return SetPoint(dc, &DcState::windowOrg, dx, dy, previous, true);
}
BOOL GetWindowOrgEx(HDC dc, LPPOINT origin) { return GetPoint(dc, &DcState::windowOrg, origin); }
BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT previous) {
  return SetPoint(dc, &DcState::viewportOrg, x, y, previous, false);
}
BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT previous) {
  return SetPoint(dc, &DcState::viewportOrg, dx, dy, previous, true);
}
BOOL GetViewportOrgEx(HDC dc, LPPOINT origin) { return GetPoint(dc, &DcState::viewportOrg, origin); }
BOOL GetViewportExtEx(HDC handle, LPSIZE extent) {
  // Logical and device units are the same size here, so the extent is the constant 1 by 1.
  if (!DcOf(handle) || !extent) return FALSE;
  *extent = SIZE{1, 1};
  return TRUE;
}
BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT previous) {
  return SetPoint(dc, &DcState::brushOrg, x, y, previous, false);
}
BOOL GetBrushOrgEx(HDC dc, LPPOINT origin) { return GetPoint(dc, &DcState::brushOrg, origin); }
BOOL GetCurrentPositionEx(HDC dc, LPPOINT position) { return GetPoint(dc, &DcState::position, position); }

// Converts in place to device coordinates, without the DC's origin on its surface. A null array is
// accepted when count is 0.
BOOL LPtoDP(HDC handle, LPPOINT points, int count) {
  Dc* dc = DcOf(handle);
  if (!dc || (count && !points)) return FALSE;
  for (int i = 0; i < count; ++i) points[i] = ToDevice(dc->state, points[i].x, points[i].y);
  return TRUE;
}

BOOL DPtoLP(HDC handle, LPPOINT points, int count) {
  Dc* dc = DcOf(handle);
  if (!dc || (count && !points)) return FALSE;
  const DcState& s = dc->state;
  // Undoes ToDevice: with a window origin of 10 and a viewport origin of 100, 105 turns back into
  // 15.
  for (int i = 0; i < count; ++i)
    points[i] = POINT{points[i].x + s.windowOrg.x - s.viewportOrg.x, points[i].y + s.windowOrg.y - s.viewportOrg.y};
  return TRUE;
}

COLORREF SetTextColor(HDC dc, COLORREF color) { return Swap(dc, &DcState::textColor, color, COLORREF{CLR_INVALID}); }
COLORREF SetBkColor(HDC dc, COLORREF color) { return Swap(dc, &DcState::bkColor, color, COLORREF{CLR_INVALID}); }
COLORREF SetDCBrushColor(HDC dc, COLORREF color) {
  return Swap(dc, &DcState::dcBrushColor, color, COLORREF{CLR_INVALID});
}
COLORREF SetDCPenColor(HDC dc, COLORREF color) { return Swap(dc, &DcState::dcPenColor, color, COLORREF{CLR_INVALID}); }
COLORREF GetTextColor(HDC handle) {
  Dc* dc = DcOf(handle);
  return dc ? dc->state.textColor : CLR_INVALID;
}
COLORREF GetBkColor(HDC handle) {
  Dc* dc = DcOf(handle);
  return dc ? dc->state.bkColor : CLR_INVALID;
}

namespace {

// Sets one of the DC's modes when `mode` lies in [low, high].
int SetMode(HDC dc, int DcState::*field, int mode, int low, int high) {
  // Zero can stand for failure because the ranges passed in below all start at 1, so no mode set
  // here is ever 0.
  if (mode < low || mode > high) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return Swap(dc, field, mode, 0);
}

int GetMode(HDC handle, int DcState::*field) {
  Dc* dc = DcOf(handle);
  return dc ? dc->state.*field : 0;
}

}  // namespace

int SetBkMode(HDC dc, int mode) { return SetMode(dc, &DcState::bkMode, mode, TRANSPARENT, OPAQUE); }
int GetBkMode(HDC dc) { return GetMode(dc, &DcState::bkMode); }
int SetROP2(HDC dc, int mode) { return SetMode(dc, &DcState::rop2, mode, R2_BLACK, R2_WHITE); }
int GetROP2(HDC dc) { return GetMode(dc, &DcState::rop2); }
int SetStretchBltMode(HDC dc, int mode) { return SetMode(dc, &DcState::stretchMode, mode, BLACKONWHITE, HALFTONE); }
int SetPolyFillMode(HDC dc, int mode) { return SetMode(dc, &DcState::polyFillMode, mode, ALTERNATE, WINDING); }
int GetPolyFillMode(HDC dc) { return GetMode(dc, &DcState::polyFillMode); }
int GetStretchBltMode(HDC dc) { return GetMode(dc, &DcState::stretchMode); }

int ExtSelectClipRgn(HDC handle, HRGN regionHandle, int mode) {
  Dc* dc = DcOf(handle);
  if (!dc || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  // A null region with RGN_COPY removes the clip, which is not the same as an empty clip: drawing
  // may reach the whole surface again, within the meta clip.
  if (!regionHandle) {
    if (mode != RGN_COPY) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return ERROR;
    }
    dc->state.hasClip = false;
    dc->state.clip = Region();
    return VisibleRegion(*dc).Complexity();
  }
  const Region* region = RegionOf(regionHandle);
  if (!region) return ERROR;
  // The region is taken in device coordinates and copied. The other modes combine it with the
  // current clip, or with the surface's bounds when no clip is set.
  return SetClip(*dc, mode == RGN_COPY ? *region : Combine(CurrentClip(*dc), *region, mode));
}

int SelectClipRgn(HDC dc, HRGN region) { return ExtSelectClipRgn(dc, region, RGN_COPY); }

// Gives 1 with the clip copied out, 0 with the region untouched when no clip is set, and -1 on
// failure. The meta clip is not reported.
int GetClipRgn(HDC handle, HRGN regionHandle) {
  Dc* dc = DcOf(handle);
  Region* region = RegionOf(regionHandle);
  if (!dc || !region) return -1;
  if (!dc->state.hasClip) return 0;
  *region = dc->state.clip;
  return 1;
}

int OffsetClipRgn(HDC handle, int dx, int dy) {
  Dc* dc = DcOf(handle);
  if (!dc) return ERROR;
  // Without a clip there is nothing to move: the bounds of the surface stay put.
  if (dc->state.hasClip) dc->state.clip.Offset(dx, dy);
  return VisibleRegion(*dc).Complexity();
}

int GetClipBox(HDC handle, LPRECT rect) {
  Dc* dc = DcOf(handle);
  if (!dc || !rect) return ERROR;
  const Region visible = VisibleRegion(*dc);
  RECT box = visible.Box();
  if (visible.rects.empty()) {
    *rect = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  // From the surface back to logical coordinates.
  const POINT zero = DevicePoint(*dc, 0, 0);
  // Logical (0, 0) lands on `zero`, so taking that away leads back. With only a window origin of
  // 10, zero.x is -10 and a box starting at 0 on the surface starts at 10 in logical terms.
  const int dx = -zero.x, dy = -zero.y;
  *rect = RECT{box.left + dx, box.top + dy, box.right + dx, box.bottom + dy};
  return visible.Complexity();
}

namespace {

int ClipToRect(HDC handle, int left, int top, int right, int bottom, int mode) {
  Dc* dc = DcOf(handle);
  if (!dc) return ERROR;
  const POINT a = ToDevice(dc->state, left, top);
  const POINT b = ToDevice(dc->state, right, bottom);
  // The corners are brought to device coordinates to match CurrentClip. The result is stored as a
  // clip even when the DC had none before.
  return SetClip(*dc, Combine(CurrentClip(*dc), RectRegion(RECT{a.x, a.y, b.x, b.y}), mode));
}

}  // namespace

int IntersectClipRect(HDC dc, int left, int top, int right, int bottom) {
  return ClipToRect(dc, left, top, right, bottom, RGN_AND);
}

int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom) {
  return ClipToRect(dc, left, top, right, bottom, RGN_DIFF);
}

HDC CreateDCW(LPCWSTR driver, LPCWSTR, LPCWSTR, const DEVMODEW*) {
  static const std::u16string kDisplay = u"display";
  std::u16string name;
  // Takes at most one character more than the expected name, enough to tell a longer one apart
  // without reading all of it. Upper case is folded, so "DISPLAY" matches; a null driver leaves
  // the name empty and is refused.
  for (std::size_t i = 0; driver && driver[i] && i <= kDisplay.size(); ++i)
    name += static_cast<char16_t>(driver[i] >= u'A' && driver[i] <= u'Z' ? driver[i] - u'A' + u'a' : driver[i]);
  if (name != kDisplay) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto dc = std::make_unique<Dc>();
  dc->surface = ScreenOverlay();
  if (!dc->surface) {
    SetLastError(ERROR_OUTOFMEMORY);
    return nullptr;
  }
  return NewDc(std::move(dc));
}

int GetDeviceCaps(HDC handle, int index) {
  Dc* dc = DcOf(handle);
  if (!dc) return 0;
  // For a memory DC the sizes are those of the selected bitmap, so a fresh one reports 1 by 1.
  const Bitmap* surface = SurfaceOf(*dc);
  const int width = surface ? surface->width : 0, height = surface ? surface->height : 0;
  // 96 pixels an inch, as the desktop the program was made for.
  switch (index) {
    case HORZRES: return width;
    case VERTRES: return height;
    // Millimetres at 96 pixels an inch: 25.4 / 96 is 254 / 960, so 1920 pixels give 508.
    case HORZSIZE: return width * 254 / 960;
    case VERTSIZE: return height * 254 / 960;
    case BITSPIXEL: return surface ? surface->bitsPerPixel : 32;
    case PLANES: return 1;
    // Two colours at 1 bit and 256 at 8; deeper surfaces, or none, give -1.
    case NUMCOLORS: return surface && surface->bitsPerPixel <= 8 ? 1 << surface->bitsPerPixel : -1;
    case LOGPIXELSX:
    case LOGPIXELSY: return 96;
    case RASTERCAPS: return RC_BITBLT | RC_STRETCHBLT | RC_DI_BITMAP;
    default: return 0;
  }
}
