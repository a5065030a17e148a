// A progress task for the length of a scope: StartTask on entry, EndTask on
// exit, on the sniffer when there is one.
#pragma once

#include "dng/foundation/dng_abort_sniffer.h"

class wz_sniffer_task {
 public:
  wz_sniffer_task(dng_abort_sniffer* sniffer, const char* name, real64 fraction) : fSniffer(sniffer) {
    if (fSniffer) fSniffer->StartTask(name, fraction);
  }
  // A destructor may run during unwinding, where a second exception ends the
  // program: an unbalanced stack is left as the sniffer reports it.
  ~wz_sniffer_task() {
    if (!fSniffer) return;
    try {
      fSniffer->EndTask();
    } catch (...) {
    }
  }
  wz_sniffer_task(const wz_sniffer_task&) = delete;
  wz_sniffer_task& operator=(const wz_sniffer_task&) = delete;

 private:
  dng_abort_sniffer* fSniffer;
};
