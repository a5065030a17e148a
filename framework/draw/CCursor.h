// The mouse cursors the framework shows: an abstract cursor, the system's
// and the module's cursors by framework id (25000 to 25071), and the shared
// getters, each of which makes its cursor on first use and keeps it.
#pragma once

#include <cstdint>

#include "platform/Windows.h"

namespace Tarvo {

class CCursor {
 public:
  virtual ~CCursor() = default;
  // Makes this the current cursor.
  virtual void Set() = 0;
  // Shows the cursor from its first frame.
  virtual void Start() {}

 protected:
  CCursor() = default;
  CCursor(const CCursor&) = default;
  CCursor& operator=(const CCursor&) = default;
};

}  // namespace Tarvo
