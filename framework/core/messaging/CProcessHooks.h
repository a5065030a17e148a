// What the core asks of the process object. The process object of the run
// loop registers itself here; without one the core behaves as if there were
// no process (default texts, no process messenger).
#pragma once

#include <atomic>

#include "framework/core/text/CString.h"

namespace Tarvo {

class CMessenger;

class CProcessHooks {
 public:
  virtual ~CProcessHooks() = default;

  // Asked once; the answer is remembered by UsesDefaultTextsOnly.
  virtual bool WantsDefaultTextsOnly() { return false; }
  // May rewrite a whole localisable string; true when it did.
  virtual bool LocalizeText(CString&) { return false; }
  // The UI language; the framework's answer is GetDefaultUILanguage.
  virtual CString GetUILanguage();
  // The messenger at the top of every chain of command.
  virtual CMessenger* GetProcessMessenger() { return nullptr; }
  // A messenger is being destroyed: queued work addressed to it must go.
  virtual void MessengerGone(CMessenger*) {}

  bool UsesDefaultTextsOnly();

 private:
  std::atomic<int> fDefaultTextsOnly{-1};
};

// The registered process object, or null.
CProcessHooks* GetProcessHooks();
void SetProcessHooks(CProcessHooks* hooks);

}  // namespace Tarvo
