#include "framework/draw/CSystemPort.h"

#include <algorithm>
#include <cmath>

#include "framework/core/text/CString.h"
#include "framework/draw/CDrawTools.h"
#include "framework/draw/CFrameGraphic.h"
#include "framework/draw/CImagePort.h"
#include "framework/draw/CMemoryPixmap.h"
#include "framework/draw/CPicture.h"
#include "framework/draw/CPixScaler.h"
#include "framework/draw/CPixmapWalker.h"
#include "framework/draw/CPortState.h"
#include "framework/draw/PixelPrimitives.h"
#include "platform/WinIcon.h"

namespace Tarvo {

namespace {

RECT ToRect(const CRectL& r) { return RECT{r.left, r.top, r.right, r.bottom}; }
std::int32_t WidthOf(const CRectL& r) { return r.right - r.left; }
std::int32_t HeightOf(const CRectL& r) { return r.bottom - r.top; }

// Halves away from zero.
std::int32_t RoundAway(double v) { return static_cast<std::int32_t>(std::round(v)); }

CDrawTools& Tools() { return *GetDrawTools(true); }

// HALFTONE averages when the destination is smaller on either axis.
void ChooseStretchMode(HDC dc, const CRectL& source, const CRectL& destination) {
  const bool shrinks = WidthOf(destination) < WidthOf(source) || HeightOf(destination) < HeightOf(source);
  SetStretchBltMode(dc, shrinks ? HALFTONE : BLACKONWHITE);
}

CRectL Anchored(const CPointL& anchor, std::int32_t width, std::int32_t height, double fx, double fy,
                PortRounding round) {
  CRectL rect;
  rect.Place(anchor, width, height, fx, fy, round);
  return rect;
}

}  // namespace

CSystemPort::CSystemPort()
    : fFill(CColor(CColor::kBlack), 0),
      fLine(CColor(CColor::kBlack), 1, -1, 0),
      fBackground(CColor(CColor::kWhite), 0),
      fFont(0) {}

CPointL CSystemPort::GetLocalOrigin() const {
  CPointL origin;
  GetOrigin(origin);
  return origin;
}

void CSystemPort::ResetPort() {
  ResetOrigin();
  ResetClip();
  ResetTools();
}

// ------------------------------------------------------------ origin, clip

void CSystemPort::GetOrigin(CPointL& origin) const {
  POINT p{0, 0};
  HDC dc = GetSystemContext();
  if (!dc || !GetWindowOrgEx(dc, &p)) p = POINT{0, 0};
  origin = CPointL{p.x, p.y};
}

void CSystemPort::ApplyOrigin(HDC dc, const CPointL& origin) {
  fPatternOrigin = CPointL{0, 0};
  if (!dc) return;
  SetWindowOrgEx(dc, origin.x, origin.y, nullptr);
  SetBrushOrgEx(dc, (-origin.x) & 7, (-origin.y) & 7, nullptr);
}

void CSystemPort::SetOrigin(const CPointL& origin) { ApplyOrigin(GetSystemContext(), origin); }

void CSystemPort::OffsetOrigin(const CPointL& by) {
  const CPointL o = GetLocalOrigin();
  SetOrigin(CPointL{o.x + by.x, o.y + by.y});
}

void CSystemPort::OffsetOriginBack(const CPointL& by) {
  const CPointL o = GetLocalOrigin();
  SetOrigin(CPointL{o.x - by.x, o.y - by.y});
}

void CSystemPort::ResetOrigin() { SetOrigin(CPointL{0, 0}); }

void CSystemPort::GetClip(CRegion& clip) const {
  HDC dc = GetSystemContext();
  HRGN native = CreateRectRgn(0, 0, 0, 0);
  if (dc && native && GetClipRgn(dc, native) == 1) {
    clip.Assign(native);
    DeleteObject(native);
    clip.Offset(GetLocalOrigin());
    return;
  }
  if (native) DeleteObject(native);
  CRectL bounds;
  GetPortBounds(bounds);
  clip = bounds;
}

void CSystemPort::SetClip(const CRegion& clip) {
  HDC dc = GetSystemContext();
  if (!dc) return;
  CRegion device(clip);
  device.OffsetBack(GetLocalOrigin());
  SelectClipRgn(dc, device.GetNative());
}

void CSystemPort::ResetClip() {
  CRectL bounds;
  GetPortBounds(bounds);
  SetClip(CRegion(bounds));
}

void CSystemPort::GetState(CPointL& origin, CRegion& clip) const {
  GetOrigin(origin);
  GetClip(clip);
}

void CSystemPort::SetState(const CPointL& origin, const CRegion& clip) {
  HDC dc = GetSystemContext();
  ApplyOrigin(dc, origin);
  if (!dc) return;
  CRegion device(clip);
  device.OffsetBack(origin);
  SelectClipRgn(dc, device.GetNative());
}

void CSystemPort::ResetState() {
  ResetOrigin();
  ResetClip();
}

void CSystemPort::SaveContext(CToolState& state) { state.Save(GetSystemContext()); }

void CSystemPort::RestoreContext(const CToolState& state) { state.Restore(GetSystemContext()); }

// ------------------------------------------------------------------ tools

HDC CSystemPort::ResetTools() {
  HDC dc = GetSystemContext();
  fPatternOrigin = CPointL{0, 0};
  if (!dc) return dc;
  const CPointL o = GetLocalOrigin();
  SetBrushOrgEx(dc, (-o.x) & 7, (-o.y) & 7, nullptr);
  SelectObject(dc, GetStockObject(NULL_BRUSH));
  SelectObject(dc, GetStockObject(NULL_PEN));
  SelectObject(dc, GetStockObject(SYSTEM_FONT));
  SetTextColor(dc, 0x02000000);
  SetBkColor(dc, 0x02FFFFFF);
  SetROP2(dc, R2_COPYPEN);
  SetBkMode(dc, OPAQUE);
  return dc;
}

HDC CSystemPort::SelectFill(const CFillTool& fill) {
  fFill = fill;
  return fFill.Select(*this);
}

HDC CSystemPort::SelectLine(const CDrawTool& line) {
  fLine = line;
  return fLine.Select(*this);
}

HDC CSystemPort::SelectOutline(const CDrawTool& line) {
  // A wide line selects its own brush, which would fill the shape it only
  // frames.
  HDC dc = SelectLine(line);
  if (dc) SelectObject(dc, GetStockObject(NULL_BRUSH));
  return dc;
}

HDC CSystemPort::SelectFillAndLine(const CFillTool& fill, const CDrawTool& line) {
  fFill = fill;
  fLine = line;
  return fFill.SelectWithLine(*this, fLine);
}

HDC CSystemPort::SelectBackground(const CFillTool& background) {
  fBackground = background;
  return fBackground.SelectBackground(*this);
}

HDC CSystemPort::SelectFont(const CFont& font) {
  fFont = font;
  return fFont.Select(*this);
}

void CSystemPort::SetPatternOrigin(std::int32_t x, std::int32_t y) {
  fPatternOrigin = CPointL{x, y};
  HDC dc = GetSystemContext();
  if (!dc) return;
  const CPointL o = GetLocalOrigin();
  SetBrushOrgEx(dc, (x - o.x) & 7, (y - o.y) & 7, nullptr);
}

// ------------------------------------------------------------------ lines

void CSystemPort::DrawLineSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                                  const CDrawTool& line) {
  if (x1 == x2 && y1 == y2) {
    HDC dc = SelectLine(line);
    if (!dc) return;
    const std::int32_t w = line.GetWidth(), h = line.GetHeight();
    const RECT dot{x1 - w / 2, y1 - h / 2, x1 - w / 2 + w, y1 - h / 2 + h};
    ::FillRect(dc, &dot, line.GetBrush());
    return;
  }
  if (line.IsThin()) {
    // Cosmetic lines leave out their last pixel: reach one pixel further.
    const std::int32_t dx = x2 - x1, dy = y2 - y1;
    if (dx == 0) {
      y2 += dy > 0 ? 1 : -1;
    } else if (dy == 0) {
      x2 += dx > 0 ? 1 : -1;
    } else {
      const double m = static_cast<double>(dy) / dx;
      if (m >= 1 || m <= -1) {
        const std::int32_t step = dy > 0 ? 1 : -1;
        x2 = x1 + RoundAway((dy + step) / m);
        y2 += step;
      } else {
        const std::int32_t step = dx > 0 ? 1 : -1;
        y2 = y1 + RoundAway(m * (dx + step));
        x2 += step;
      }
    }
  }
  HDC dc = SelectLine(line);
  if (!dc) return;
  if (line.IsThin()) {
    MoveToEx(dc, x1, y1, nullptr);
    ::LineTo(dc, x2, y2);
  } else {
    BeginPath(dc);
    MoveToEx(dc, x1, y1, nullptr);
    ::LineTo(dc, x2, y2);
    EndPath(dc);
    WidenPath(dc);
    FillPath(dc);
  }
}

