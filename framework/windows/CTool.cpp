/*
 * Routes mouse input from a view to a tool and keeps tools, groups and sets linked without owning
 * them. An entry point asks the tool for a delegate for the given input and passes the call on, or
 * runs the tool's own handler. Objects enter themselves in their parent when constructed and leave
 * it when destroyed, while a parent that goes first clears its children's back-pointers. A change
 * of tool made through the set updates set and group, then tells the client views and last calls
 * the set's own hook.
 */
#include "framework/windows/CTool.h"

#include <algorithm>

#include "framework/draw/CSystemCursor.h"
#include "framework/windows/CView.h"

namespace Tarvo {

namespace {

constexpr std::uint32_t kContextMenuCursor = 25046;

// The list is built on first use, so a set constructed during the static initialization of another
// source file finds it ready.
CLinkList<CToolSet>& ToolSets() {
  static CLinkList<CToolSet> list;
  return list;
}

CStateImage LoadToolImage(const char* name) {
  if (!name || !*name) return CStateImage();
  return CStateImage(name);
}

template <class T>
void Erase(std::vector<T*>& v, T* item) {
  // Takes out every occurrence, and an absent item changes nothing; an object added twice is gone
  // after one removal.
  v.erase(std::remove(v.begin(), v.end(), item), v.end());
}

}  // namespace

// ------------------------------------------------------------------ CTool

CTool::CTool(CToolGroup* group, const char* imageName, CObjID id)
    : fGroup(group), fID(id), fImage(LoadToolImage(imageName)) {
  if (fGroup) fGroup->AddTool(this);
}

CTool::~CTool() {
  if (fGroup) fGroup->RemoveTool(this);
}

CToolSet* CTool::GetToolSet() const { return fGroup ? fGroup->GetSet() : nullptr; }

void CTool::ForgetGroup(CToolGroup* group) {
  if (fGroup == group) fGroup = nullptr;
}

CTool* CTool::GetDelegate(const CInputState&) { return nullptr; }

// A tool naming itself counts as no delegate, which keeps the entry points from calling themselves
// forever. A delegate is called through its own entry point and may delegate again, so a chain of
// tools must end somewhere.
CTool* CTool::DelegateFor(const CInputState& state) {
  CInputState copy(state);
  CTool* delegate = GetDelegate(copy);
  return delegate == this ? nullptr : delegate;
}

void CTool::ToolAdjustCursor(CView* view, const CInputState& state) {
  if (CTool* d = DelegateFor(state)) return d->ToolAdjustCursor(view, state);
  AdjustCursor(view, state);
}

void CTool::ToolAdjustCursor2(CView* view, const CInputState& state) {
  if (CTool* d = DelegateFor(state)) return d->ToolAdjustCursor2(view, state);
  AdjustCursor2(view, state);
}

#define TARVO_TOOL_PRESS(Button)                                                                     \
  void CTool::ToolPress##Button(CView* view, const CInputSample& sample) {                           \
    if (CTool* d = DelegateFor(sample)) return d->ToolPress##Button(view, sample);                   \
    Press##Button(view, sample);                                                                     \
  }                                                                                                  \
  bool CTool::ToolMultiClick##Button(CView* view, const CInputSample& sample, std::uint32_t count) { \
    if (CTool* d = DelegateFor(sample)) return d->ToolMultiClick##Button(view, sample, count);       \
    return MultiClick##Button(view, sample, count);                                                  \
  }
TARVO_TOOL_PRESS(Primary)
TARVO_TOOL_PRESS(Context)
TARVO_TOOL_PRESS(Tertiary)
TARVO_TOOL_PRESS(Backward)
TARVO_TOOL_PRESS(Forward)
#undef TARVO_TOOL_PRESS

void CTool::AdjustCursor(CView*, const CInputState&) { GetArrowCursor().Set(); }

void CTool::AdjustCursor2(CView*, const CInputState&) {
  try {
    GetSystemCursor(kContextMenuCursor).Set();
  } catch (...) {
    GetArrowCursor().Set();  // a module without the cursor keeps the arrow
  }
}

// ------------------------------------------------------------- CToolGroup

CToolGroup::CToolGroup(CToolSet* set, CObjID id) : fSet(set), fID(id) {
  fTools.reserve(4);
  if (fSet) fSet->AddGroup(this);
}

CToolGroup::~CToolGroup() {
  // ForgetGroup is virtual, so the loop walks a copy that an override cannot change under it.
  // Clearing the back-pointers keeps a tool that outlives the group from calling RemoveTool on it.
  const std::vector<CTool*> tools = fTools;
  for (CTool* tool : tools) tool->ForgetGroup(this);
  fTools.clear();
  fCurrentTool = nullptr;
  if (fSet) fSet->RemoveGroup(this);
}

void CToolGroup::ForgetSet(CToolSet* set) {
  if (fSet == set) fSet = nullptr;
}

