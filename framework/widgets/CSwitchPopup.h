// A drop-down list of the titles of one switch pane's cases whose choice
// switches that pane. The pane is looked up by identifier in the window on
// every use; the list is refilled only by RebuildItems.
#pragma once

#include <cstdint>

#include "framework/controls/CRadioPopup.h"

namespace Tarvo {

class CSwitchPane;

class CSwitchPopup : public CRadioPopup {
 public:
  // The pane from "switch_id".
  CSwitchPopup(CView* super, const CLayoutItem& item);
  CSwitchPopup(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
               CObjID switchID);

  virtual CSwitchPane* GetSwitchPane() const;
  virtual CObjID GetCaseID() const;
  virtual void SetCaseID(CObjID id);
  virtual std::int32_t GetCaseIndex() const;
  virtual void SetCaseIndex(std::int32_t index);
  virtual void RebuildItems();
  virtual void SyncValue();

  void Initialize() override;
  void ValueChanged(std::uint32_t start, std::uint32_t previous, std::uint32_t value, bool tracking,
                    bool post) override;

 private:
  CObjID fSwitchID;
};

template <>
class CPaneBuilder<CSwitchPopup> : public CPaneBuilder<CRadioPopup> {
 public:
  explicit CPaneBuilder(const char* name = "CSwitchPopup") : CPaneBuilder<CRadioPopup>(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override { return new CSwitchPopup(super, context.GetItem()); }
};

}  // namespace Tarvo