void CSystemPort::LineTo(std::int32_t x, std::int32_t y) {
  const CPointL from = fPen;
  fPen = CPointL{x, y};
  DrawLineSegment(from.x, from.y, x, y, CDrawTool(fLine));
}

void CSystemPort::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, const CDrawTool& line) {
  fPen = CPointL{x2, y2};
  DrawLineSegment(x1, y1, x2, y2, line);
}

void CSystemPort::DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2) {
  DrawLine(x1, y1, x2, y2, CDrawTool(fLine));
}

// ----------------------------------------------------------------- shapes

void CSystemPort::DrawRect(const CRectL& rect, const CFillTool* fill, const CDrawTool* line,
                           const CFillTool* background) {
  const RECT r = ToRect(rect);
  auto paint = [&](HDC dc, const CFillTool& tool) {
    if (!dc) return;
    if (tool.GetMode() != 0) {
      const CRegion area(rect);
      PaintRgn(dc, area.GetNative());
    } else {
      ::FillRect(dc, &r, tool.GetBrush());
    }
  };
  if (fill && line) {
    if (HDC dc = SelectFillAndLine(*fill, *line)) Rectangle(dc, r.left, r.top, r.right, r.bottom);
  } else if (fill) {
    paint(SelectFill(*fill), *fill);
  } else if (line) {
    if (HDC dc = SelectOutline(*line)) Rectangle(dc, r.left, r.top, r.right, r.bottom);
  } else if (background) {
    paint(SelectBackground(*background), *background);
  }
}

