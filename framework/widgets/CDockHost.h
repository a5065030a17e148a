// The owner of an arrangement of docks: how many docks an enclosure
// starts with, which tab record belongs where, and the floating
// enclosures that torn-off tabs land in.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CPointL.h"

namespace Tarvo {

class CTabRecord;

class CDockHost {
 public:
  virtual ~CDockHost() = default;
  virtual bool CanTearOff() const = 0;
  virtual std::int32_t DockCount(std::int32_t enclosure) = 0;
  // Null past the last record of that dock.
  virtual CTabRecord* GetRecord(std::int32_t enclosure, std::int32_t dock, std::int32_t position) = 0;
  virtual std::int32_t NewEnclosure() = 0;
  virtual void PlaceEnclosure(std::int32_t enclosure, const CPointL& screenPoint) = 0;
};

}  // namespace Tarvo
