// Input injected while a tracker runs its own loop: a thread timer plays
// one step per tick (the tracker's loop dispatches timer messages), so a
// drag can move, change modifiers and release while Track is running.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "platform/WinUser.h"

namespace Tarvo::test {

class ScriptedInput {
 public:
  using Step = std::function<void()>;

  // Starts playing `steps`, one per timer tick (every 10 ms or so).
  static void Play(std::vector<Step> steps) {
    Steps() = std::move(steps);
    Next() = 0;
    TimerId() = SetTimer(nullptr, 0, USER_TIMER_MINIMUM, &Tick);
  }
  static bool Done() { return Next() >= Steps().size(); }
  static void Stop() {
    if (TimerId()) KillTimer(nullptr, TimerId());
    TimerId() = 0;
    Steps().clear();
    Next() = 0;
  }
  // A step that does nothing for one tick.
  static Step Wait() {
    return [] {};
  }

 private:
  static void Tick(HWND, UINT, UINT_PTR, DWORD) {
    if (Next() < Steps().size()) {
      const std::size_t i = Next()++;
      Steps()[i]();
    }
    if (Done() && TimerId()) {
      KillTimer(nullptr, TimerId());
      TimerId() = 0;
    }
  }
  static std::vector<Step>& Steps() {
    static std::vector<Step> steps;
    return steps;
  }
  static std::size_t& Next() {
    static std::size_t next = 0;
    return next;
  }
  static UINT_PTR& TimerId() {
    static UINT_PTR id = 0;
    return id;
  }
};

}  // namespace Tarvo::test
