// Mouse tools: a view that can handle the mouse in several ways (zoom, hand,
// ruler) asks the current tool of a tool set what a press does and which
// cursor shows. Tools are grouped into mutually exclusive groups, groups
// into sets; every set of the process is linked into one list, so a set can
// be found by identifier. Nothing here owns anything: the application makes
// the objects and destroys them in any order, and back-pointers are cleared.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/core/messaging/CObjID.h"
#include "framework/core/process/CLink.h"
#include "framework/draw/CStateImage.h"
#include "framework/windows/CInputEvents.h"

namespace Tarvo {

class CKeyboardMessage;
class CToolGroup;
class CToolSet;
class CView;
class CViewRegion;

class CTool {
 public:
  // A null or empty image name leaves the tool without a button image, as
  // does a name that no resource bears.
  CTool(CToolGroup* group, const char* imageName, CObjID id);
  virtual ~CTool();
  CTool(const CTool&) = delete;
  CTool& operator=(const CTool&) = delete;

  CToolSet* GetToolSet() const;
  CToolGroup* GetGroup() const { return fGroup; }

  virtual void ForgetGroup(CToolGroup* group);
  virtual void SetID(CObjID id) { fID = id; }
  virtual CObjID GetID() const { return fID; }
  virtual const CStateImage& GetImage() const { return fImage; }
  // The tool that handles input with these modifiers; null means this one.
  virtual CTool* GetDelegate(const CInputState& state);

  // Hooks for the views that show the tool: chosen, no longer chosen, the
  // pointer entering and leaving the view.
  virtual void OnSelect(CView*) {}
  virtual void OnDeselect(CView*) {}
  virtual void OnMouseEnter(CView*, const CPointL&) {}
  virtual void OnMouseLeave(CView*) {}

  // Entry points: each passes the call to the delegate when there is one,
  // else runs the tool's own handler below.
  virtual void ToolAdjustCursor(CView* view, const CInputState& state);
  virtual void ToolAdjustCursor2(CView* view, const CInputState& state);
  virtual void ToolPressPrimary(CView* view, const CInputSample& sample);
  virtual void ToolPressContext(CView* view, const CInputSample& sample);
  virtual void ToolPressTertiary(CView* view, const CInputSample& sample);
  virtual void ToolPressBackward(CView* view, const CInputSample& sample);
  virtual void ToolPressForward(CView* view, const CInputSample& sample);
  virtual bool ToolMultiClickPrimary(CView* view, const CInputSample& sample, std::uint32_t count);
  virtual bool ToolMultiClickContext(CView* view, const CInputSample& sample, std::uint32_t count);
  virtual bool ToolMultiClickTertiary(CView* view, const CInputSample& sample, std::uint32_t count);
  virtual bool ToolMultiClickBackward(CView* view, const CInputSample& sample, std::uint32_t count);
  virtual bool ToolMultiClickForward(CView* view, const CInputSample& sample, std::uint32_t count);

  // Feedback the tool draws over the view, and keys it wants (the space
  // bar of the hand and zoom tools); neither by default.
  virtual void DrawToolFeedback(CView*, const CViewRegion&) {}
  // A tool button standing for the tool was pressed, or clicked several
  // times (true when the tool handled the clicks).
  virtual void OnToolButtonClick(CView*, const CInputSample&) {}
  virtual bool OnToolButtonMultiClick(std::uint32_t) { return false; }
  virtual bool HandleToolKey(const CKeyboardMessage&) { return false; }

  // The tool's own handlers.
  virtual void AdjustCursor(CView* view, const CInputState& state);
  virtual void AdjustCursor2(CView* view, const CInputState& state);
  virtual void PressPrimary(CView*, const CInputSample&) {}
  virtual void PressContext(CView*, const CInputSample&) {}
  virtual void PressTertiary(CView*, const CInputSample&) {}
  virtual void PressBackward(CView*, const CInputSample&) {}
  virtual void PressForward(CView*, const CInputSample&) {}
  virtual bool MultiClickPrimary(CView*, const CInputSample&, std::uint32_t) { return false; }
  virtual bool MultiClickContext(CView*, const CInputSample&, std::uint32_t) { return false; }
  virtual bool MultiClickTertiary(CView*, const CInputSample&, std::uint32_t) { return false; }
  virtual bool MultiClickBackward(CView*, const CInputSample&, std::uint32_t) { return false; }
  virtual bool MultiClickForward(CView*, const CInputSample&, std::uint32_t) { return false; }

 private:
  // The delegate for a copy of the state, or null when it is this tool.
  CTool* DelegateFor(const CInputState& state);

  CToolGroup* fGroup = nullptr;
  CObjID fID;
  CStateImage fImage;
};

class CToolGroup {
 public:
  CToolGroup(CToolSet* set, CObjID id);
  virtual ~CToolGroup();
  CToolGroup(const CToolGroup&) = delete;
  CToolGroup& operator=(const CToolGroup&) = delete;

  CToolSet* GetSet() const { return fSet; }
  std::int32_t CountTools() const { return static_cast<std::int32_t>(fTools.size()); }

  virtual void ForgetSet(CToolSet* set);
  virtual void AddTool(CTool* tool);
  virtual void RemoveTool(CTool* tool);
  virtual void SetID(CObjID id) { fID = id; }
  virtual CObjID GetID() const { return fID; }
  virtual CTool* FindTool(CObjID id) const;
  // The chosen tool, else the first one (null for an empty group).
  virtual CTool* GetCurrentTool() const;
  virtual void SetCurrentTool(CTool* tool);
  virtual void OnToolChanged(CTool*, CTool*) {}

 private:
  CToolSet* fSet = nullptr;
  CObjID fID;
  std::vector<CTool*> fTools;
  CTool* fCurrentTool = nullptr;
};

class CToolSet : public CLink<CToolSet> {
 public:
  explicit CToolSet(CObjID id);
  virtual ~CToolSet();
  CToolSet(const CToolSet&) = delete;
  CToolSet& operator=(const CToolSet&) = delete;

  // The first set of the process with this identifier, else null.
  static CToolSet* Find(CObjID id);

  std::int32_t CountGroups() const { return static_cast<std::int32_t>(fGroups.size()); }
  std::int32_t CountClients() const { return static_cast<std::int32_t>(fClients.size()); }

  virtual void AddGroup(CToolGroup* group);
  virtual void RemoveGroup(CToolGroup* group);
  // Clients are told of every change of tool and when the set goes; a
  // client view removes itself before it is destroyed.
  virtual void AddClient(CView* view);
  virtual void RemoveClient(CView* view);
  virtual void SetID(CObjID id) { fID = id; }
  virtual CObjID GetID() const { return fID; }
  // A group bearing the identifier ends the search with that group and no
  // tool; else the first tool found, with its group. Both null otherwise.
  virtual void FindTool(CObjID id, CToolGroup*& groupOut, CTool*& toolOut) const;
  virtual CToolGroup* FindGroup(CObjID id) const;
  virtual CTool* FindToolByID(CObjID id) const;
  virtual CToolGroup* GetCurrentGroup() const;
  virtual CTool* GetCurrentTool() const;
  virtual void SetCurrentTool(CTool* tool);
  virtual void SetCurrentToolByID(CObjID id) { SetCurrentTool(FindToolByID(id)); }
  virtual void NotifyClients();
  virtual void OnToolChanged(CToolGroup*, CTool*, CToolGroup*, CTool*) {}

 private:
  std::vector<CToolGroup*> fGroups;
  std::vector<CView*> fClients;
  CObjID fID;
  CToolGroup* fCurrentGroup = nullptr;
};

}  // namespace Tarvo