void CSystemPort::InvertRect(const CRectL& rect) {
  const CFillTool invert(*Tools().GetInvertFill());
  DrawRect(rect, &invert, nullptr, nullptr);
}

void CSystemPort::DrawOval(const CRectL& rect, const CFillTool* fill, const CDrawTool* line,
                           const CFillTool* background) {
  HDC dc = nullptr;
  if (fill && line) {
    dc = SelectFillAndLine(*fill, *line);
  } else if (fill) {
    dc = SelectFill(*fill);
  } else if (line) {
    dc = SelectOutline(*line);
  } else if (background) {
    dc = SelectBackground(*background);
  } else {
    return;
  }
  if (!dc) return;
  // Without a thin pen the shape grows by one pixel up and left.
  if (line && line->IsThin())
    Ellipse(dc, rect.left, rect.top, rect.right, rect.bottom);
  else
    Ellipse(dc, rect.left - 1, rect.top - 1, rect.right, rect.bottom);
}

void CSystemPort::InvertOval(const CRectL& rect) {
  const CFillTool invert(*Tools().GetInvertFill());
  DrawOval(rect, &invert, nullptr, nullptr);
}

void CSystemPort::DrawRoundRect(const CRectL& rect, const CFillTool* fill, const CDrawTool* line,
                                const CFillTool* background, std::int32_t cornerWidth, std::int32_t cornerHeight) {
  HDC dc = nullptr;
  if (fill && line) {
    dc = SelectFillAndLine(*fill, *line);
  } else if (fill) {
    dc = SelectFill(*fill);
  } else if (line) {
    dc = SelectOutline(*line);
  } else if (background) {
    dc = SelectBackground(*background);
  } else {
    return;
  }
  if (!dc) return;
  const std::int32_t w = std::max(cornerWidth, 0);
  const std::int32_t h = cornerHeight >= 0 ? cornerHeight : w;
  RoundRect(dc, rect.left, rect.top, rect.right, rect.bottom, std::max(w - 1, 0), std::max(h - 1, 0));
}

