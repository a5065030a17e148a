// What a docked page remembers about itself while its pane comes and goes:
// the title, where it lives (enclosure, dock, position), whether it is its
// dock's current page, and its size with the limits of that size. The
// docking classes talk to it through these operations only; a record that
// keeps more (persistence, content) is its owner's business.
#pragma once

#include <cstdint>

#include "framework/core/messaging/CPointL.h"

namespace Tarvo {

class CMenu;
class CString;
class CTabDock;
class CTabPane;

struct CTabLocation {
  std::int32_t enclosure = 0;
  std::int32_t dock = 0;
  std::int32_t position = 0;
};

class CTabRecord {
 public:
  enum : std::uint32_t { kFlag_Current = 1 };

  virtual ~CTabRecord() = default;

  virtual void GetTitle(CString& out) const = 0;
  virtual void GetSizingText(CString& out) const { GetTitle(out); }
  virtual CMenu* GetOptionMenu() const { return nullptr; }
  // The pane that shows the record now (null: none).
  virtual void Attach(CTabPane* pane) { fPane = pane; }
  // A pane taken out of its dock and held for a move; null once placed.
  virtual void Detach(CTabPane* pane) { fHeld = pane; }
  virtual void DockNumberChanged(std::int32_t n) { fLocation.dock = n; }
  virtual void NumberChanged(std::int32_t n) { fLocation.position = n; }
  virtual void SetLocation(std::int32_t enclosure, std::int32_t dock, std::int32_t position) {
    fLocation = CTabLocation{enclosure, dock, position};
  }
  virtual void SetCurrent(bool current) { fFlags = current ? fFlags | kFlag_Current : fFlags & ~kFlag_Current; }
  virtual void SetSize(const CPointL& size) { fSize = size; }
  virtual void SetSizeLimits(const CPointL& size, const CPointL& minimum, const CPointL& maximum) {
    fSize = size;
    fMinimum = minimum;
    fMaximum = maximum;
  }
  // A new pane for the record inside `dock`, used when it shows none.
  virtual CTabPane* MakePane(CTabDock* dock) = 0;

  CTabPane* GetPane() const { return fPane; }
  CTabPane* GetHeldPane() const { return fHeld; }
  const CPointL& GetStoredSize() const { return fSize; }
  const CPointL& GetMinimumSize() const { return fMinimum; }
  const CPointL& GetMaximumSize() const { return fMaximum; }
  bool IsCurrent() const { return (fFlags & kFlag_Current) != 0; }
  const CTabLocation& GetLocation() const { return fLocation; }

 private:
  CTabPane* fPane = nullptr;
  CTabPane* fHeld = nullptr;
  CPointL fSize{0, 0};
  CPointL fMinimum{0, 0};
  CPointL fMaximum{0, 0};
  std::uint32_t fFlags = 0;
  CTabLocation fLocation;
};

}  // namespace Tarvo
