/*
 * Keeps no record of the choice itself: the on or off state of the radio sub-views is the store,
 * and GetValue and SetValue read and write it there. A radio's command arrives in HandleCommand,
 * which lets SelectMember switch the members and report a change before the command goes on to the
 * base class. Arrow keys go from HandleKey through TargetSubView and GetNextMember, and move the
 * target without calling SelectMember.
 */
#include "framework/widgets/CGroupPane.h"

#include <vector>

#include "framework/controls/CButtonControls.h"
#include "platform/WinUser.h"

namespace Tarvo {

namespace {

CButtonControl* AsRadio(CView* view) {
  auto* button = dynamic_cast<CButtonControl*>(view);
  return button && button->IsRadioButton() ? button : nullptr;
}

CObjID IdOf(CButtonControl* button) {
  auto* messenger = dynamic_cast<CMessenger*>(button);
  return messenger ? messenger->GetID() : CObjID();
}

// A button that can take the keyboard target now.
bool IsStop(const CView* view) {
  return dynamic_cast<const CButtonControl*>(view) && view->IsVisible() && view->IsAvailable();
}

}  // namespace

CObjID CGroupPane::GetValue() const {
  for (std::int32_t i = 0; i < CountSubViews(); ++i)
    if (CButtonControl* m = AsRadio(GetSubView(i)); m && m->IsOn()) return IdOf(m);
  return CObjID();
}

void CGroupPane::SetValue(CObjID id) {
  for (std::int32_t i = 0; i < CountSubViews(); ++i) {
    CPane* view = GetSubView(i);
    CButtonControl* m = AsRadio(view);
    if (!m) continue;
    const bool on = view->GetID() == id;
    // A member about to go off gives up the keyboard target first, while it is still in its old
    // state.
    if (!on && view->IsTarget()) view->ResignTarget(true);
    m->SetOn(on);
  }
}

CView* CGroupPane::GetFirstMember() const {
  if (!CMessenger::IsActive()) return nullptr;
  for (std::int32_t i = 0; i < CountSubViews(); ++i)
    if (IsStop(GetSubView(i))) return GetSubView(i);
  return nullptr;
}

CView* CGroupPane::GetLastMember() const {
  if (!CMessenger::IsActive()) return nullptr;
  for (std::int32_t i = CountSubViews(); i-- > 0;)
    if (IsStop(GetSubView(i))) return GetSubView(i);
  return nullptr;
}

// With stops at 0, 1 and 3, going forward from 3 finds nothing after it and wraps to 0. A lone
// stop is therefore its own neighbour.
CView* CGroupPane::GetNextMember(CView* view, bool forward) const {
  if (!CMessenger::IsActive()) return nullptr;
  const std::int32_t index = view ? IndexOfSubView(view) : -1;
  if (index >= 0) {
    if (forward) {
      for (std::int32_t i = index + 1; i < CountSubViews(); ++i)
        if (IsStop(GetSubView(i))) return GetSubView(i);
    } else {
      for (std::int32_t i = index; i-- > 0;)
        if (IsStop(GetSubView(i))) return GetSubView(i);
    }
  }
  return forward ? GetFirstMember() : GetLastMember();
}

void CGroupPane::SelectMember(CButtonControl* member) {
  CObjID before, after;
  for (std::int32_t i = 0; i < CountSubViews(); ++i) {
    CButtonControl* m = AsRadio(GetSubView(i));
    if (!m) continue;
    // Must be read before TurnOn or TurnOff below changes it, or the previous choice is lost.
    if (m->IsOn()) before = IdOf(m);
    if (m == member) {
      m->TurnOn();
      after = IdOf(m);
    } else {
      m->TurnOff();
    }
  }
  RefreshAll();
  // Choosing the member that is already on redraws but sends nothing.
  if (after == before) return;
  const CValMsg<CObjID> message(this, GetID(), 2, after, before, before);
  SendValueToSuper(message);
}

bool CGroupPane::HandleCommand(const CCommandMessage& message) {
  if (message.GetID() != CObjID("Tarvo/Message/DisposePane")) {
    CMessenger* sender = message.GetSender();
    CButtonControl* radio = AsRadio(dynamic_cast<CView*>(sender));
    if (radio && sender->GetID() == message.GetID()) SelectMember(radio);
  }
  return CFramePane::HandleCommand(message);
}

CView* CGroupPane::TargetSubView() const {
  // The target may sit deeper than a direct sub-view, so climb until the parent is this group; a
  // target outside it runs out of parents and gives null.
  for (auto* view = dynamic_cast<CView*>(CMessenger::GetCurrentTarget()); view; view = view->GetSuperView())
    if (view->GetSuperView() == this) return view;
  return nullptr;
}

bool CGroupPane::HandleKey(const CKeyboardMessage& message) {
  if (IsVisible() && IsViewActive() && IsEnabled()) {
    const bool down = message.GetNative().message == WM_KEYDOWN;
    const std::uint32_t key = message.GetVirtualKey();
    const bool back = down && (key == VK_UP || key == VK_LEFT);
    const bool ahead = down && (key == VK_DOWN || key == VK_RIGHT);
    if (back || ahead) {
      if (CView* next = GetNextMember(TargetSubView(), ahead)) next->BecomeTarget(false);
      // Arrow presses are consumed even when there is no stop to go to; key releases and other
      // keys reach the base class.
      return true;
    }
  }
  return CFramePane::HandleKey(message);
}

}  // namespace Tarvo