void CSystemPort::InvertRoundRect(const CRectL& rect, std::int32_t cw, std::int32_t ch) {
  const CFillTool invert(*Tools().GetInvertFill());
  DrawRoundRect(rect, &invert, nullptr, nullptr, cw, ch);
}

void CSystemPort::DrawRegion(const CRegion& region, const CFillTool* fill, const CDrawTool* line,
                             const CFillTool* background) {
  auto frame = [&](const CDrawTool& tool) {
    if (HDC dc = SelectLine(tool)) FrameRgn(dc, region.GetNative(), tool.GetBrush(), tool.GetWidth(), tool.GetHeight());
  };
  if (fill) {
    if (HDC dc = SelectFill(*fill)) PaintRgn(dc, region.GetNative());
    if (line) frame(*line);
  } else if (line) {
    frame(*line);
  } else if (background) {
    if (HDC dc = SelectBackground(*background)) PaintRgn(dc, region.GetNative());
  }
}

void CSystemPort::InvertRegion(const CRegion& region) {
  const CFillTool invert(*Tools().GetInvertFill());
  DrawRegion(region, &invert, nullptr, nullptr);
}

// ---------------------------------------------------------------- borders

void CSystemPort::DrawFramePieces(const CRectL& o, const CRectL& insets, const CFillTool* t1, const CFillTool* t2,
                                  const CFillTool* t3, const CFillTool* t4, const CFillTool* t5, const CFillTool* t6,
                                  const CFillTool* t7, const CFillTool* t8) {
  const std::int32_t il = o.left + insets.left, it = o.top + insets.top;
  const std::int32_t ir = o.right - insets.right, ib = o.bottom - insets.bottom;
  const struct {
    const CFillTool* tool;
    CRectL piece;
  } pieces[] = {
      {t1, CRectL(o.left, it, il, ib)},   {t2, CRectL(o.left, o.top, il, it)},
      {t3, CRectL(il, o.top, ir, it)},    {t4, CRectL(ir, o.top, o.right, it)},
      {t5, CRectL(ir, it, o.right, ib)},  {t6, CRectL(ir, ib, o.right, o.bottom)},
      {t7, CRectL(il, ib, ir, o.bottom)}, {t8, CRectL(o.left, ib, il, o.bottom)},
  };
  for (const auto& p : pieces)
    if (p.tool) FillRect(p.piece, *p.tool);
}

void CSystemPort::DrawBevel(const CRectL& o, const CRectL& insets, const CFillTool* left, const CFillTool* top,
                            const CFillTool* right, const CFillTool* bottom, bool raised) {
  const CRectL leftStrip(o.left, o.top, o.left + insets.left, o.bottom);
  const CRectL topStrip(o.left, o.top, o.right, o.top + insets.top);
  const CRectL rightStrip(o.right - insets.right, o.top, o.right, o.bottom);
  const CRectL bottomStrip(o.left, o.bottom - insets.bottom, o.right, o.bottom);
  auto fill = [&](const CFillTool* tool, const CRectL& strip) {
    if (tool) FillRect(strip, *tool);
  };
  // The strips drawn last own the corners.
  if (raised) {
    fill(bottom, bottomStrip);
    fill(right, rightStrip);
    fill(top, topStrip);
    fill(left, leftStrip);
  } else {
    fill(top, topStrip);
    fill(left, leftStrip);
    fill(bottom, bottomStrip);
    fill(right, rightStrip);
  }
}

