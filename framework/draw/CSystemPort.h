// The framework's drawing surface over a device context. It keeps the
// current fill, line, background and font, takes local coordinates (the
// device context's window origin is the port's origin, so GDI receives them
// unchanged) and turns each request into GDI calls. Subclasses supply the
// device context and the drawable area.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CRect.h"
#include "framework/core/drawing/CToolState.h"
#include "framework/core/messaging/CPointL.h"
#include "framework/draw/CDrawTool.h"
#include "framework/draw/CFillTool.h"
#include "framework/draw/CFont.h"
#include "framework/draw/CRegion.h"
#include "platform/Windows.h"

namespace Tarvo {

class CBitmap;
class CGraphic;
class CPicture;
class CPixmap;
class CString;

class CGraphicsPort {
 public:
  virtual ~CGraphicsPort() = default;
};

// Text flags.
enum : std::uint32_t {
  kText_Disabled = 2,       // the grey-text colour
  kText_Wrap = 4,           // GetTextSize breaks lines
  kText_FillColor = 8,      // the current fill's foreground
  kText_LineColor = 16,     // the current line's foreground
  kText_Mnemonic = 32,      // "&" marks a mnemonic; otherwise text is literal
  kText_HideMnemonic = 64,  // with kText_Mnemonic: no underline
};

// Alignments; the port tests only for centre (2) and right or bottom (3).
enum : std::int32_t {
  kAlign_Default = 0,
  kAlign_Left = 1,
  kAlign_Top = 1,
  kAlign_Center = 2,
  kAlign_Right = 3,
  kAlign_Bottom = 3,
  kAlign_Full = 4,
};

// Where TruncateText puts the ellipsis; other values trim in the middle.
enum : std::int32_t { kTrim_None = 0, kTrim_Start = 1, kTrim_Middle = 2, kTrim_End = 3 };

struct CFontInfo {
  std::int32_t ascent = 0;
  std::int32_t descent = 0;
  std::int32_t externalLeading = 0;
  std::int32_t maxWidth = 0;
};

using PortRounding = double (*)(double);

class CSystemPort : public CGraphicsPort {
 public:
  ~CSystemPort() override = default;

  virtual HDC DoGetSystemContext() const = 0;
  virtual std::int32_t GetReserved() const { return 0; }
  // The drawable area in device coordinates, top-left at (0, 0).
  virtual void GetPortFrame(CRectL& frame) const = 0;
  // The drawable area in local coordinates.
  virtual void GetPortBounds(CRectL& bounds) const = 0;
  virtual void GetScreenPosition(CPointL& position) const { position = CPointL{0, 0}; }
  virtual CPointL GetLocalOrigin() const;
  virtual HDC GetSystemContext() const { return DoGetSystemContext(); }
  virtual void ResetPort();
  virtual void* GetReservedHandle() const { return nullptr; }
  virtual void SetReservedHandle(void*) {}
  virtual bool IsReservedMode() const { return false; }
  virtual bool IsMultiBitDepth() const { return GetDepth() > 1; }
  virtual bool IsPaletteDepth() const { return GetDepth() < 9; }
  virtual std::int32_t GetDepth() const { return 32; }

  virtual void GetOrigin(CPointL& origin) const;
  virtual void SetOrigin(const CPointL& origin);
  virtual void OffsetOrigin(const CPointL& by);
  virtual void OffsetOriginBack(const CPointL& by);
  virtual void ResetOrigin();
  virtual void GetClip(CRegion& clip) const;
  virtual void SetClip(const CRegion& clip);
  virtual void ResetClip();
  virtual void GetState(CPointL& origin, CRegion& clip) const;
  virtual void SetState(const CPointL& origin, const CRegion& clip);
  virtual void ResetState();
  virtual void SaveContext(CToolState& state);
  virtual void RestoreContext(const CToolState& state);

  // Null tools, stock system font, black on white, copy, opaque; the
  // port's current tools stay.
  virtual HDC ResetTools();
  virtual HDC SelectFill(const CFillTool& fill);
  virtual HDC SelectLine(const CDrawTool& line);
  virtual HDC SelectFillAndLine(const CFillTool& fill, const CDrawTool& line);
  virtual HDC SelectBackground(const CFillTool& background);
  virtual HDC SelectFont(const CFont& font);
  virtual void SetPatternOrigin(std::int32_t x, std::int32_t y);
  virtual void ResetPatternOrigin() { SetPatternOrigin(0, 0); }

