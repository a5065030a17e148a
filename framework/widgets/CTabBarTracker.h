// A press on a dock's grip: moves the boundary between the pressed dock
// and the one below. With compensation the docks below give what the
// docks above take, so the total stays; otherwise the enclosure's height
// takes the difference.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/windows/CTracker.h"

namespace Tarvo {

class CTabDock;
class CTabStack;

class CTabBarTracker : public CTracker {
 public:
  // Heights include the dock's chrome.
  struct Entry {
    std::int32_t height = 0;
    std::int32_t previous = 0;
    std::int32_t start = 0;
    std::int32_t minimum = 0;
    std::int32_t maximum = 0;
  };

  CTabBarTracker(CTabDock* dock, bool compensate);

  bool OnBegin() override;
  bool OnContinue(bool moved, bool modifiersChanged) override;
  void OnFinish(bool aborted) override;

  const std::vector<Entry>& GetEntries() const { return fEntries; }
  // The heights for a travel of `d` pixels (down positive), from the start.
  void Share(std::int32_t d);

 private:
  CTabStack* fStack;
  CTabDock* fDock;
  std::vector<Entry> fEntries;
  std::int32_t fLastTravel = 0;
  bool fCompensate;
  bool fBelow = false;
};

}  // namespace Tarvo