void CSystemPort::FillFrame(const CRectL& outer, const CRectL& insets, const CFillTool& fill) {
  const CRectL inner(outer.left + insets.left, outer.top + insets.top, outer.right - insets.right,
                     outer.bottom - insets.bottom);
  const CRegion band(CRegion(outer), CRegion(inner), &CRegion::Subtract);
  FillRegion(band, fill);
}

// ------------------------------------------------------------------- text

HDC CSystemPort::PrepareText(const CFont& font, std::uint32_t flags) {
  ResetTools();
  HDC dc = SelectFont(font);
  if (!dc) return dc;
  if (flags & kText_Disabled)
    SetTextColor(dc, Tools().GetGrayTextColor()->ToColorRef());
  else if (flags & kText_FillColor)
    SetTextColor(dc, fFill.GetForeColorRef());
  else if (flags & kText_LineColor)
    SetTextColor(dc, fLine.GetForeColorRef());
  return dc;
}

void CSystemPort::GetFontInfo(const CFont& font, CFontInfo& info) {
  info = CFontInfo{};
  HDC dc = SelectFont(font);
  TEXTMETRICW metrics{};
  if (!dc || !GetTextMetricsW(dc, &metrics)) return;
  info.ascent = metrics.tmAscent;
  info.descent = metrics.tmDescent;
  info.externalLeading = metrics.tmExternalLeading;
  info.maxWidth = metrics.tmMaxCharWidth;
}

std::int32_t CSystemPort::GetTextWidth(const CString& text, const CFont& font, std::uint32_t flags) {
  HDC dc = SelectFont(font);
  if (!dc) return 0;
  const char16_t* units = text.GetUTF16();
  if (!units) units = u"";
  if (flags & kText_Mnemonic) {
    RECT r{0, 0, 0, 0};
    UINT format = DT_CALCRECT | DT_SINGLELINE;
    if (flags & kText_HideMnemonic) format |= DT_HIDEPREFIX;
    DrawTextW(dc, units, -1, &r, format);
    return r.right - r.left;
  }
  SIZE size{};
  GetTextExtentPoint32W(dc, units, static_cast<int>(std::char_traits<char16_t>::length(units)), &size);
  return size.cx;
}

void CSystemPort::GetTextSize(CPointL& size, const CString& text, const CFont& font, std::int32_t wrapWidth,
                              std::uint32_t flags) {
  size = CPointL{0, 0};
  HDC dc = SelectFont(font);
  if (!dc) return;
  const char16_t* units = text.GetUTF16();
  if (!units) units = u"";
  RECT r{0, 0, 0, 0};
  UINT format = DT_CALCRECT;
  if (flags & kText_Wrap) {
    r.right = wrapWidth;
    format |= DT_WORDBREAK;
  } else {
    format |= DT_SINGLELINE;
  }
  if (!(flags & kText_Mnemonic))
    format |= DT_NOPREFIX;
  else if (flags & kText_HideMnemonic)
    format |= DT_HIDEPREFIX;
  DrawTextW(dc, units, -1, &r, format);
  size = CPointL{r.right - r.left, r.bottom - r.top};
}

void CSystemPort::TruncateText(CString& text, const CFont& font, std::int32_t maxWidth, std::int32_t trim,
                               std::uint32_t flags) {
  if (trim == kTrim_None) return;
  const std::int32_t available = std::max(maxWidth - 2, 1);
  if (GetTextWidth(text, font, flags) <= available) return;
  CString ellipsis("$$$/Tarvo/Ellipsis=...");
  ellipsis.Localize();
  const std::uint32_t n = text.GetLength();
  auto candidate = [&](std::uint32_t k) {
    switch (trim) {
      case kTrim_Start: return ellipsis + CString(text, n - k, k);
      case kTrim_End: return CString(text, 0, k) + ellipsis;
      default: return CString(text, 0, (k + 1) / 2) + ellipsis + CString(text, n - k / 2, k / 2);
    }
  };
  // Binary search for the longest kept count that fits.
  std::uint32_t step = 1;
  while (2 * step < n) step *= 2;
  std::uint32_t lo = 0;
  CString best;
  for (; step > 0; step /= 2) {
    const std::uint32_t k = lo + step;
    if (k >= n) continue;
    lo = k;
    CString trial = candidate(k);
    if (GetTextWidth(trial, font, flags) > available)
      lo -= step;
    else
      best = trial;
  }
  text = best;
}

