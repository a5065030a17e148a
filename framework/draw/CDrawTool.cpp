#include "framework/draw/CDrawTool.h"

#include <memory>

#include "framework/draw/CSystemPort.h"

namespace Tarvo {

namespace {

constexpr DWORD kGeometricPen = 0x12106;  // geometric, miter joins, square caps, inside frame

std::int32_t HeightOf(std::int32_t width, std::int32_t height) { return height < 0 ? width : height; }

void Describe(CDrawToolRecord& r, const CColor& fg, const CColor& bg, const CPattern& pattern, std::int32_t width,
              std::int32_t height, std::int32_t mode) {
  r.foreground = fg;
  r.background = bg;
  r.pattern = pattern;
  r.width = width;
  r.height = HeightOf(width, height);
  r.mode = mode;
}

void CopyDescription(CDrawToolRecord& to, const CDrawToolRecord& from) {
  to.foreground = from.foreground;
  to.background = from.background;
  to.pattern = from.pattern;
  to.picture = from.picture;
  to.width = from.width;
  to.height = from.height;
  to.mode = from.mode;
}

void FromFill(CDrawToolRecord& r, const CFillTool& fill, std::int32_t width, std::int32_t height) {
  r.foreground = fill.GetForeColor();
  r.background = fill.GetBackColor();
  r.pattern = fill.GetPattern();
  r.picture = fill.GetBitmap();
  r.mode = fill.GetMode();
  r.width = width;
  r.height = HeightOf(width, height);
}

void FromTool(CDrawToolRecord& r, const CDrawToolRecord& other, std::int32_t width, std::int32_t height) {
  CopyDescription(r, other);
  r.width = width;
  r.height = HeightOf(width, height);
}

const CColor kBlack{CColor::kBlack};
const CColor kWhite{CColor::kWhite};

}  // namespace

void CDrawTool::Realize(CDrawToolRecord& r) {
  HPEN pen = r.pen;
  r.pen = nullptr;
  if (pen) DeleteObject(pen);
  HBRUSH brush = r.brush;
  r.brush = nullptr;
  if (brush) DeleteObject(brush);

  r.foreRef = r.foreground.ToColorRef();
  r.backRef = r.background.ToColorRef();
  r.rasterOperation = RasterOperationOfMode(r.mode);
  r.backgroundMode = OPAQUE;
  r.patterned = false;
  r.thinPen = false;
  LOGBRUSH solid{BS_SOLID, r.foreRef, 0};
  auto solidPen = [&] {
    if (r.width > 1) {
      r.pen = ExtCreatePen(kGeometricPen, static_cast<DWORD>(r.width), &solid, 0, nullptr);
    } else {
      r.pen = CreatePen(PS_SOLID, r.width, r.foreRef);
      r.thinPen = true;
    }
  };
  if (!r.picture.GetHandle()) {
    if (r.pattern.IsSolid()) {
      solidPen();
      r.brush = CreateBrushIndirect(&solid);
    } else {
      r.patterned = true;
      if (HBITMAP bits = MakePatternBitmap(r.pattern)) {
        r.brush = CreatePatternBrush(bits);
        r.pen = ExtCreatePen(kGeometricPen, static_cast<DWORD>(r.width > 0 ? r.width : 1), &solid, 0, nullptr);
        DeleteObject(bits);
      }
    }
    r.patternWidth = 8;
    r.patternHeight = 8;
  } else {
    LOGBRUSH picture{BS_PATTERN, r.foreRef, reinterpret_cast<ULONG_PTR>(r.picture.GetHandle())};
    r.pen = ExtCreatePen(kGeometricPen, static_cast<DWORD>(r.width > 0 ? r.width : 1), &picture, 0, nullptr);
    r.brush = CreateBrushIndirect(&picture);
    r.patternWidth = static_cast<std::uint16_t>(r.picture.GetWidth());
    r.patternHeight = static_cast<std::uint16_t>(r.picture.GetHeight());
  }
  if (!r.pen) solidPen();
  if (!r.brush) r.brush = CreateBrushIndirect(&solid);
}

void CDrawTool::Release(CDrawToolRecord* record) {
  if (!record) return;
  if (record->references <= 1) {
    if (record->pen) DeleteObject(record->pen);
    if (record->brush) DeleteObject(record->brush);
    delete record;
  } else {
    --record->references;
  }
}

CDrawTool::CDrawTool(std::int32_t width, std::int32_t height, std::int32_t mode) : fRecord(new CDrawToolRecord) {
  Describe(*fRecord, kBlack, kWhite, CPattern(), width, height, mode);
  Realize(*fRecord);
}

CDrawTool::CDrawTool(const CColor& color, std::int32_t width, std::int32_t height, std::int32_t mode)
    : fRecord(new CDrawToolRecord) {
  Describe(*fRecord, color, kWhite, CPattern(), width, height, mode);
  Realize(*fRecord);
}

CDrawTool::CDrawTool(const CPattern& pattern, std::int32_t width, std::int32_t height, std::int32_t mode)
    : fRecord(new CDrawToolRecord) {
  Describe(*fRecord, kBlack, kWhite, pattern, width, height, mode);
  Realize(*fRecord);
}

CDrawTool::CDrawTool(const CPattern& pattern, const CColor& foreground, const CColor& background, std::int32_t width,
                     std::int32_t height, std::int32_t mode)
    : fRecord(new CDrawToolRecord) {
  Describe(*fRecord, foreground, background, pattern, width, height, mode);
  Realize(*fRecord);
}

CDrawTool::CDrawTool(const CBitmap& picture, std::int32_t width, std::int32_t height, std::int32_t mode) {
  auto record = std::make_unique<CDrawToolRecord>();
  Describe(*record, kBlack, kWhite, CPattern(), width, height, mode);
  record->picture = picture;
  Realize(*record);
  fRecord = record.release();
}

CDrawTool::CDrawTool(const CFillTool& fill, std::int32_t width, std::int32_t height) {
  auto record = std::make_unique<CDrawToolRecord>();
  FromFill(*record, fill, width, height);
  Realize(*record);
  fRecord = record.release();
}

CDrawTool::CDrawTool(const CDrawTool& other, std::int32_t width, std::int32_t height) {
  auto record = std::make_unique<CDrawToolRecord>();
  FromTool(*record, *other.fRecord, width, height);
  Realize(*record);
  fRecord = record.release();
}

CDrawTool::CDrawTool(const CDrawTool& other) : fRecord(other.fRecord) { ++fRecord->references; }

CDrawTool& CDrawTool::operator=(const CDrawTool& other) {
  if (fRecord != other.fRecord) {
    ++other.fRecord->references;
    CDrawToolRecord* old = fRecord;
    fRecord = other.fRecord;
    Release(old);
  }
  return *this;
}

CDrawTool::~CDrawTool() {
  CDrawToolRecord* old = fRecord;
  fRecord = nullptr;
  Release(old);
}

bool CDrawTool::operator==(const CDrawTool& other) const {
  if (fRecord == other.fRecord) return true;
  const CDrawToolRecord& a = *fRecord;
  const CDrawToolRecord& b = *other.fRecord;
  return a.foreground == b.foreground && a.background == b.background && a.pattern == b.pattern &&
         a.picture.GetHandle() == b.picture.GetHandle() && a.width == b.width && a.height == b.height &&
         a.mode == b.mode;
}

void CDrawTool::MakeUnique() {
  if (fRecord->references <= 1) return;
  auto copy = std::make_unique<CDrawToolRecord>();
  CopyDescription(*copy, *fRecord);
  --fRecord->references;
  fRecord = copy.release();
}

template <class ChangeFn>
void CDrawTool::Change(ChangeFn change) {
  MakeUnique();
  change(*fRecord);
  Realize(*fRecord);
}

void CDrawTool::Set(std::int32_t width, std::int32_t height, std::int32_t mode) {
  Change([&](CDrawToolRecord& r) {
    Describe(r, kBlack, kWhite, CPattern(), width, height, mode);
    r.picture.Clear();
  });
}

void CDrawTool::Set(const CColor& color, std::int32_t width, std::int32_t height, std::int32_t mode) {
  Change([&](CDrawToolRecord& r) {
    Describe(r, color, kWhite, CPattern(), width, height, mode);
    r.picture.Clear();
  });
}

void CDrawTool::Set(const CPattern& pattern, std::int32_t width, std::int32_t height, std::int32_t mode) {
  Set(pattern, kBlack, kWhite, width, height, mode);
}

void CDrawTool::Set(const CPattern& pattern, const CColor& foreground, const CColor& background, std::int32_t width,
                    std::int32_t height, std::int32_t mode) {
  Change([&](CDrawToolRecord& r) {
    Describe(r, foreground, background, pattern, width, height, mode);
    r.picture.Clear();
  });
}

void CDrawTool::Set(const CBitmap& picture, std::int32_t width, std::int32_t height, std::int32_t mode) {
  Change([&](CDrawToolRecord& r) {
    Describe(r, kBlack, kWhite, CPattern(), width, height, mode);
    r.picture = picture;
  });
}

void CDrawTool::Set(const CFillTool& fill, std::int32_t width, std::int32_t height) {
  Change([&](CDrawToolRecord& r) { FromFill(r, fill, width, height); });
}

void CDrawTool::Set(const CDrawTool& other, std::int32_t width, std::int32_t height) {
  if (other.fRecord == fRecord) {
    SetSize(width, height);
    return;
  }
  const CDrawTool keep(other);  // the other record stays alive while this one changes
  Change([&](CDrawToolRecord& r) { FromTool(r, *keep.fRecord, width, height); });
}

void CDrawTool::SetForeColor(const CColor& color) {
  Change([&](CDrawToolRecord& r) { r.foreground = color; });
}

void CDrawTool::SetBackColor(const CColor& color) {
  Change([&](CDrawToolRecord& r) { r.background = color; });
}

void CDrawTool::SetColors(const CColor& foreground, const CColor& background) {
  Change([&](CDrawToolRecord& r) {
    r.foreground = foreground;
    r.background = background;
  });
}

void CDrawTool::SetPattern(const CPattern& pattern) {
  Change([&](CDrawToolRecord& r) { r.pattern = pattern; });
}

void CDrawTool::SetPicture(const CBitmap& picture) {
  Change([&](CDrawToolRecord& r) { r.picture = picture; });
}

void CDrawTool::SetSize(std::int32_t width, std::int32_t height) {
  Change([&](CDrawToolRecord& r) {
    r.width = width;
    r.height = HeightOf(width, height);
  });
}

void CDrawTool::SetMode(std::int32_t mode) {
  Change([&](CDrawToolRecord& r) { r.mode = mode; });
}

HDC CDrawTool::Select(CSystemPort& port) const {
  HDC dc = port.GetSystemContext();
  if (!dc) return dc;
  SelectObject(dc, fRecord->thinPen ? GetStockObject(NULL_BRUSH) : fRecord->brush);
  SelectObject(dc, fRecord->pen);
  SetTextColor(dc, fRecord->foreRef);
  SetBkColor(dc, fRecord->backRef);
  SetROP2(dc, fRecord->rasterOperation);
  SetBkMode(dc, fRecord->backgroundMode);
  return dc;
}

}  // namespace Tarvo
