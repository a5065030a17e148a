/*
 * Ties a radio-style button to a tool set and mirrors the set's current tool in its on or off
 * value. Attach looks up the set, registers the button as a client and finds its group and tool. A
 * press goes through Select to SendClick, which only changes the set; the button's own value
 * follows in UpdateSelection. Drawing picks the disabled, down or up look and uses the system
 * theme when it opens. With no set, the group and tool are null and the button shows no icon.
 */
#include "framework/widgets/CToolButton.h"

#include "framework/draw/CDrawTools.h"
#include "framework/draw/CStateImage.h"
#include "framework/draw/CSystemPort.h"
#include "framework/draw/CTheme.h"
#include "framework/layout/CLayoutItem.h"
#include "framework/widgets/CButtonGraphic.h"
#include "framework/windows/CTool.h"

namespace Tarvo {

CToolButton::CToolButton(CView* super, const CLayoutItem& item)
    : CCustomButton(super, item, GetLayoutInterior(item, super), ReadViewOptions(item, 0, 0, 0),
                    ReadViewBinding(item, 0, 0, 0), ReadViewID(item, CObjID()), kRadioButton, EButtonValue::kOff) {
  Attach(item.GetID("tool_set", CObjID("tarvo/tool/set/default")), GetID());
}

CToolButton::CToolButton(CView* super, const CRectL& frame, std::uint32_t options, std::uint32_t binding, CObjID id,
                         CObjID toolSetID, CObjID toolID)
    : CCustomButton(super, frame, options, binding, id, kRadioButton, EButtonValue::kOff) {
  Attach(toolSetID, toolID);
}

CToolButton::~CToolButton() {
  if (fSet) fSet->RemoveClient(this);
}

// When the set is not found, all three pointers stay null. Syncing comes after FindTool because
// UpdateSelection compares against fGroup and would give off while that is still null.
void CToolButton::Attach(CObjID toolSetID, CObjID toolID) {
  fSet = CToolSet::Find(toolSetID);
  if (!fSet) return;
  fSet->AddClient(this);
  fSet->FindTool(toolID, fGroup, fTool);
  SyncWithToolSet(false);
}

// Clearing fSet after leaving the set keeps the destructor from removing the client a second time.
void CToolButton::Dispose() {
  if (fSet) fSet->RemoveClient(this);
  fSet = nullptr;
  fGroup = nullptr;
  fTool = nullptr;
  CCustomButton::Dispose();
}

void CToolButton::ForgetToolSet(CToolSet* set) {
  // Notice of a set other than the button's own changes nothing.
  if (set != fSet) return;
  // The group and tool belonged to the set: drawing must not reach them.
  fSet = nullptr;
  fGroup = nullptr;
  fTool = nullptr;
  if (IsVisible()) RefreshAll();
}

// A tool button always answers its fixed tool; a group button follows the group's current tool, so
// its icon and click target vary.
CTool* CToolButton::GetTool() const {
  if (fTool) return fTool;
  return fGroup ? fGroup->GetCurrentTool() : nullptr;
}

const CStateImage* CToolButton::GetToolIcon() const {
  const CTool* tool = GetTool();
  return tool ? &tool->GetImage() : nullptr;
}

void CToolButton::UpdateSelection(CToolGroup* group, CTool* tool, bool redraw) {
  // A group button has no fTool and is on for any tool of its group. If the group holds tools A
  // and B and A is current, the group button and A's button are on, and B's is off. A null group
  // turns the button off.
  const bool on = group && group == fGroup && (!fTool || tool == fTool);
  const EButtonValue value = on ? EButtonValue::kOn : EButtonValue::kOff;
  if (value == GetValue()) return;
  SetValue(value);
  if (redraw) UpdateNow();
}

void CToolButton::SyncWithToolSet(bool redraw) {
  if (fSet) UpdateSelection(fSet->GetCurrentGroup(), fSet->GetCurrentTool(), redraw);
}

void CToolButton::SendClick(const CKeyModifiers&, const CTimeStamp&) {
  if (fSet) fSet->SetCurrentTool(GetTool());
}

void CToolButton::Select(const CInputSample& sample) {
  if (!IsViewActive() || !IsEnabled()) return;
  // The tool hears of the click before SendClick makes it current.
  if (CTool* tool = GetTool()) tool->OnToolButtonClick(this, sample);
  SendClick(sample.modifiers, sample.time);
}

void CToolButton::PressPrimary(const CInputSample& sample) { Select(sample); }
void CToolButton::PressContext(const CInputSample& sample) { Select(sample); }

bool CToolButton::MultiClickPrimary(const CInputSample&, std::uint32_t count) {
  CTool* tool = GetTool();
  return tool ? tool->OnToolButtonMultiClick(count) : false;
}

void CToolButton::DrawContents(const CViewRegion&) {
  // Disabled is tested first, so even the current tool's button is not drawn down while inactive
  // or disabled.
  if (!IsViewActive() || !IsEnabled())
    DrawDisabled();
  else if (GetValue() == EButtonValue::kOn || IsPressedFlag())
    DrawDown(IsHotFlag());
  else
    DrawUp(IsHotFlag());
}

// False means nothing was painted, and the caller must then draw its own edges and face.
bool CToolButton::DrawThemed(std::int32_t state) {
  CSystemPort* port = GetPort();
  const CTheme theme(GetContainerHandle(), u"TOOLBAR");
  if (!port || !theme.IsOpen()) return false;
  const CRectL r = GetFrame();
  // The face goes down before the theme part, which may be partly transparent.
  port->FillRect(r, *GetDrawTools(true)->GetFaceFill2());
  theme.DrawBackground(port->GetSystemContext(), 1, state, RECT{r.left, r.top, r.right, r.bottom}, nullptr);
  return true;
}

void CToolButton::DrawIcon(const CPointL& at, std::int32_t drawState) {
  const CStateImage* icon = GetToolIcon();
  CSystemPort* port = GetPort();
  if (!icon || !port) return;
  port->DrawPicture(icon->GetStateImage(drawState), at, 0.0, 0.0, nullptr);
}

void CToolButton::DrawUp(bool hot) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  const CRectL r = GetFrame();
  if (!DrawThemed(hot ? 2 : 1)) {
    if (hot) {
      CButtonGraphic::PaintEdges(*port, r, *tools->GetHiliteFill(), *tools->GetDarkShadowFill(), false);
      port->FillRect(CButtonGraphic::Inset(r, 1), *tools->GetFaceFill());
    } else {
      port->FillRect(r, *tools->GetFaceFill());
    }
  }
  // The icon sits one pixel in from the corner here and two in DrawDown, so it shifts when
  // pressed: for a frame at 10, 10 it moves from 11, 11 to 12, 12.
  DrawIcon(CPointL{r.left + 1, r.top + 1}, hot ? kDrawState_Hot : kDrawState_Normal);
}

