// The drawn button of one tool, or one group of tools, of a tool set: it
// shows the tool's icon, is drawn down while its tool is current and makes
// its tool current at mouse-down. It is a client of its set, which tells
// it of every change of tool and when the set goes away.
#pragma once

#include <cstdint>

#include "framework/widgets/CCustomButton.h"

namespace Tarvo {

class CStateImage;
class CTool;
class CToolGroup;
class CToolSet;

class CToolButton : public CCustomButton {
 public:
  // "tool_set" names the set; the view identifier names the tool or group.
  CToolButton(CView* super, const CLayoutItem& item);
  CToolButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
              CObjID toolSetID, CObjID toolID);
  ~CToolButton() override;

  // Forgets the set and what the button found in it.
  virtual void ForgetToolSet(CToolSet* set);
  virtual bool IsGroupButton() const { return fGroup && !fTool; }
  virtual bool IsToolButton() const { return fGroup && fTool; }
  virtual CToolSet* GetToolSet() const { return fSet; }
  virtual CToolGroup* GetToolGroup() const { return fGroup; }
  virtual CTool* GetTool() const;
  virtual const CStateImage* GetToolIcon() const;
  virtual void UpdateSelection(CToolGroup* group, CTool* tool, bool redraw);
  virtual void SyncWithToolSet(bool redraw);
  virtual void DrawUp(bool hot);
  virtual void DrawDown(bool hot);
  virtual void DrawDisabled();

  // Drawn button overrides.
  void SendClick(const CKeyModifiers& modifiers, const CTimeStamp& time) override;
  void Dispose() override;

  // View overrides.
  void DrawContents(const CViewRegion& region) override;
  void PressPrimary(const CInputSample& sample) override;
  void PressContext(const CInputSample& sample) override;
  bool MultiClickPrimary(const CInputSample& sample, std::uint32_t count) override;
  void ToolChanged(CToolGroup* group, CTool* tool, std::int32_t) override { UpdateSelection(group, tool, true); }
  void ToolSetGone(CToolSet* set) override { ForgetToolSet(set); }
  CPointL GetMinSize() const override { return CPointL{24, 20}; }

 private:
  void Attach(CObjID toolSetID, CObjID toolID);
  void Select(const CInputSample& sample);
  bool DrawThemed(std::int32_t state);
  void DrawIcon(const CPointL& at, std::int32_t drawState);

  CToolSet* fSet = nullptr;
  CToolGroup* fGroup = nullptr;
  CTool* fTool = nullptr;
};

// Unset sizes: 24 by 20.
template <>
class CPaneBuilder<CToolButton> : public CPaneBuilder<CCustomButton> {
 public:
  explicit CPaneBuilder(const char* name = "CToolButton") : CPaneBuilder<CCustomButton>(name) {}
  void AdjustSize(CView* super, CLayoutContext& context) override;
  CPane* Create(CView* super, CLayoutContext& context) override { return new CToolButton(super, context.GetItem()); }
};

}  // namespace Tarvo
