#include "framework/draw/CPixScaler.h"

#include <algorithm>

#include "framework/draw/CBasicPixmap.h"

namespace Tarvo {

namespace {

bool Within(const CRectL& inner, const CRectL& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

constexpr std::int32_t kCell = 128;

CPixWindowServer* gPixWindowServer = nullptr;

}  // namespace

void SetPixWindowServer(CPixWindowServer* server) { gPixWindowServer = server; }

CPixWindowServer* GetPixWindowServer() { return gPixWindowServer; }

void CPixScaler::Reset() {
  CPixProcess::Reset();
  fDstRect = fSrcRect = CRectL(0, 0, 0, 0);
  fHWeights.SetLength(0);
  fVWeights.SetLength(0);
  fHScale = fVScale = 1.0f;
  fHMode = fVMode = kPixAxisSame;
}

void CPixScaler::SetRects(const CRectL& d, const CRectL& s) {
  if (d == fDstRect && s == fSrcRect) return;
  if (d.IsEmpty() || s.IsEmpty()) {
    Reset();
    return;
  }
  try {
    fDstRect = d;
    fSrcRect = s;
    const std::int32_t dw = d.right - d.left, sw = s.right - s.left, dh = d.bottom - d.top, sh = s.bottom - s.top;
    fHScale = fVScale = 1.0f;
    if (dw < sw) {
      fHScale = PixBuildDownWeights(fHWeights, dw, sw, s.left);
      fHMode = kPixAxisDown;
    } else if (dw > sw) {
      PixBuildUpWeights(fHWeights, dw, sw, s.left);
      fHMode = kPixAxisUp;
    } else {
      fHMode = kPixAxisSame;
    }
    if (dh < sh) {
      fVScale = PixBuildDownWeights(fVWeights, dh, sh, s.top);
      fVMode = kPixAxisDown;
    } else if (dh > sh) {
      PixBuildUpWeights(fVWeights, dh, sh, s.top);
      fVMode = kPixAxisUp;
    } else {
      fVMode = kPixAxisSame;
    }
  } catch (...) {
    Reset();
    throw;
  }
}

CRectL CPixScaler::GetSourceRect(const CRectL& r) const {
  CRectL out;
  if (fHMode == kPixAxisSame) {
    out.left = r.left + fSrcRect.left - fDstRect.left;
    out.right = r.right + fSrcRect.left - fDstRect.left;
  } else {
    const auto* w = reinterpret_cast<const PixWeight*>(fHWeights.GetData());
    out.left = w[r.left - fDstRect.left].firstIndex;
    out.right = w[r.right - 1 - fDstRect.left].lastIndex + 1;
  }
  if (fVMode == kPixAxisSame) {
    out.top = r.top + fSrcRect.top - fDstRect.top;
    out.bottom = r.bottom + fSrcRect.top - fDstRect.top;
  } else {
    const auto* w = reinterpret_cast<const PixWeight*>(fVWeights.GetData());
    out.top = w[r.top - fDstRect.top].firstIndex;
    out.bottom = w[r.bottom - 1 - fDstRect.top].lastIndex + 1;
  }
  return out;
}

void CPixScaler::Scale(CPixmap& dst, CPixmap& src, const CRectL& dr, const CRectL& sr, std::int32_t df, std::int32_t dc,
                       std::int32_t sf, std::int32_t sc) {
  switch (fSampleType) {
    case kSamples8: Scale8(dst, src, dr, sr, df, dc, sf, sc); break;
    case kSamples16: Scale16(dst, src, dr, sr, df, dc, sf, sc); break;
    case kSamplesFloat: ScaleFloat(dst, src, dr, sr, df, dc, sf, sc); break;
    default: break;
  }
}

void CPixScaler::Scale8(CPixmap& d, CPixmap& s, const CRectL& dr, const CRectL& sr, std::int32_t df, std::int32_t dc,
                        std::int32_t sf, std::int32_t sc) {
  ScalePass(d, s, dr, sr, df, dc, sf, sc, kSamples8);
}
void CPixScaler::Scale16(CPixmap& d, CPixmap& s, const CRectL& dr, const CRectL& sr, std::int32_t df, std::int32_t dc,
                         std::int32_t sf, std::int32_t sc) {
  ScalePass(d, s, dr, sr, df, dc, sf, sc, kSamples16);
}
void CPixScaler::ScaleFloat(CPixmap& d, CPixmap& s, const CRectL& dr, const CRectL& sr, std::int32_t df,
                            std::int32_t dc, std::int32_t sf, std::int32_t sc) {
  ScalePass(d, s, dr, sr, df, dc, sf, sc, kSamplesFloat);
}

void CPixScaler::ScalePass(CPixmap& dst, CPixmap& src, const CRectL& r, const CRectL& rs, std::int32_t df,
                           std::int32_t dc, std::int32_t sf, std::int32_t sc, std::int32_t type) {
  if (r.IsEmpty() || rs.IsEmpty()) return;
  if (CPixWindowServer* server = gPixWindowServer) {
    // Any pixmap, tiled or not, and areas past its edges: the destination's
    // window writes the result back when it goes, after the source's.
    std::unique_ptr<CPixWindow> d = server->Open(dst, r, df, dc);
    std::unique_ptr<CPixWindow> s = d ? server->Open(src, rs, sf, sc) : nullptr;
    if (!d || !s) return;
    if (ScaleBuffers(d->GetBuffer(), s->GetBuffer(), r, type)) d->MarkModified();
    s.reset();
    return;
  }
  // Single-tile pixmaps are addressed directly; both areas lie inside them.
  auto* d = dynamic_cast<CBasicPixmap*>(&dst);
  auto* s = dynamic_cast<CBasicPixmap*>(&src);
  if (!d || !s || !Within(r, d->GetBounds()) || !Within(rs, s->GetBounds())) return;
  CPixelBuffer db, sb;
  d->DescribeRect(db, r, df, dc);
  s->DescribeRect(sb, rs, sf, sc);
  ScaleBuffers(db, sb, r, type);
}

bool CPixScaler::ScaleBuffers(const CPixelBuffer& db, const CPixelBuffer& sb, const CRectL& r, std::int32_t type) {
  if (!db.HasPlanes() || !sb.HasPlanes() || sb.PlaneCount() < db.PlaneCount()) return false;
  const auto* h = fHMode == kPixAxisSame
                      ? nullptr
                      : reinterpret_cast<const PixWeight*>(fHWeights.GetData()) + (r.left - fDstRect.left);
  const auto* v = fVMode == kPixAxisSame
                      ? nullptr
                      : reinterpret_cast<const PixWeight*>(fVWeights.GetData()) + (r.top - fDstRect.top);
  switch (type) {
    case kSamples8: PixScale8(db, sb, fHMode, fVMode, h, v, fHScale, fVScale); break;
    case kSamples16: PixScale16(db, sb, fHMode, fVMode, h, v, fHScale, fVScale); break;
    default: PixScaleFloat(db, sb, fHMode, fVMode, h, v, fHScale, fVScale); break;
  }
  return true;
}

CPixmapScaler::CPixmapScaler(CPixmap* dst, CPixmap* src, std::int32_t sampleType, std::int32_t dstFirst,
                             std::int32_t dstCount, std::int32_t srcFirst, std::int32_t srcCount)
    : CPixScaler(sampleType) {
  SetWhole(dst, src, dstFirst, dstCount, srcFirst, srcCount);
}

CPixmapScaler::CPixmapScaler(CPixmap* dst, CPixmap* src, const CRectL& dstRect, const CRectL& srcRect,
                             std::int32_t sampleType, std::int32_t dstFirst, std::int32_t dstCount,
                             std::int32_t srcFirst, std::int32_t srcCount)
    : CPixScaler(sampleType) {
  Set(dst, src, dstRect, srcRect, dstFirst, dstCount, srcFirst, srcCount);
}

void CPixmapScaler::Reset() {
  CPixScaler::Reset();
  fHDivisions = fVDivisions = 0;
  fStepsPerCell = 0;
}

void CPixmapScaler::Detach() {
  fDst = fSrc = nullptr;
  fDstFirst = 0;
  fDstCount = -1;
  fSrcFirst = 0;
  fSrcCount = -1;
  Reset();
}

void CPixmapScaler::Set(CPixmap* dst, CPixmap* src, const CRectL& dstRect, const CRectL& srcRect, std::int32_t dstFirst,
                        std::int32_t dstCount, std::int32_t srcFirst, std::int32_t srcCount) {
  fDst = dst;
  fSrc = src;
  fDstFirst = dstFirst;
  fDstCount = dstCount;
  fSrcFirst = srcFirst;
  fSrcCount = srcCount;
  SetRects(dstRect, srcRect);
}

void CPixmapScaler::SetWhole(CPixmap* dst, CPixmap* src, std::int32_t dstFirst, std::int32_t dstCount,
                             std::int32_t srcFirst, std::int32_t srcCount) {
  Set(dst, src, dst ? dst->GetBounds() : CRectL(0, 0, 0, 0), src ? src->GetBounds() : CRectL(0, 0, 0, 0), dstFirst,
      dstCount, srcFirst, srcCount);
}

void CPixmapScaler::SetRects(const CRectL& d, const CRectL& s) {
  if (!fDst || !fSrc || !Within(d, fDst->GetBounds()) || !Within(s, fSrc->GetBounds())) {
    Reset();
    return;
  }
  CPixScaler::SetRects(d, s);
  if (fDstRect.IsEmpty() || fSrcRect.IsEmpty()) return;
  try {
    SetCells(fDstRect, kCell, kCell);
    auto divisions = [](std::int32_t mode, double ratio) {
      std::int32_t n = 1;
      if (mode == kPixAxisDown)
        while (n <= 64 && ratio > n) n *= 2;
      return n;
    };
    fHDivisions = divisions(fHMode, double(s.right - s.left) / double(d.right - d.left));
    fVDivisions = divisions(fVMode, double(s.bottom - s.top) / double(d.bottom - d.top));
    fStepsPerCell = fHDivisions * fVDivisions;
  } catch (...) {
    Reset();
    throw;
  }
}

bool CPixmapScaler::Step(std::int32_t column, std::int32_t row, std::int32_t& steps, bool, Callback callback,
                         void* user) {
  std::uint32_t& counter = fCounters[Index(column, row)];
  const auto k = static_cast<std::int32_t>(counter);
  if (k >= fStepsPerCell) return true;
  const std::int32_t w = kCell / fHDivisions, h = kCell / fVDivisions;
  const CRectL cell = GetCellRect(column, row);
  const std::int32_t left = cell.left + (k % fHDivisions) * w, top = cell.top + (k / fHDivisions) * h;
  const CRectL strip(std::max(left, fDstRect.left), std::max(top, fDstRect.top), std::min(left + w, fDstRect.right),
                     std::min(top + h, fDstRect.bottom));
  if (!strip.IsEmpty()) Scale(*fDst, *fSrc, strip, GetSourceRect(strip), fDstFirst, fDstCount, fSrcFirst, fSrcCount);
  counter = static_cast<std::uint32_t>(k + 1);
  ++steps;
  return Progress(1, callback, user);
}

void PixmapScale(CPixmap& dst, CPixmap& src, std::int32_t sampleType, std::int32_t dstFirst, std::int32_t dstCount,
                 std::int32_t srcFirst, std::int32_t srcCount) {
  PixmapScaleArea(dst, src, dst.GetBounds(), src.GetBounds(), sampleType, dstFirst, dstCount, srcFirst, srcCount);
}

void PixmapScaleArea(CPixmap& dst, CPixmap& src, const CRectL& dstRect, const CRectL& srcRect, std::int32_t sampleType,
                     std::int32_t dstFirst, std::int32_t dstCount, std::int32_t srcFirst, std::int32_t srcCount) {
  CPixmapScaler scaler(&dst, &src, dstRect, srcRect, sampleType, dstFirst, dstCount, srcFirst, srcCount);
  scaler.CompleteCells(0, 0, scaler.GetColumns(), scaler.GetRows());
}

}  // namespace Tarvo
