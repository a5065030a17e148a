// One observation of the mouse: where the pointer is, the modifier keys and
// the time. Mouse events, hover tracking and trackers pass these around.
#pragma once

#include "framework/core/messaging/CKeyModifiers.h"
#include "framework/core/messaging/CPointL.h"
#include "framework/core/messaging/CTimeStamp.h"
#include "platform/WinTypes.h"

namespace Tarvo {

class CInputState {
 public:
  CInputState() = default;
  CInputState(const CPointL& position, CKeyModifiers modifiers, CTimeStamp time)
      : position(position), modifiers(modifiers), time(time) {}
  // The message's screen point, the synchronous modifiers and its time.
  explicit CInputState(const MSG& message)
      : position{message.pt.x, message.pt.y},
        modifiers(CKeyModifiers::Current(true)),
        time(static_cast<double>(static_cast<std::uint32_t>(message.time)) / 1000.0) {}
  virtual ~CInputState() = default;
  CInputState(const CInputState&) = default;
  CInputState& operator=(const CInputState&) = default;

  // The time is not compared.
  bool operator==(const CInputState& other) const { return position == other.position && modifiers == other.modifiers; }
  bool operator!=(const CInputState& other) const { return !(*this == other); }

  CPointL position;
  CKeyModifiers modifiers;
  CTimeStamp time;
};

}  // namespace Tarvo
