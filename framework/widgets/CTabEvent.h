// The move of a dropped tab, run from the process queue after the drag
// has ended: into another dock, into a new dock above or below one, or
// torn off into a new floating enclosure. The event forgets the tab and
// the target dock when either goes away before it runs, and then does
// nothing.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CPointL.h"
#include "framework/core/process/CProcessEvent.h"

namespace Tarvo {

class CTabDock;
class CTabPane;

class CTabEvent : public CProcessEvent {
 public:
  static constexpr std::int8_t kPriority = 50;

  // `mode`: the drop zone, join (1), above (2) or below (3) the target.
  CTabEvent(CTabPane* pane, CTabDock* target, std::int32_t mode);
  // A tear-off to `screenPoint`.
  CTabEvent(CTabPane* pane, const CPointL& screenPoint);
  CTabEvent(const CTabEvent&) = default;
  CTabEvent& operator=(const CTabEvent&) = default;

  bool IsStillValid() const override { return fPane != nullptr; }
  void MessengerGone(CMessenger* messenger) override;
  void Run() override;

  CTabPane* GetPane() const { return fPane; }
  CTabDock* GetTarget() const { return fTarget; }
  const CPointL& GetPoint() const { return fPoint; }
  std::int32_t GetMode() const { return fMode; }

 private:
  void TearOff();
  void MoveWithin();
  void MoveAcross();

  CTabPane* fPane = nullptr;
  CTabDock* fTarget = nullptr;
  // Taken while both live: the messengers that the queue reports gone.
  CMessenger* fPaneMessenger = nullptr;
  CMessenger* fTargetMessenger = nullptr;
  CPointL fPoint{0, 0};
  std::int32_t fMode = 0;
};

// Each makes an event, which the process queue then owns; without a
// process nothing is posted.
void PostTabEvent(CTabPane* pane, CTabDock* target, std::int32_t mode);
void PostTabEvent(CTabPane* pane, const CPointL& screenPoint);

}  // namespace Tarvo
