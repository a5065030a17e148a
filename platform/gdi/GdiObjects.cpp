// The object table, stock objects, pens, brushes and system colours.
#include <algorithm>
#include <array>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "platform/WinError.h"
#include "platform/gdi/GdiState.h"

namespace kestrin::gdi {
namespace {

std::mutex& TableMutex() {
  static std::mutex mutex;
  return mutex;
}

std::unordered_map<HGDIOBJ, std::unique_ptr<Object>>& Table() {
  static auto* table = new std::unordered_map<HGDIOBJ, std::unique_ptr<Object>>;
  return *table;
}

// The default colours of a version 6.1 desktop.
constexpr std::array<COLORREF, 31> kSysColors = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(51, 153, 255),  RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(67, 78, 84),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(181, 181, 181), RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(51, 153, 255),
    RGB(240, 240, 240)};

HGDIOBJ MakeStock(std::unique_ptr<Object> object) {
  object->stock = true;
  return Register(std::move(object));
}

HGDIOBJ StockBrush(UINT style, COLORREF color) {
  auto object = std::make_unique<Object>();
  object->kind = Kind::Brush;
  object->brush.log = LOGBRUSH{style, color, 0};
  return MakeStock(std::move(object));
}

HGDIOBJ StockPen(UINT style, COLORREF color) {
  auto object = std::make_unique<Object>();
  object->kind = Kind::Pen;
  object->pen.log = LOGPEN{style, POINT{0, 0}, color};
  return MakeStock(std::move(object));
}

HGDIOBJ StockFont(LONG height, LONG width, LONG weight, BYTE charSet, BYTE pitchAndFamily, const char* face) {
  auto object = std::make_unique<Object>();
  object->kind = Kind::Font;
  LOGFONTW& log = object->font.log;
  log.lfHeight = height;
  log.lfWidth = width;
  log.lfWeight = weight;
  log.lfCharSet = charSet;
  log.lfPitchAndFamily = pitchAndFamily;
  for (std::size_t i = 0; face[i] && i + 1 < LF_FACESIZE; ++i) log.lfFaceName[i] = static_cast<WCHAR>(face[i]);
  return MakeStock(std::move(object));
}

struct Stock {
  std::array<HGDIOBJ, DC_PEN + 1> objects{};
  std::array<HGDIOBJ, kSysColors.size()> sysBrushes{};
  Stock() {
    objects[WHITE_BRUSH] = StockBrush(BS_SOLID, RGB(255, 255, 255));
    objects[LTGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(192, 192, 192));
    objects[GRAY_BRUSH] = StockBrush(BS_SOLID, RGB(128, 128, 128));
    objects[DKGRAY_BRUSH] = StockBrush(BS_SOLID, RGB(64, 64, 64));
    objects[BLACK_BRUSH] = StockBrush(BS_SOLID, RGB(0, 0, 0));
    objects[NULL_BRUSH] = StockBrush(BS_NULL, 0);
    objects[WHITE_PEN] = StockPen(PS_SOLID, RGB(255, 255, 255));
    objects[BLACK_PEN] = StockPen(PS_SOLID, RGB(0, 0, 0));
    objects[NULL_PEN] = StockPen(PS_NULL, 0);
    // The stock fonts' records as a version 6.1 desktop answers them; the
    // faces themselves resolve by substitution when drawn.
    constexpr BYTE kFixed = FIXED_PITCH | FF_MODERN, kVariable = VARIABLE_PITCH | FF_SWISS;
    objects[OEM_FIXED_FONT] = StockFont(12, 8, FW_NORMAL, 255, kFixed, "Terminal");
    objects[ANSI_FIXED_FONT] = StockFont(12, 9, FW_NORMAL, ANSI_CHARSET, kFixed, "Courier");
    objects[ANSI_VAR_FONT] = StockFont(12, 9, FW_NORMAL, ANSI_CHARSET, kVariable, "MS Sans Serif");
    objects[SYSTEM_FONT] = StockFont(16, 7, FW_BOLD, ANSI_CHARSET, kVariable, "System");
    objects[DEVICE_DEFAULT_FONT] = StockFont(16, 7, FW_BOLD, ANSI_CHARSET, kVariable, "System");
    objects[SYSTEM_FIXED_FONT] = StockFont(15, 8, FW_NORMAL, ANSI_CHARSET, kFixed, "Fixedsys");
    objects[DEFAULT_GUI_FONT] = StockFont(-11, 0, FW_NORMAL, ANSI_CHARSET, DEFAULT_PITCH, "MS Shell Dlg");
    // The DC brush and pen stand for the DC's own colours when drawing.
    objects[DC_BRUSH] = StockBrush(BS_SOLID, RGB(255, 255, 255));
    objects[DC_PEN] = StockPen(PS_SOLID, RGB(0, 0, 0));
    for (std::size_t i = 0; i < kSysColors.size(); ++i) sysBrushes[i] = StockBrush(BS_SOLID, kSysColors[i]);
  }
};

const Stock& Stocks() {
  static const Stock* stock = new Stock;
  return *stock;
}

}  // namespace

