// The docks of one enclosure, one below the other: the stack fills its
// enclosure and shares the height the docks' chrome leaves by their
// weights, within each dock's limits. The last dock's grip lies outside
// the stack's own height. While the window is resized by its size box one
// dock, the flexible one, takes all the change.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/windows/CPane.h"

namespace Tarvo {

class CDockHost;
class CTabDock;
class CTabEnclosure;

class CTabStack : public CPane {
 public:
  enum : std::uint32_t { kState_NoSizeReports = 1 };

  CTabStack(CView* super, CTabEnclosure* enclosure, const CRectL& frame, std::int32_t number);
  ~CTabStack() override;

  virtual std::int32_t CountDocks() const { return static_cast<std::int32_t>(fDocks.size()); }
  virtual CTabDock* GetDockAt(std::int32_t index) const;
  virtual CTabDock* InsertNewDock(std::int32_t index);
  virtual CTabDock* AppendNewDock() { return InsertNewDock(CountDocks()); }
  virtual CTabDock* PrependNewDock() { return InsertNewDock(0); }
  virtual void RemoveDockAt(std::int32_t index);
  virtual bool GetSizeLimits(CPointL& size, CPointL& minimum, CPointL& maximum) const;
  virtual bool CanGrowAbove(std::int32_t index) const;
  virtual bool CanGrowBelow(std::int32_t index) const;
  virtual CPointL GetSize() const;
  virtual void UpdateWeights();
  virtual bool IsSizeTracking() const { return (fStackState & kState_NoSizeReports) == 0; }
  virtual void SetSizeTracking(bool on);
  virtual void Layout();
  virtual void LayoutToEnclosure();
  virtual void FixAllDocks();
  virtual void SetFlexibleDock(std::int32_t index);
  virtual void ChooseFlexibleDock();
  virtual CTabDock* CreateDock(std::int32_t number);

  CDockHost* GetHost() const { return fHost; }
  CTabEnclosure* GetEnclosure() const { return fEnclosure; }
  std::int32_t GetNumber() const { return fNumber; }
  std::int32_t IndexOfDock(const CTabDock* dock) const;

  void Dispose() override;

 private:
  bool CanGrow(std::int32_t from, std::int32_t to) const;
  void Renumber(std::int32_t from);

  CDockHost* fHost = nullptr;
  CTabEnclosure* fEnclosure = nullptr;
  std::uint32_t fStackState = 0;
  std::int32_t fNumber = 0;
  std::vector<CTabDock*> fDocks;
};

}  // namespace Tarvo