  // Thin lines include their end point; wide ones are widened paths.
  virtual void DrawLineSegment(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2,
                               const CDrawTool& line);
  virtual void MoveTo(const CPointL& point) { fPen = point; }
  virtual void MoveTo(std::int32_t x, std::int32_t y) { fPen = CPointL{x, y}; }
  virtual void LineTo(const CPointL& point) { LineTo(point.x, point.y); }
  virtual void LineTo(std::int32_t x, std::int32_t y);
  virtual void Line(const CPointL& delta) { Line(delta.x, delta.y); }
  virtual void Line(std::int32_t dx, std::int32_t dy) { LineTo(fPen.x + dx, fPen.y + dy); }
  virtual void DrawLine(const CPointL& p1, const CPointL& p2, const CDrawTool& line) {
    DrawLine(p1.x, p1.y, p2.x, p2.y, line);
  }
  virtual void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2, const CDrawTool& line);
  virtual void DrawLine(const CPointL& p1, const CPointL& p2) { DrawLine(p1.x, p1.y, p2.x, p2.y); }
  virtual void DrawLine(std::int32_t x1, std::int32_t y1, std::int32_t x2, std::int32_t y2);

  // Shape primitives: any tool may be null; without tools nothing is drawn.
  virtual void DrawRect(const CRectL& rect, const CFillTool* fill, const CDrawTool* line, const CFillTool* background);
  virtual void FillRect(const CRectL& rect, const CFillTool& fill) { DrawRect(rect, &fill, nullptr, nullptr); }
  virtual void FillRect(const CRectL& rect) { FillRect(rect, fFill); }
  virtual void FrameRect(const CRectL& rect, const CDrawTool& line) { DrawRect(rect, nullptr, &line, nullptr); }
  virtual void FrameRect(const CRectL& rect) { FrameRect(rect, fLine); }
  virtual void PaintRect(const CRectL& rect, const CFillTool& fill, const CDrawTool& line) {
    DrawRect(rect, &fill, &line, nullptr);
  }
  virtual void PaintRect(const CRectL& rect) { PaintRect(rect, CFillTool(fFill), CDrawTool(fLine)); }
  virtual void EraseRect(const CRectL& rect, const CFillTool& background) {
    DrawRect(rect, nullptr, nullptr, &background);
  }
  virtual void EraseRect(const CRectL& rect) { EraseRect(rect, CFillTool(fBackground)); }
  virtual void InvertRect(const CRectL& rect);

  virtual void DrawOval(const CRectL& rect, const CFillTool* fill, const CDrawTool* line, const CFillTool* background);
  virtual void FillOval(const CRectL& rect, const CFillTool& fill) { DrawOval(rect, &fill, nullptr, nullptr); }
  virtual void FillOval(const CRectL& rect) { FillOval(rect, CFillTool(fFill)); }
  virtual void FrameOval(const CRectL& rect, const CDrawTool& line) { DrawOval(rect, nullptr, &line, nullptr); }
  virtual void FrameOval(const CRectL& rect) { FrameOval(rect, CDrawTool(fLine)); }
  virtual void PaintOval(const CRectL& rect, const CFillTool& fill, const CDrawTool& line) {
    DrawOval(rect, &fill, &line, nullptr);
  }
  virtual void PaintOval(const CRectL& rect) { PaintOval(rect, CFillTool(fFill), CDrawTool(fLine)); }
  virtual void EraseOval(const CRectL& rect, const CFillTool& background) {
    DrawOval(rect, nullptr, nullptr, &background);
  }
  virtual void EraseOval(const CRectL& rect) { EraseOval(rect, CFillTool(fBackground)); }
  virtual void InvertOval(const CRectL& rect);

