// Message loops of the X tests: the program's messages retrieved, with keys
// translated, while the server and other programs do their part.
#pragma once

#include <chrono>
#include <functional>
#include <thread>

#include "platform/WinUser.h"

namespace x11_test {

inline void PumpMessages() {
  MSG msg;
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Pumps until `done` answers true, for at most `seconds`; its last answer.
inline bool PumpUntil(const std::function<bool()>& done, int seconds = 8) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < end) {
    PumpMessages();
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(15));
  }
  return done();
}

inline void PumpFor(int milliseconds) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  PumpUntil([&] { return std::chrono::steady_clock::now() >= end; });
}

}  // namespace x11_test
