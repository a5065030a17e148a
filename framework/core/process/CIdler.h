// Background work in slices, run by the pump when it has nothing else to
// do. Only the idle tasks of the highest priority present run; those of one
// priority take turns, one slice each.
#pragma once

#include <cstdint>

#include "framework/core/process/CLink.h"

namespace Tarvo {

class CIdler : public CLink<CIdler> {
 public:
  enum : std::uint16_t { kRunning = 0x1 };

  CIdler() = default;
  explicit CIdler(std::int16_t priority) : fPriority(priority) {}
  virtual ~CIdler();

  virtual void Started() {}
  virtual void Stopped() {}
  // One slice of work; false takes the task off the list.
  virtual bool DoIdle() { return true; }

  void Start(bool ahead);
  void Stop();
  void SetRunning(bool run, bool ahead) { run ? Start(ahead) : Stop(); }
  bool IsRunning() const { return (fFlags & kRunning) != 0; }

  std::int16_t GetPriority() const { return fPriority; }
  void SetPriority(std::int16_t priority, bool ahead);
  void MoveAhead();
  void MoveBehind();

  // One slice with the pump's error handling: errors are reported and the
  // task stays listed.
  void RunOnce();
  // Slices until the task stops; errors are not caught here.
  void RunUntilDone();

 private:
  void Insert(bool ahead);

  std::uint16_t fFlags = 0;
  std::int16_t fPriority = 0;
};

bool AnyIdlerRunning();
// RunOnce on the first idle task; answers whether any is still listed.
bool RunIdler();
CIdler* GetFirstIdler();

}  // namespace Tarvo
