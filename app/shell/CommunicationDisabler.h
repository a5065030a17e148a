// Mutes a pane's broadcaster and listener while it updates itself from a
// change it received, so that it neither broadcasts again nor reacts to its
// own echo; restores exactly what it switched off.
#pragma once

#include "framework/core/messaging/CBroadcaster.h"

namespace kst {

class CommunicationDisabler {
 public:
  explicit CommunicationDisabler(Tarvo::CBroadcaster* broadcaster) : CommunicationDisabler(broadcaster, nullptr) {}
  explicit CommunicationDisabler(Tarvo::CListener* listener) : CommunicationDisabler(nullptr, listener) {}
  CommunicationDisabler(Tarvo::CBroadcaster* broadcaster, Tarvo::CListener* listener)
      : fBroadcaster(broadcaster), fListener(listener) {
    if (fBroadcaster) {
      fBroadcasterWasOn = fBroadcaster->IsBroadcasting();
      fBroadcaster->DisableBroadcasting();
    }
    if (fListener) {
      fListenerWasOn = fListener->IsListening();
      fListener->DisableListening();
    }
  }
  virtual ~CommunicationDisabler() {
    if (fBroadcaster && fBroadcasterWasOn) fBroadcaster->EnableBroadcasting();
    if (fListener && fListenerWasOn) fListener->EnableListening();
  }
  CommunicationDisabler(const CommunicationDisabler&) = delete;
  CommunicationDisabler& operator=(const CommunicationDisabler&) = delete;

 private:
  Tarvo::CBroadcaster* fBroadcaster;
  Tarvo::CListener* fListener;
  bool fBroadcasterWasOn = false;
  bool fListenerWasOn = false;
};

}  // namespace kst
