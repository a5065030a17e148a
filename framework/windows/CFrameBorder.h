// A border drawn around a pane's frame, outside it: the target ring. Its
// outer area is the frame grown by the frame kind's insets.
#pragma once

#include <cstdint>

#include "framework/core/drawing/CRect.h"
#include "framework/draw/CRegion.h"
#include "framework/draw/CViewRegion.h"

namespace Tarvo {

class CPane;

class CFrameBorder {
 public:
  explicit CFrameBorder(std::int32_t kind) : fKind(kind) {}
  virtual ~CFrameBorder() = default;
  CFrameBorder(const CFrameBorder&) = delete;
  CFrameBorder& operator=(const CFrameBorder&) = delete;

  std::int32_t GetKind() const { return fKind; }
  CPane* GetOwner() const { return fOwner; }
  void SetOwner(CPane* owner) { fOwner = owner; }

  CRectL GetOuterRect(const CRectL& frame) const;
  virtual void GetOuterRegion(const CRectL& frame, CRegion& region) const;
  virtual void GetInnerRegion(const CRectL& frame, CRegion& region) const { region.SetRect(frame); }
  virtual void GetRingRegion(const CRectL& frame, CRegion& region) const;
  // Draws the ring around `frame` through the region's view's port.
  virtual void Draw(const CViewRegion& region, const CRectL& frame) const;

 private:
  std::int32_t fKind;
  CPane* fOwner = nullptr;
};

}  // namespace Tarvo
