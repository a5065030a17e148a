// Saves a port's origin and clip and gives them back when it goes out of
// scope, through the port's own state operations; states nest.
#pragma once

#include "framework/core/messaging/CPointL.h"
#include "framework/draw/CRegion.h"

namespace Tarvo {

class CSystemPort;

class CPortState {
 public:
  explicit CPortState(CSystemPort& port);
  ~CPortState();
  CPortState(const CPortState&) = delete;
  CPortState& operator=(const CPortState&) = delete;

  const CPointL& GetOrigin() const { return fOrigin; }
  const CRegion& GetClip() const { return fClip; }

 private:
  CSystemPort& fPort;
  CPointL fOrigin;
  CRegion fClip;
};

}  // namespace Tarvo