  virtual void DrawRoundRect(const CRectL& rect, const CFillTool* fill, const CDrawTool* line,
                             const CFillTool* background, std::int32_t cornerWidth, std::int32_t cornerHeight);
  virtual void FillRoundRect(const CRectL& rect, const CFillTool& fill, std::int32_t cw, std::int32_t ch) {
    DrawRoundRect(rect, &fill, nullptr, nullptr, cw, ch);
  }
  virtual void FillRoundRect(const CRectL& rect, std::int32_t cw, std::int32_t ch) {
    FillRoundRect(rect, CFillTool(fFill), cw, ch);
  }
  virtual void FrameRoundRect(const CRectL& rect, const CDrawTool& line, std::int32_t cw, std::int32_t ch) {
    DrawRoundRect(rect, nullptr, &line, nullptr, cw, ch);
  }
  virtual void FrameRoundRect(const CRectL& rect, std::int32_t cw, std::int32_t ch) {
    FrameRoundRect(rect, CDrawTool(fLine), cw, ch);
  }
  virtual void PaintRoundRect(const CRectL& rect, const CFillTool& fill, const CDrawTool& line, std::int32_t cw,
                              std::int32_t ch) {
    DrawRoundRect(rect, &fill, &line, nullptr, cw, ch);
  }
  virtual void PaintRoundRect(const CRectL& rect, std::int32_t cw, std::int32_t ch) {
    PaintRoundRect(rect, CFillTool(fFill), CDrawTool(fLine), cw, ch);
  }
  virtual void EraseRoundRect(const CRectL& rect, const CFillTool& background, std::int32_t cw, std::int32_t ch) {
    DrawRoundRect(rect, nullptr, nullptr, &background, cw, ch);
  }
  virtual void EraseRoundRect(const CRectL& rect, std::int32_t cw, std::int32_t ch) {
    EraseRoundRect(rect, CFillTool(fBackground), cw, ch);
  }
  virtual void InvertRoundRect(const CRectL& rect, std::int32_t cw, std::int32_t ch);

  virtual void DrawRegion(const CRegion& region, const CFillTool* fill, const CDrawTool* line,
                          const CFillTool* background);
  virtual void FillRegion(const CRegion& region, const CFillTool& fill) { DrawRegion(region, &fill, nullptr, nullptr); }
  virtual void FillRegion(const CRegion& region) { FillRegion(region, CFillTool(fFill)); }
  virtual void FrameRegion(const CRegion& region, const CDrawTool& line) {
    DrawRegion(region, nullptr, &line, nullptr);
  }
  virtual void FrameRegion(const CRegion& region) { FrameRegion(region, CDrawTool(fLine)); }
  virtual void PaintRegion(const CRegion& region, const CFillTool& fill, const CDrawTool& line) {
    DrawRegion(region, &fill, &line, nullptr);
  }
  virtual void PaintRegion(const CRegion& region) { PaintRegion(region, CFillTool(fFill), CDrawTool(fLine)); }
  virtual void EraseRegion(const CRegion& region, const CFillTool& background) {
    DrawRegion(region, nullptr, nullptr, &background);
  }
  virtual void EraseRegion(const CRegion& region) { EraseRegion(region, CFillTool(fBackground)); }
  virtual void InvertRegion(const CRegion& region);

  // Borders: `insets` holds the left, top, right and bottom margins of the
  // inner rectangle. A null tool leaves its piece alone.
  virtual void DrawFramePieces(const CRectL& outer, const CRectL& insets, const CFillTool* t1, const CFillTool* t2,
                               const CFillTool* t3, const CFillTool* t4, const CFillTool* t5, const CFillTool* t6,
                               const CFillTool* t7, const CFillTool* t8);
  virtual void DrawBevel(const CRectL& outer, const CRectL& insets, const CFillTool* left, const CFillTool* top,
                         const CFillTool* right, const CFillTool* bottom, bool raised);
  virtual void FillFrame(const CRectL& outer, const CRectL& insets, const CFillTool& fill);

  // Text.
  virtual void GetFontInfo(const CFont& font, CFontInfo& info);
  virtual void GetFontInfo(CFontInfo& info) { GetFontInfo(CFont(fFont), info); }
  virtual std::int32_t GetTextWidth(const CString& text, const CFont& font, std::uint32_t flags);
  virtual std::int32_t GetTextWidth(const CString& text, std::uint32_t flags) {
    return GetTextWidth(text, CFont(fFont), flags);
  }
  virtual void GetTextSize(CPointL& size, const CString& text, const CFont& font, std::int32_t wrapWidth,
                           std::uint32_t flags);
  virtual void TruncateText(CString& text, const CFont& font, std::int32_t maxWidth, std::int32_t trim,
                            std::uint32_t flags);
  virtual void TruncateText(CString& text, std::int32_t maxWidth, std::int32_t trim, std::uint32_t flags) {
    TruncateText(text, CFont(fFont), maxWidth, trim, flags);
  }
  virtual void DrawTextInRect(const CString& text, const CRectL& rect, const CFont& font, std::int32_t hAlign,
                              std::int32_t vAlign, std::uint32_t flags);
  virtual void DrawTextInRect(const CString& text, const CRectL& rect, std::int32_t hAlign, std::int32_t vAlign,
                              std::uint32_t flags) {
    DrawTextInRect(text, rect, CFont(fFont), hAlign, vAlign, flags);
  }
  virtual void DrawTextAt(const CString& text, const CPointL& point, const CFont& font, std::int32_t hAlign,
                          std::int32_t vReference, std::uint32_t flags);
  virtual void DrawTextAt(const CString& text, const CPointL& point, std::int32_t hAlign, std::int32_t vReference,
                          std::uint32_t flags) {
    DrawTextAt(text, point, CFont(fFont), hAlign, vReference, flags);
  }
  virtual void DrawTextBox(const CString& text, const CRectL& rect, const CFont& font, const CFillTool& background,
                           std::int32_t hAlign, std::uint32_t flags);
  virtual void DrawTextBox(const CString& text, const CRectL& rect, const CFont& font, std::int32_t hAlign,
                           std::uint32_t flags) {
    DrawTextBox(text, rect, font, CFillTool(fBackground), hAlign, flags);
  }
  virtual void DrawTextBox(const CString& text, const CRectL& rect, std::int32_t hAlign, std::uint32_t flags) {
    DrawTextBox(text, rect, CFont(fFont), CFillTool(fBackground), hAlign, flags);
  }