void CSystemPort::DrawTextAt(const CString& text, const CPointL& point, const CFont& font, std::int32_t hAlign,
                             std::int32_t vReference, std::uint32_t flags) {
  HDC dc = PrepareText(font, flags);
  if (!dc) return;
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const std::int32_t a = metrics.tmAscent, d = metrics.tmDescent, e = metrics.tmExternalLeading;
  std::int32_t baseline = point.y;
  switch (vReference) {
    case 0: baseline = point.y + a + e; break;
    case 1: baseline = point.y + a; break;
    case 2: baseline = point.y + (a + d + 1) / 2 - d; break;
    case 4: baseline = point.y - d; break;
    case 5: baseline = point.y - d - e; break;
    default: break;
  }
  const char16_t* units = text.GetUTF16();
  if (!units) units = u"";
  if (flags & kText_Mnemonic) {
    UINT format = DT_SINGLELINE;
    if (flags & kText_HideMnemonic) format |= DT_HIDEPREFIX;
    RECT measured{0, 0, 0, 0};
    DrawTextW(dc, units, -1, &measured, format | DT_CALCRECT);
    const std::int32_t width = measured.right - measured.left;
    RECT box{point.x, baseline - a, point.x + width, baseline - a + (measured.bottom - measured.top)};
    if (hAlign == kAlign_Right) {
      box.left = point.x - width;
      box.right = point.x;
      format |= DT_RIGHT;
    } else if (hAlign == kAlign_Center) {
      box.left = point.x - width / 2;
      box.right = box.left + width;
      format |= DT_CENTER;
    }
    DrawTextW(dc, units, -1, &box, format);
    return;
  }
  const UINT align = hAlign == kAlign_Center ? 30u : hAlign == kAlign_Right ? 26u : 24u;
  const UINT previous = SetTextAlign(dc, align);
  TextOutW(dc, point.x, baseline, units, static_cast<int>(std::char_traits<char16_t>::length(units)));
  SetTextAlign(dc, previous);
}

void CSystemPort::DrawTextInRect(const CString& text, const CRectL& rect, const CFont& font, std::int32_t hAlign,
                                 std::int32_t vAlign, std::uint32_t flags) {
  if (rect.IsEmpty()) return;
  CPortState state(*this);
  CRegion clip;
  GetClip(clip);
  SetClip(CRegion(clip, CRegion(rect), &CRegion::Intersect));
  const std::int32_t x = hAlign == kAlign_Right    ? rect.right
                         : hAlign == kAlign_Center ? (rect.left + rect.right) / 2
                                                   : rect.left;
  if (vAlign == kAlign_Bottom)
    DrawTextAt(text, CPointL{x, rect.bottom}, font, hAlign, 5, flags);
  else if (vAlign == kAlign_Center)
    DrawTextAt(text, CPointL{x, (rect.top + rect.bottom) / 2}, font, hAlign, 2, flags);
  else
    DrawTextAt(text, CPointL{x, rect.top}, font, hAlign, 0, flags);
}

void CSystemPort::DrawTextBox(const CString& text, const CRectL& rect, const CFont& font, const CFillTool& background,
                              std::int32_t hAlign, std::uint32_t flags) {
  ResetTools();
  // The background first: its selection sets colours that the font's own
  // selection then replaces.
  SelectBackground(background);
  HDC dc = SelectFont(font);
  if (!dc) return;
  if (flags & kText_Disabled)
    SetTextColor(dc, Tools().GetGrayTextColor()->ToColorRef());
  else if (flags & kText_FillColor)
    SetTextColor(dc, fFill.GetForeColorRef());
  else if (flags & kText_LineColor)
    SetTextColor(dc, fLine.GetForeColorRef());
  UINT format = DT_WORDBREAK;
  if (!(flags & kText_Mnemonic))
    format |= DT_NOPREFIX;
  else if (flags & kText_HideMnemonic)
    format |= DT_HIDEPREFIX;
  if (hAlign == kAlign_Center)
    format |= DT_CENTER;
  else if (hAlign == kAlign_Right)
    format |= DT_RIGHT;
  const char16_t* units = text.GetUTF16();
  RECT box = ToRect(rect);
  DrawTextW(dc, units ? units : u"", -1, &box, format);
}