void Destroy(HGDIOBJ handle) {
  std::lock_guard lock(TableMutex());
  Table().erase(handle);
}

HGDIOBJ Register(std::unique_ptr<Object> object) {
  HGDIOBJ handle = object.get();
  std::lock_guard lock(TableMutex());
  Table().emplace(handle, std::move(object));
  return handle;
}

Object* FindAny(HGDIOBJ handle) {
  if (handle) {
    std::lock_guard lock(TableMutex());
    auto found = Table().find(handle);
    if (found != Table().end()) return found->second.get();
  }
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

Object* Find(HGDIOBJ handle, Kind kind) {
  Object* object = FindAny(handle);
  if (object && object->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return object;
}

void Release(Object* object) {
  if (!object || --object->selections > 0 || !object->deletePending) return;
  Destroy(object);
}

Region* RegionOf(HRGN handle) {
  Object* object = Find(handle, Kind::Region);
  return object ? &object->region : nullptr;
}

Dc* DcOf(HDC handle) {
  Object* object = Find(handle, Kind::Dc);
  return object ? object->dc.get() : nullptr;
}

}  // namespace kestrin::gdi

using namespace kestrin::gdi;

HGDIOBJ GetStockObject(int index) {
  if (index < 0 || index > DC_PEN) return nullptr;
  return Stocks().objects[static_cast<std::size_t>(index)];
}

DWORD GetSysColor(int index) {
  if (index < 0 || index >= static_cast<int>(kSysColors.size())) return 0;
  return kSysColors[static_cast<std::size_t>(index)];
}

HBRUSH GetSysColorBrush(int index) {
  if (index < 0 || index >= static_cast<int>(kSysColors.size())) return nullptr;
  return static_cast<HBRUSH>(Stocks().sysBrushes[static_cast<std::size_t>(index)]);
}

BOOL DeleteObject(HGDIOBJ handle) {
  Stocks();
  Object* object = FindAny(handle);
  if (!object) return FALSE;
  if (object->stock) return TRUE;
  if (object->kind == Kind::Dc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (object->selections > 0) {
    // A selected bitmap stays; a selected pen or brush goes once released.
    if (object->kind == Kind::Bitmap) return FALSE;
    object->deletePending = true;
    return TRUE;
  }
  Destroy(handle);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ handle) {
  Object* object = FindAny(handle);
  if (!object) return 0;
  switch (object->kind) {
    case Kind::Pen: return object->pen.extended ? OBJ_EXTPEN : OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
    case Kind::Dc: return object->dc->surface ? OBJ_DC : OBJ_MEMDC;
  }
  return 0;
}

namespace {

template <typename T>
int CopyOut(const T& value, int size, LPVOID buffer) {
  if (!buffer) return static_cast<int>(sizeof(T));
  if (size < static_cast<int>(sizeof(T))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::memcpy(buffer, &value, sizeof(T));
  return static_cast<int>(sizeof(T));
}

}  // namespace

int GetObjectW(HGDIOBJ handle, int size, LPVOID buffer) {
  Object* object = FindAny(handle);
  if (!object) return 0;
  switch (object->kind) {
    case Kind::Pen:
      if (object->pen.extended) {
        const Pen& pen = object->pen;
        const EXTLOGPEN ext{pen.extStyle,
                            static_cast<DWORD>(pen.log.lopnWidth.x),
                            pen.brush.lbStyle,
                            pen.brush.lbColor,
                            pen.brush.lbHatch,
                            0,
                            {0}};
        return CopyOut(ext, size, buffer);
      }
      return CopyOut(object->pen.log, size, buffer);
    case Kind::Brush: return CopyOut(object->brush.log, size, buffer);
    case Kind::Font: return CopyOut(object->font.log, size, buffer);
    case Kind::Bitmap: {
      const Bitmap& b = *object->bitmap;
      BITMAP bm{0, b.width, b.height, b.stride, 1, static_cast<WORD>(b.bitsPerPixel), nullptr};
      if (!b.dibSection) return CopyOut(bm, size, buffer);
      bm.bmBits = b.bits;
      if (!buffer || size < static_cast<int>(sizeof(DIBSECTION))) return CopyOut(bm, size, buffer);
      DIBSECTION ds{};
      ds.dsBm = bm;
      ds.dsBmih = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER),
                                   b.width,
                                   b.bottomUp ? b.height : -b.height,
                                   1,
                                   static_cast<WORD>(b.bitsPerPixel),
                                   BI_RGB,
                                   static_cast<DWORD>(b.stride * b.height),
                                   0,
                                   0,
                                   static_cast<DWORD>(b.palette.size()),
                                   0};
      return CopyOut(ds, size, buffer);
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return 0;
  }
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
  if (!pen || pen->lopnStyle > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_unique<Object>();
  object->kind = Kind::Pen;
  object->pen.log = *pen;
  object->pen.log.lopnWidth.y = 0;
  object->pen.log.lopnWidth.x = std::max(0, pen->lopnWidth.x);
  return static_cast<HPEN>(Register(std::move(object)));
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles) {
  const bool geometric = (style & PS_GEOMETRIC) != 0;
  // Cosmetic pens are one pixel wide and solid-coloured; user styles are
  // not drawn, so they are only checked.
  if (!brush || (style & PS_STYLE_MASK) > PS_INSIDEFRAME || (!geometric && width != 1) ||
      (!geometric && brush->lbStyle != BS_SOLID) || (styleCount > 0 && !styles) || width > 0x7FFFFFFF) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_unique<Object>();
  object->kind = Kind::Pen;
  object->pen.extended = true;
  object->pen.extStyle = style;
  object->pen.brush = *brush;
  const UINT kind = style & PS_STYLE_MASK;
  object->pen.log = LOGPEN{brush->lbStyle == BS_NULL ? static_cast<UINT>(PS_NULL) : kind,
                           POINT{static_cast<LONG>(width), 0}, brush->lbColor};
  return static_cast<HPEN>(Register(std::move(object)));
}

HPEN CreatePen(int style, int width, COLORREF color) {
  const LOGPEN pen{static_cast<UINT>(style), POINT{width, 0}, color};
  return CreatePenIndirect(&pen);
}

HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
  if (!brush) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto object = std::make_unique<Object>();
  object->kind = Kind::Brush;
  object->brush.log = *brush;
  switch (brush->lbStyle) {
    case BS_SOLID:
    case BS_NULL: object->brush.log.lbHatch = 0; break;
    case BS_HATCHED:
      if (brush->lbHatch > HS_DIAGCROSS) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
      }
      break;
    case BS_PATTERN: {
      Object* bitmap = Find(reinterpret_cast<HGDIOBJ>(brush->lbHatch), Kind::Bitmap);
      if (!bitmap) return nullptr;
      object->brush.pattern = bitmap->bitmap->Clone();
      break;
    }
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
  return static_cast<HBRUSH>(Register(std::move(object)));
}

HBRUSH CreateSolidBrush(COLORREF color) {
  const LOGBRUSH brush{BS_SOLID, color, 0};
  return CreateBrushIndirect(&brush);
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  const LOGBRUSH brush{BS_HATCHED, color, static_cast<ULONG_PTR>(hatch)};
  return CreateBrushIndirect(&brush);
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  const LOGBRUSH brush{BS_PATTERN, 0, reinterpret_cast<ULONG_PTR>(bitmap)};
  return CreateBrushIndirect(&brush);
}
