// Wall-clock timing of an engine step for the duration of a scope, reported
// on the standard error stream only while the engine's timing flag is set.
#pragma once

#include <string>

#include "dng/foundation/dng_types.h"

void wz_set_timing(bool on);
bool wz_timing();

class wz_timer {
 public:
  explicit wz_timer(const char* name);
  ~wz_timer();
  wz_timer(const wz_timer&) = delete;
  wz_timer& operator=(const wz_timer&) = delete;

  real64 Elapsed() const;

 private:
  std::string fName;
  real64 fStart;
};