// ----------------------------------------------------------------- images

void CSystemPort::DrawIcon(HICON icon, const CRectL& rect) {
  if (!icon) return;
  HDC dc = ResetTools();
  if (dc) DrawIconEx(dc, rect.left, rect.top, icon, WidthOf(rect), HeightOf(rect), 0, nullptr, DI_NORMAL);
}

void CSystemPort::DrawIcon(HICON icon, const CPointL& anchor, double fx, double fy, PortRounding round) {
  if (!icon) return;
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) return;
  BITMAP mask{};
  GetObjectW(info.hbmMask, sizeof mask, &mask);
  const std::int32_t width = mask.bmWidth;
  const std::int32_t height = info.hbmColor ? mask.bmHeight : mask.bmHeight / 2;
  if (info.hbmMask) DeleteObject(info.hbmMask);
  if (info.hbmColor) DeleteObject(info.hbmColor);
  DrawIcon(icon, Anchored(anchor, width, height, fx, fy, round));
}

void CSystemPort::DrawPicture(const CPicture& picture, const CRectL& rect) {
  CMemoryPixmap* pixmap = picture.GetPixmap();
  if (!pixmap) return;
  DrawPixmap(*pixmap, pixmap->GetBounds(), rect);
}

void CSystemPort::DrawPicture(const CPicture& picture, const CPointL& anchor, double fx, double fy,
                              PortRounding round) {
  DrawPicture(picture, Anchored(anchor, picture.GetWidth(), picture.GetHeight(), fx, fy, round));
}

void CSystemPort::DrawPictureMask(const CPicture& picture, const CRectL& rect, const CFillTool& fill, bool invert) {
  CMemoryPixmap* pixmap = picture.GetPixmap();
  if (!pixmap) return;
  DrawPixmapMask(*pixmap, pixmap->GetBounds(), rect, fill, invert);
}

void CSystemPort::DrawPictureMask(const CPicture& picture, const CPointL& anchor, const CFillTool& fill, bool invert,
                                  double fx, double fy, PortRounding round) {
  DrawPictureMask(picture, Anchored(anchor, picture.GetWidth(), picture.GetHeight(), fx, fy, round), fill, invert);
}

void CSystemPort::DrawBitmap(const CBitmap& bitmap, const CRectL& rect) {
  if (!bitmap.GetHandle()) return;
  HDC dc = ResetTools();
  if (!dc) return;
  HDC memory = CreateCompatibleDC(dc);
  if (!memory) return;
  HGDIOBJ old = SelectObject(memory, bitmap.GetHandle());
  ChooseStretchMode(dc, CRectL(0, 0, bitmap.GetWidth(), bitmap.GetHeight()), rect);
  StretchBlt(dc, rect.left, rect.top, WidthOf(rect), HeightOf(rect), memory, 0, 0, bitmap.GetWidth(),
             bitmap.GetHeight(), SRCCOPY);
  SelectObject(memory, old);
  DeleteDC(memory);
}

void CSystemPort::DrawBitmap(const CBitmap& bitmap, const CPointL& anchor, double fx, double fy, PortRounding round) {
  DrawBitmap(bitmap, Anchored(anchor, bitmap.GetWidth(), bitmap.GetHeight(), fx, fy, round));
}

