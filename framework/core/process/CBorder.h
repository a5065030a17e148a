// The border that views draw around their frames; the drawing code's frame
// border implements it.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CRectL.h"

namespace Tarvo {

class CRegion;
class CPort;

class CBorder {
 public:
  CBorder() = default;
  CBorder(const CBorder&) = default;
  CBorder& operator=(const CBorder&) = default;
  virtual ~CBorder() = default;

  // The content inside a frame rectangle, and the outer rectangle of one.
  virtual void GetContentRect(const CRectL& frame, CRectL& content) const = 0;
  virtual void GetOuterRect(const CRectL& frame, CRectL& outer) const = 0;
  // The area the border covers around the frame.
  virtual void GetBorderRegion(const CRectL& frame, CRegion& region) const = 0;
  virtual void Draw(CPort& port, const CRectL& frame) const = 0;

 protected:
  std::int32_t fFlags = 0;
};

}  // namespace Tarvo
