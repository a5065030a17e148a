// A cursor loaded by framework id: twelve ids are the system's shapes, the
// others the program module's cursor resources of the same number.
#pragma once

#include <cstdint>

#include "framework/draw/CCursor.h"

namespace Tarvo {

class CSystemCursor : public CCursor {
 public:
  // Throws CSystemError with the last error (14 when there is none) when
  // the cursor cannot be loaded.
  explicit CSystemCursor(std::uint32_t id);
  ~CSystemCursor() override;
  CSystemCursor(const CSystemCursor&) = delete;
  CSystemCursor& operator=(const CSystemCursor&) = delete;

  void Set() override;
  HCURSOR GetHandle() const { return fCursor; }
  std::uint32_t GetId() const { return fId; }

  // The system cursor an id stands for, null for module cursors.
  static LPCWSTR SystemCursorOf(std::uint32_t id);

 private:
  HCURSOR fCursor = nullptr;
  std::uint32_t fId;
};

// The shared cursor of an id from 25000 to 25071, made on the first call;
// a failed first call is tried anew by the next one.
CSystemCursor& GetSystemCursor(std::uint32_t id);
CSystemCursor& GetArrowCursor();

}  // namespace Tarvo
