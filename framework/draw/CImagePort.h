// A port that draws into a memory device context holding an attached
// display pixmap: the port's logical coordinates are the pixmap's, and
// nothing outside the pixmap's bounds is drawn. CImage owns its pixmap.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/draw/CDisplayPixmap.h"
#include "framework/draw/CSystemPort.h"

namespace Tarvo {

class CImagePort : public CSystemPort {
 public:
  // Colour modes 1 (all black) and 2 (greys from white to black) give the
  // port 2^depth colours for its pixmaps' colour tables.
  CImagePort(std::int32_t colorMode, std::int32_t depth);
  ~CImagePort() override;

  HDC DoGetSystemContext() const override { return fDc; }
  void GetPortFrame(CRectL& frame) const override;
  void GetPortBounds(CRectL& bounds) const override;
  void SetOrigin(const CPointL& origin) override;
  void SetState(const CPointL& origin, const CRegion& clip) override;
  std::int32_t GetDepth() const override { return fDepth; }

  virtual void AttachPixmap(CDisplayPixmap* pixmap);
  virtual void GetPixmapBounds(CRectL& bounds) const { GetPortBounds(bounds); }
  virtual void SetPixmapBounds(const CRectL& bounds);
  virtual void ApplyPixmap();
  virtual void ClearPixmap();

  std::int32_t GetColorMode() const { return fColorMode; }
  CDisplayPixmap* GetPixmap() const { return fPixmap; }
  // The colours of the port's palette (empty without one).
  const std::vector<RGBQUAD>& GetPalette() const { return fPalette; }

 private:
  CDisplayPixmap* fPixmap = nullptr;
  std::int32_t fColorMode;
  std::int32_t fDepth;
  HDC fDc = nullptr;
  std::vector<RGBQUAD> fPalette;
  HGDIOBJ fInitialBitmap = nullptr;
};

class CImage : public CImagePort {
 public:
  CImage(std::int32_t colorMode, std::int32_t depth, std::int32_t width, std::int32_t height);
  ~CImage() override;
  CDisplayPixmap& Pixmap() { return fOwned; }

 private:
  CDisplayPixmap fOwned;
};

}  // namespace Tarvo