void CToolGroup::AddTool(CTool* tool) {
  if (tool) fTools.push_back(tool);
}

void CToolGroup::RemoveTool(CTool* tool) {
  Erase(fTools, tool);
  if (fCurrentTool == tool) fCurrentTool = nullptr;
}

CTool* CToolGroup::FindTool(CObjID id) const {
  for (CTool* tool : fTools)
    if (tool->GetID() == id) return tool;
  return nullptr;
}

CTool* CToolGroup::GetCurrentTool() const {
  if (fCurrentTool) return fCurrentTool;
  return fTools.empty() ? nullptr : fTools.front();
}

void CToolGroup::SetCurrentTool(CTool* tool) {
  if (!tool || tool == fCurrentTool) return;
  // The old tool is the effective one, including the first-tool fallback. With tools A and B and
  // none chosen, choosing A stores it without a call, and choosing B then calls OnToolChanged(B,
  // A).
  CTool* old = GetCurrentTool();
  fCurrentTool = tool;
  if (tool != old) OnToolChanged(tool, old);
}

// --------------------------------------------------------------- CToolSet

CToolSet::CToolSet(CObjID id) : fID(id) {
  fGroups.reserve(4);
  fClients.reserve(4);
  ToolSets().Append(this);
}

CToolSet::~CToolSet() {
  // Unlinked first, so Find cannot return a set that is being taken apart.
  ToolSets().Remove(this);
  const std::vector<CToolGroup*> groups = fGroups;
  for (CToolGroup* group : groups) group->ForgetSet(this);
  const std::vector<CView*> clients = fClients;
  // A client may answer by calling RemoveClient, which would upset a loop over fClients itself;
  // hence the copy.
  for (CView* client : clients) client->ToolSetGone(this);
  fGroups.clear();
  fClients.clear();
  fCurrentGroup = nullptr;
}

CToolSet* CToolSet::Find(CObjID id) {
  for (CToolSet* set = ToolSets().GetHead(); set; set = set->GetNext())
    if (set->GetID() == id) return set;
  return nullptr;
}

void CToolSet::AddGroup(CToolGroup* group) {
  if (group) fGroups.push_back(group);
}

void CToolSet::RemoveGroup(CToolGroup* group) {
  Erase(fGroups, group);
  if (fCurrentGroup == group) fCurrentGroup = nullptr;
}

void CToolSet::AddClient(CView* view) {
  if (view) fClients.push_back(view);
}

void CToolSet::RemoveClient(CView* view) { Erase(fClients, view); }

void CToolSet::FindTool(CObjID id, CToolGroup*& groupOut, CTool*& toolOut) const {
  groupOut = nullptr;
  toolOut = nullptr;
  // Groups are searched in order, each by its own identifier and then by its tools, so a tool in
  // the first group wins over a second group bearing the same identifier.
  for (CToolGroup* group : fGroups) {
    if (group->GetID() == id) {
      groupOut = group;
      return;
    }
    if (CTool* tool = group->FindTool(id)) {
      toolOut = tool;
      groupOut = tool->GetGroup();
      return;
    }
  }
}

CToolGroup* CToolSet::FindGroup(CObjID id) const {
  for (CToolGroup* group : fGroups)
    if (group->GetID() == id) return group;
  return nullptr;
}

CTool* CToolSet::FindToolByID(CObjID id) const {
  for (CToolGroup* group : fGroups)
    if (CTool* tool = group->FindTool(id)) return tool;
  return nullptr;
}

CToolGroup* CToolSet::GetCurrentGroup() const {
  if (fCurrentGroup) return fCurrentGroup;
  return fGroups.empty() ? nullptr : fGroups.front();
}

CTool* CToolSet::GetCurrentTool() const {
  CToolGroup* group = GetCurrentGroup();
  return group ? group->GetCurrentTool() : nullptr;
}

void CToolSet::SetCurrentTool(CTool* tool) {
  // A tool of another set would leave a group here that this set is never
  // told about when it goes.
  if (!tool || !tool->GetGroup() || tool->GetToolSet() != this) return;
  CToolGroup* oldGroup = GetCurrentGroup();
  CTool* oldTool = GetCurrentTool();
  CToolGroup* group = tool->GetGroup();
  // Set before the group switches, so the group's OnToolChanged hook already sees the new group
  // here.
  fCurrentGroup = group;
  group->SetCurrentTool(tool);
  // Compared with the effective choice from before the change, so picking the tool that was
  // already current by fallback tells nobody.
  if (group != oldGroup || tool != oldTool) {
    NotifyClients();
    OnToolChanged(group, tool, oldGroup, oldTool);
  }
}

void CToolSet::NotifyClients() {
  CToolGroup* group = GetCurrentGroup();
  CTool* tool = GetCurrentTool();
  const std::vector<CView*> clients = fClients;
  for (CView* client : clients) client->ToolChanged(group, tool, 1);
}

}  // namespace Tarvo
