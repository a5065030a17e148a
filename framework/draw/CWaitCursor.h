// The busy cursor: counts eight frames as long work advances it; every
// frame shows the system wait cursor (id 25012).
#pragma once

#include <cstdint>

#include "framework/draw/CCursor.h"

namespace Tarvo {

class CWaitCursor : public CCursor {
 public:
  CWaitCursor() = default;
  // The next frame (the first after construction is 0), then shows it.
  void Set() override;
  // Back to frame 0, then shows it.
  void Start() override;
  std::int32_t GetFrame() const { return fFrame; }

 private:
  std::int32_t fFrame = 7;
};

// The one shared busy cursor, made on the first call.
CWaitCursor& GetWaitCursor();

}  // namespace Tarvo
