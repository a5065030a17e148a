/*
 * Turns a fill description into GDI objects and shares the result between handles through a
 * reference count. Constructors fill a new record and run Realize, which derives the brush, pen,
 * colour values and raster operation. Setters go through Change, which detaches the record with
 * MakeUnique, edits it and runs Realize again, so derived fields always follow the description.
 * Select and SelectWithLine only load those derived values into a device context. The last handle
 * to let go frees the GDI objects through Release.
 */
#include "framework/draw/CFillTool.h"

#include <memory>

#include "framework/draw/CDrawTool.h"
#include "framework/draw/CSystemPort.h"

namespace Tarvo {

namespace {

// PS_GEOMETRIC | PS_JOIN_MITER | PS_ENDCAP_SQUARE | PS_INSIDEFRAME
constexpr DWORD kGeometricPen = 0x12106;

// Each handle is cleared before its object is deleted, so the record never holds a deleted one;
// null handles are skipped, as in a new record.
void DeleteBrushAndPen(HBRUSH& brush, HPEN& pen) {
  HBRUSH b = brush;
  brush = nullptr;
  if (b) DeleteObject(b);
  HPEN p = pen;
  pen = nullptr;
  if (p) DeleteObject(p);
}

}  // namespace

// Values outside 1 to 7, negative ones included, copy. With a black pen, mode 2 inverts the
// destination while mode 6 leaves it unchanged.
std::int32_t RasterOperationOfMode(std::int32_t mode) {
  switch (mode) {
    case 1:
    case 7: return R2_MERGEPEN;
    case 2: return R2_NOTXORPEN;
    case 3:
    case 5: return R2_MERGENOTPEN;
    case 4: return R2_NOTCOPYPEN;
    case 6: return R2_XORPEN;
    default: return R2_COPYPEN;
  }
}

// Reads the description fields and rewrites the derived ones, releasing the old brush and pen
// first so repeated calls do not leak them.
void CFillTool::Realize(CFillToolRecord& r) {
  DeleteBrushAndPen(r.brush, r.pen);
  r.foreRef = r.foreground.ToColorRef();
  r.backRef = r.background.ToColorRef();
  r.rasterOperation = RasterOperationOfMode(r.mode);
  r.backgroundMode = OPAQUE;
  r.monoPattern = false;
  // A bitmap takes precedence over the pattern, which counts only while the bitmap has no handle.
  if (!r.bitmap.GetHandle()) {
    if (r.pattern.IsSolid()) {
      LOGBRUSH solid{BS_SOLID, r.foreRef, 0};
      r.brush = CreateBrushIndirect(&solid);
      r.pen = ExtCreatePen(kGeometricPen, 1, &solid, 0, nullptr);
    } else {
      r.monoPattern = true;
      if (HBITMAP bits = MakePatternBitmap(r.pattern)) {
        LOGBRUSH patterned{BS_PATTERN, r.foreRef, reinterpret_cast<ULONG_PTR>(bits)};
        r.brush = CreateBrushIndirect(&patterned);
        r.pen = ExtCreatePen(kGeometricPen, 1, &patterned, 0, nullptr);
        // GDI keeps its own copy of the pattern in the brush and pen, so the temporary bitmap can
        // go at once.
        DeleteObject(bits);
      }
    }
    r.patternWidth = 8;
    r.patternHeight = 8;
  } else {
    LOGBRUSH patterned{BS_PATTERN, r.foreRef, reinterpret_cast<ULONG_PTR>(r.bitmap.GetHandle())};
    r.brush = CreateBrushIndirect(&patterned);
    r.pen = ExtCreatePen(kGeometricPen, 1, &patterned, 0, nullptr);
    r.patternWidth = static_cast<std::uint16_t>(r.bitmap.GetWidth());
    r.patternHeight = static_cast<std::uint16_t>(r.bitmap.GetHeight());
  }
  LOGBRUSH solid{BS_SOLID, r.foreRef, 0};
  // Where no patterned pen or brush could be made, a solid one in the foreground colour stands in.
  if (!r.pen) r.pen = ExtCreatePen(kGeometricPen, 1, &solid, 0, nullptr);
  if (!r.brush) r.brush = CreateBrushIndirect(&solid);
}

void CFillTool::Release(CFillToolRecord* record) {
  if (!record) return;
  // The last holder deletes the record together with its GDI objects; earlier ones only lower the
  // count.
  if (record->references <= 1) {
    DeleteBrushAndPen(record->brush, record->pen);
    delete record;
  } else {
    --record->references;
  }
}

CFillTool::CFillTool(std::int32_t mode) : fRecord(new CFillToolRecord) {
  fRecord->mode = mode;
  Realize(*fRecord);
}

CFillTool::CFillTool(const CColor& color, std::int32_t mode) : fRecord(new CFillToolRecord) {
  fRecord->foreground = color;
  fRecord->mode = mode;
  Realize(*fRecord);
}

CFillTool::CFillTool(const CPattern& pattern, std::int32_t mode) : fRecord(new CFillToolRecord) {
  fRecord->pattern = pattern;
  fRecord->mode = mode;
  Realize(*fRecord);
}

CFillTool::CFillTool(const CPattern& pattern, const CColor& foreground, const CColor& background, std::int32_t mode)
    : fRecord(new CFillToolRecord) {
  fRecord->pattern = pattern;
  fRecord->foreground = foreground;
  fRecord->background = background;
  fRecord->mode = mode;
  Realize(*fRecord);
}

CFillTool::CFillTool(const CBitmap& bitmap, std::int32_t mode) {
  auto record = std::make_unique<CFillToolRecord>();
  record->bitmap = bitmap;  // throws before the handle holds anything
  record->mode = mode;
  Realize(*record);
  // Until here the unique_ptr owns the record, because the destructor does not run for a
  // constructor that throws.
  fRecord = record.release();
}

CFillTool::CFillTool(const CFillTool& other) : fRecord(other.fRecord) { ++fRecord->references; }

CFillTool& CFillTool::operator=(const CFillTool& other) {
  // Handles already on the same record, self-assignment included, need no change of count.
  if (fRecord != other.fRecord) {
    ++other.fRecord->references;
    CFillToolRecord* old = fRecord;
    fRecord = other.fRecord;
    Release(old);
  }
  return *this;
}

CFillTool::~CFillTool() {
  CFillToolRecord* old = fRecord;
  fRecord = nullptr;
  Release(old);
}

// Bitmaps compare by handle, not by pixels; two tools without one match on this point.
bool CFillTool::operator==(const CFillTool& other) const {
  if (fRecord == other.fRecord) return true;
  const CFillToolRecord& a = *fRecord;
  const CFillToolRecord& b = *other.fRecord;
  return a.foreground == b.foreground && a.background == b.background && a.pattern == b.pattern &&
         a.bitmap.GetHandle() == b.bitmap.GetHandle() && a.mode == b.mode;
}

// Copies only the description. Brush and pen stay with the old record, which will delete them, so
// Realize must follow. The count drops only after copying, so an exception leaves the sharing
// intact.
void CFillTool::MakeUnique() {
  if (fRecord->references <= 1) return;
  auto copy = std::make_unique<CFillToolRecord>();
  copy->foreground = fRecord->foreground;
  copy->background = fRecord->background;
  copy->pattern = fRecord->pattern;
  copy->bitmap = fRecord->bitmap;
  copy->mode = fRecord->mode;
  --fRecord->references;
  fRecord = copy.release();
}

// A record held by one handle is edited in place; a shared one is replaced first.
template <class ChangeFn>
void CFillTool::Change(ChangeFn change) {
  MakeUnique();
  change(*fRecord);
  Realize(*fRecord);
}

// Unlike the single-field setters, the Set overloads reset whatever they are not given, so no
// earlier bitmap or colour survives.
void CFillTool::Set(std::int32_t mode) {
  Change([&](CFillToolRecord& r) {
    r.foreground = CColor(CColor::kBlack);
    r.background = CColor(CColor::kWhite);
    r.pattern = CPattern();
    r.bitmap.Clear();
    r.mode = mode;
  });
}

void CFillTool::Set(const CColor& color, std::int32_t mode) {
  Change([&](CFillToolRecord& r) {
    r.foreground = color;
    r.background = CColor(CColor::kWhite);
    r.pattern = CPattern();
    r.bitmap.Clear();
    r.mode = mode;
  });
}

void CFillTool::Set(const CPattern& pattern, std::int32_t mode) {
  Set(pattern, CColor(CColor::kBlack), CColor(CColor::kWhite), mode);
}

void CFillTool::Set(const CPattern& pattern, const CColor& foreground, const CColor& background, std::int32_t mode) {
  Change([&](CFillToolRecord& r) {
    r.foreground = foreground;
    r.background = background;
    r.pattern = pattern;
    r.bitmap.Clear();
    r.mode = mode;
  });
}

void CFillTool::Set(const CBitmap& bitmap, std::int32_t mode) {
  Change([&](CFillToolRecord& r) {
    r.foreground = CColor(CColor::kBlack);
    r.background = CColor(CColor::kWhite);
    r.pattern = CPattern();
    r.bitmap = bitmap;
    r.mode = mode;
  });
}

void CFillTool::SetForeColor(const CColor& color) {
  Change([&](CFillToolRecord& r) { r.foreground = color; });
}

void CFillTool::SetBackColor(const CColor& color) {
  Change([&](CFillToolRecord& r) { r.background = color; });
}

void CFillTool::SetColors(const CColor& foreground, const CColor& background) {
  Change([&](CFillToolRecord& r) {
    r.foreground = foreground;
    r.background = background;
  });
}

// Leaves a bitmap in place, and while there is one the new pattern is stored but not painted.
void CFillTool::SetPattern(const CPattern& pattern) {
  Change([&](CFillToolRecord& r) { r.pattern = pattern; });
}

void CFillTool::SetBitmap(const CBitmap& bitmap) {
  Change([&](CFillToolRecord& r) { r.bitmap = bitmap; });
}

void CFillTool::SetMode(std::int32_t mode) {
  Change([&](CFillToolRecord& r) { r.mode = mode; });
}

HDC CFillTool::Select(CSystemPort& port) const {
  HDC dc = port.GetSystemContext();
  // Without a context nothing is selected and the caller receives null.
  if (!dc) return dc;
  SelectObject(dc, fRecord->brush);
  SelectObject(dc, fRecord->pen);
  // Monochrome pattern brushes take their colours from the context's text and background colours,
  // so these belong to the fill as much as the brush does.
  SetTextColor(dc, fRecord->foreRef);
  SetBkColor(dc, fRecord->backRef);
  SetROP2(dc, fRecord->rasterOperation);
  SetBkMode(dc, fRecord->backgroundMode);
  return dc;
}

HDC CFillTool::SelectWithLine(CSystemPort& port, const CDrawTool& line) const {
  HDC dc = port.GetSystemContext();
  if (!dc) return dc;
  SelectObject(dc, fRecord->brush);
  SelectObject(dc, line.GetPen());
  // A plain fill keeps a patterned line's colours for the line's pattern.
  const bool lineColours = !fRecord->monoPattern && line.IsPatterned();
  // A context has only one such colour pair, so a patterned fill wins over a patterned line.
  SetTextColor(dc, lineColours ? line.GetForeColorRef() : fRecord->foreRef);
  SetBkColor(dc, lineColours ? line.GetBackColorRef() : fRecord->backRef);
  // The raster operation comes from the fill, so the line's pen is drawn with the fill's mode.
  SetROP2(dc, fRecord->rasterOperation);
  SetBkMode(dc, fRecord->backgroundMode);
  return dc;
}

}  // namespace Tarvo