void CSystemPort::DrawPixmap(CPixmap& pixmap, const CRectL& source, const CRectL& destination) {
  if (source.IsEmpty() || destination.IsEmpty()) return;
  auto* planar = dynamic_cast<CBasicPixmap*>(&pixmap);
  if (!planar) return;
  const std::int32_t planes = pixmap.GetPlaneCount();
  if (planes < 1 || planes > 4) return;
  const CRectL scratchArea(0, 0, WidthOf(source), HeightOf(source));
  CImage* scratch = planes == 1 ? Tools().GetGrayBlendImage(scratchArea) : Tools().GetBlendImage(scratchArea);
  TransferToBitmap(*planar, source, scratch->Pixmap(), scratchArea);
  HDC dc = ResetTools();
  if (!dc) return;
  ChooseStretchMode(dc, source, destination);
  const bool alpha = planes == 2 || planes == 4;
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, static_cast<BYTE>(alpha ? AC_SRC_ALPHA : 0)};
  AlphaBlend(dc, destination.left, destination.top, WidthOf(destination), HeightOf(destination),
             scratch->GetSystemContext(), 0, 0, WidthOf(source), HeightOf(source), blend);
}

void CSystemPort::DrawPixmapMask(CPixmap& pixmap, const CRectL& source, const CRectL& destination,
                                 const CFillTool& fill, bool invert) {
  if (source.IsEmpty() || destination.IsEmpty()) return;
  CImage* scratch = Tools().GetBlendImage(destination);
  scratch->FillRect(destination, fill);
  CMemoryPixmap mask(destination, 8, 1, 4, 0);
  PixmapScaleArea(mask, pixmap, destination, source, CPixScaler::kSamples8, 0, 1, pixmap.GetPlaneCount() - 1, 1);
  if (invert) PixmapInvertArea(mask, destination, 0, 1);
  TransferMaskToBitmap(mask, destination, scratch->Pixmap(), destination);
  HDC dc = ResetTools();
  if (!dc) return;
  SetStretchBltMode(dc, BLACKONWHITE);
  const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  AlphaBlend(dc, destination.left, destination.top, WidthOf(destination), HeightOf(destination),
             scratch->GetSystemContext(), destination.left, destination.top, WidthOf(destination),
             HeightOf(destination), blend);
}

void CSystemPort::Draw(const CGraphic& graphic) { graphic.Draw(*this); }

void CSystemPort::Scroll(const CRectL& rect, std::int32_t dx, std::int32_t dy, CRegion& update) {
  HDC dc = ResetTools();
  if (!dc) return;
  const RECT r = ToRect(rect);
  ScrollDC(dc, dx, dy, &r, &r, update.GetNative(), nullptr);
  update.Offset(GetLocalOrigin());
}

void CSystemPort::CopyBits(CSystemPort& source, const CRectL& sourceRect, const CRectL& destinationRect) {
  HDC from = source.GetSystemContext();
  HDC dc = ResetTools();
  if (!dc || !from) return;
  ChooseStretchMode(dc, sourceRect, destinationRect);
  StretchBlt(dc, destinationRect.left, destinationRect.top, WidthOf(destinationRect), HeightOf(destinationRect), from,
             sourceRect.left, sourceRect.top, WidthOf(sourceRect), HeightOf(sourceRect), SRCCOPY);
}

void CSystemPort::CopyBitsBuffered(CSystemPort& source, const CRectL& sourceRect, const CRectL& destinationRect) {
  CImage* buffer = Tools().GetCopyBufferImage(destinationRect);
  buffer->CopyBits(source, sourceRect, destinationRect);
  CopyBits(*buffer, destinationRect, destinationRect);
}

// ------------------------------------------------------------ conversions

CPointL CSystemPort::LocalToDevice(const CPointL& p) const {
  const CPointL o = GetLocalOrigin();
  return CPointL{p.x - o.x, p.y - o.y};
}

CPointL CSystemPort::DeviceToLocal(const CPointL& p) const {
  const CPointL o = GetLocalOrigin();
  return CPointL{p.x + o.x, p.y + o.y};
}

CRectL CSystemPort::LocalToDevice(const CRectL& r) const {
  const CPointL o = GetLocalOrigin();
  return CRectL(r).OffsetBack(o.x, o.y);
}

CRectL CSystemPort::DeviceToLocal(const CRectL& r) const {
  const CPointL o = GetLocalOrigin();
  return CRectL(r).Offset(o.x, o.y);
}

}  // namespace Tarvo
