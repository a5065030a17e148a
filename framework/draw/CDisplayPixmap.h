// A one-plane pixmap whose pixels are the bits of a DIB section made for an
// image port, so that the port can draw into it.
#pragma once

#include <cstdint>

#include "framework/draw/CBasicPixmap.h"
#include "platform/Windows.h"

namespace Tarvo {

class CImagePort;

class CDisplayPixmap : public CBasicPixmap {
 public:
  // Made for the port (its depth) and attached to it.
  CDisplayPixmap(CImagePort* port, std::int32_t width, std::int32_t height);
  // Portless: no bitmap until SetPort.
  CDisplayPixmap(std::int32_t depth, std::int32_t width, std::int32_t height);
  // Copies make their own bitmap with the same pixels and are not attached.
  CDisplayPixmap(const CDisplayPixmap& other);
  CDisplayPixmap& operator=(const CDisplayPixmap& other);
  // Deletes the bitmap; the owner detaches from the port first.
  ~CDisplayPixmap() override;

  using CBasicPixmap::SetSize;
  // Another size makes a new bitmap; the old pixels are lost.
  void SetSize(std::int32_t width, std::int32_t height) override;
  std::uint8_t* GetBaseAddress() const override { return fBits; }
  virtual void SetPort(CImagePort* port);

  CImagePort* GetPort() const { return fPort; }
  HBITMAP GetBitmap() const { return fBitmap; }

 private:
  // Throws CSystemError with the last error (out of memory without one).
  void MakeBitmap();
  void DeleteBitmap();

  CImagePort* fPort = nullptr;
  HBITMAP fBitmap = nullptr;
  std::uint8_t* fBits = nullptr;
  std::int64_t fBitsSize = 0;
};

}  // namespace Tarvo