  // Images. Anchored forms place the object's own size so that the anchor
  // lies at fractions (fx, fy) of it.
  virtual void DrawIcon(HICON icon, const CRectL& rect);
  virtual void DrawIcon(HICON icon, const CPointL& anchor, double fx, double fy, PortRounding round);
  virtual void DrawPicture(const CPicture& picture, const CRectL& rect);
  virtual void DrawPicture(const CPicture& picture, const CPointL& anchor, double fx, double fy, PortRounding round);
  virtual void DrawPictureMask(const CPicture& picture, const CRectL& rect, const CFillTool& fill, bool invert);
  virtual void DrawPictureMask(const CPicture& picture, const CPointL& anchor, const CFillTool& fill, bool invert,
                               double fx, double fy, PortRounding round);
  virtual void DrawBitmap(const CBitmap& bitmap, const CRectL& rect);
  virtual void DrawBitmap(const CBitmap& bitmap, const CPointL& anchor, double fx, double fy, PortRounding round);
  // 1 to 4 planes of 8 bits; the last of 2 or 4 is alpha.
  virtual void DrawPixmap(CPixmap& pixmap, const CRectL& source, const CRectL& destination);
  // The fill painted through the pixmap's last plane.
  virtual void DrawPixmapMask(CPixmap& pixmap, const CRectL& source, const CRectL& destination, const CFillTool& fill,
                              bool invert);
  virtual void Draw(const CGraphic& graphic);
  // Scrolls device bits; `update` receives the vacated area (local).
  virtual void Scroll(const CRectL& rect, std::int32_t dx, std::int32_t dy, CRegion& update);
  virtual void CopyBits(CSystemPort& source, const CRectL& sourceRect, const CRectL& destinationRect);
  virtual void CopyBitsBuffered(CSystemPort& source, const CRectL& sourceRect, const CRectL& destinationRect);
  virtual void Flush() {}

  // Local <-> device by the origin.
  CPointL LocalToDevice(const CPointL& p) const;
  CPointL DeviceToLocal(const CPointL& p) const;
  CRectL LocalToDevice(const CRectL& r) const;
  CRectL DeviceToLocal(const CRectL& r) const;
  void LocalToDevice(CRegion& region) const { region.OffsetBack(GetLocalOrigin()); }
  void DeviceToLocal(CRegion& region) const { region.Offset(GetLocalOrigin()); }

  const CPointL& GetPenPosition() const { return fPen; }
  const CPointL& GetPatternOrigin() const { return fPatternOrigin; }
  const CFillTool& GetFill() const { return fFill; }
  const CDrawTool& GetLine() const { return fLine; }
  const CFillTool& GetBackground() const { return fBackground; }
  const CFont& GetFont() const { return fFont; }

 protected:
  CSystemPort();
  CSystemPort(const CSystemPort&) = delete;
  CSystemPort& operator=(const CSystemPort&) = delete;

  // Window origin, pattern origin (0, 0) and the brush origin that keeps
  // 8 x 8 patterns anchored at local (0, 0).
  void ApplyOrigin(HDC dc, const CPointL& origin);

 private:
  HDC PrepareText(const CFont& font, std::uint32_t flags);
  // The line for framing a shape: its pen without a brush.
  HDC SelectOutline(const CDrawTool& line);

  CPointL fPen{0, 0};
  CPointL fPatternOrigin{0, 0};
  CFillTool fFill;
  CDrawTool fLine;
  CFillTool fBackground;
  CFont fFont;
};

}  // namespace Tarvo