void CToolButton::DrawDown(bool hot) {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  const CRectL r = GetFrame();
  // Pressed outranks hot: a pressed button asks for state 3 either way, an unpressed current one
  // for 6 when hot and 5 when not.
  if (!DrawThemed(IsPressedFlag() ? 3 : hot ? 6 : 5)) {
    CButtonGraphic::PaintEdges(*port, r, *tools->GetBlackFill(), *tools->GetShadowFill(), true);
    port->FillRect(CButtonGraphic::Inset(r, 1), hot ? *tools->GetFaceFill() : *tools->GetWindowFill());
  }
  DrawIcon(CPointL{r.left + 2, r.top + 2}, hot ? kDrawState_Hot : kDrawState_Normal);
}

void CToolButton::DrawDisabled() {
  CSystemPort* port = GetPort();
  CDrawTools* tools = GetDrawTools(true);
  if (!port || !tools) return;
  const CRectL r = GetFrame();
  // The plain face is also the whole background when no theme opens.
  port->FillRect(r, *tools->GetFaceFill());
  const CTheme theme(GetContainerHandle(), u"TOOLBAR");
  if (theme.IsOpen())
    theme.DrawBackground(port->GetSystemContext(), 1, 4, RECT{r.left, r.top, r.right, r.bottom}, nullptr);
  DrawIcon(CPointL{r.left + 1, r.top + 1}, kDrawState_Disabled);
}

void CPaneBuilder<CToolButton>::AdjustSize(CView* super, CLayoutContext& context) {
  CLayoutItem& item = context.GetItem();
  // Defaults go in before the base class adjusts the item, so it works with real sizes. A width of
  // 30 with no height becomes 30 by 20.
  if (item.width == kLayoutUnset) item.width = 24;
  if (item.height == kLayoutUnset) item.height = 20;
  CPaneBuilder<CCustomButton>::AdjustSize(super, context);
}

}  // namespace Tarvo
