// A pane that shows one of its case panes at a time. The cases are the
// sub-views that are case panes, numbered from 1 in sub-view order; other
// sub-views are left alone. Switching sends nothing: a caller that must
// announce the change does so itself.
#pragma once

#include <cstdint>

#include "framework/windows/CPane.h"
#include "framework/windows/CViewBuilder.h"

namespace Tarvo {

class CCasePane;

class CSwitchPane : public CPane {
 public:
  // The case shown after building comes from "case_id".
  CSwitchPane(CView* super, const CLayoutItem& item);
  CSwitchPane(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
              CObjID caseID);

  virtual CObjID GetCaseIDAt(std::int32_t index) const;
  virtual std::int32_t IndexOfCase(CObjID id) const;
  virtual std::int32_t CountCases() const;
  virtual CCasePane* GetCaseAtPosition(std::int32_t position) const;
  virtual CCasePane* GetCase(std::int32_t index) const;
  virtual CCasePane* FindCase(CObjID id) const;
  virtual CCasePane* GetCurrentCase() const { return FindCase(fCaseID); }
  virtual CObjID GetCaseID() const { return fCaseID; }
  virtual void SetCaseID(CObjID id);
  virtual std::int32_t GetCurrentIndex() const { return IndexOfCase(fCaseID); }
  virtual void SetCurrentIndex(std::int32_t index);
  virtual std::int32_t PositionToIndex(std::int32_t position) const { return position; }
  virtual std::int32_t IndexToPosition(std::int32_t index) const { return index; }

  void Initialize() override;

 private:
  CObjID fCaseID;
};

template <>
class CPaneBuilder<CSwitchPane> : public CPaneClassBuilder {
 public:
  explicit CPaneBuilder(const char* name = "CSwitchPane") : CPaneClassBuilder(name) {}
  CPane* Create(CView* super, CLayoutContext& context) override { return new CSwitchPane(super, context.GetItem()); }
};

}  // namespace Tarvo
