// The records every mouse event travels in (one observation of the mouse,
// and the same with its button and what happened), the current modifier
// keys, and the free functions that answer where the pointer is and which
// button is down.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CInputState.h"
#include "framework/core/messaging/CKeyModifiers.h"
#include "framework/core/messaging/CObjID.h"
#include "framework/core/messaging/CPointL.h"
#include "framework/core/messaging/CTimeStamp.h"
#include "platform/WinUser.h"

namespace Tarvo {

// CKeyModifiers::Current and GetKeyDown are the core's.
class CInputSample : public CInputState {
 public:
  CInputSample() = default;
  CInputSample(const CInputState& state, CObjID button, CObjID message)
      : CInputState(state), button(button), message(message) {}
  CInputSample(const CPointL& position, CKeyModifiers modifiers, CTimeStamp time, CObjID button, CObjID message)
      : CInputState(position, modifiers, time), button(button), message(message) {}

  // Unlike a state's, a sample's equality compares the time too.
  bool operator==(const CInputSample& other) const {
    return button == other.button && message == other.message && position == other.position &&
           modifiers == other.modifiers && time == other.time;
  }
  bool operator!=(const CInputSample& other) const { return !(*this == other); }

  CObjID button;
  CObjID message;
};

// The button and event identifiers of samples.
CObjID PrimaryButtonID();
CObjID ContextButtonID();
CObjID TertiaryButtonID();
CObjID BackwardButtonID();
CObjID ForwardButtonID();
CObjID MouseDownID();
CObjID MouseUpID();
CObjID MouseMovedID();

CPointL GetCursorPoint();
void GetCursorPoint(CPointL& point);

// Virtual keys of the buttons; the first two follow swapped buttons.
std::uint32_t PrimaryButtonKey();
std::uint32_t ContextButtonKey();
std::uint32_t TertiaryButtonKey();
std::uint32_t BackwardButtonKey();
std::uint32_t ForwardButtonKey();
// The virtual key of a button identifier; 0 for any other identifier.
std::uint32_t ButtonKeyOf(CObjID button);

bool IsPrimaryButtonDown(bool synchronous);
bool IsContextButtonDown(bool synchronous);
bool IsTertiaryButtonDown(bool synchronous);
bool IsBackwardButtonDown(bool synchronous);
bool IsForwardButtonDown(bool synchronous);
// The primary button, asynchronously.
bool IsMouseDown();

}  // namespace Tarvo
